/*
 * Checks the ramp kinds and the smoothing against values that can be counted by hand, and the
 * distance kind also against a brute-force search. The Ramp fixture pairs a code image with a
 * zero-filled ramp image, so a pixel left unwritten would read 0 and not the expected 1. Most
 * calls go through ComputeBlendRampMap, while refusals call the members directly to tell their
 * effects on the ramp apart.
 */
#include "core/imaging/analysis/blend_ramps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/imaging/analysis/analysis_test_support.h"

namespace lw {
namespace {

using analysis_test::ByteAt;
using analysis_test::FloatAt;
using analysis_test::MakeImage;

// The codes are given row by row and must hold at least w * h entries. At reads the first channel,
// the one the ramp functions write.
struct Ramp {
  SLWImage code, ramp;
  Ramp(int w, int h, const std::vector<uint8_t>& codes, int rampFormat = LW_PF_FLOAT_GREY) {
    MakeImage(&code, w, h, LW_PF_GREY8);
    MakeImage(&ramp, w, h, rampFormat);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) ByteAt(&code, 0, x, y) = codes[static_cast<size_t>(y) * w + x];
    }
  }
  float At(int x, int y) { return FloatAt(&ramp, 0, x, y, 0); }
  int Run(int kind) { return ComputeBlendRampMap(&code, 0, &ramp, 0, kind); }
};

TEST(BlendRamps, RowsOfDirectionalCodes) {
  struct Case {
    int kind;
    std::vector<uint8_t> row;
    std::vector<float> expected;
  };
  // In the first row x = 1 is the seed with 1, the first wave gives x = 2 also 1, and the next
  // waves give 2 and 3. Kind 3 does not handle 251, so the same row stays at 1.
  const Case cases[] = {
      {0, {0, 251, 251, 251, 251}, {1, 1, 1, 2, 3}},
      {2, {0, 251, 251, 251, 251}, {1, 1, 1, 2, 3}},
      {3, {0, 251, 251, 251, 251}, {1, 1, 1, 1, 1}},
      {0, {252, 252, 252, 252, 0}, {3, 2, 1, 1, 1}},
      {2, {252, 252, 252, 252, 0}, {3, 2, 1, 1, 1}},
      {0, {251, 251, 251, 251, 251}, {1, 1, 1, 1, 1}},  // no 0: no seed
      {1, {0, 251, 251, 251, 251}, {1, 1, 1, 1, 1}},    // distance handles 255 only
  };
  for (const Case& c : cases) {
    Ramp r(5, 1, c.row);
    ASSERT_EQ(1, r.Run(c.kind));
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(c.expected[x], r.At(x, 0)) << "kind " << c.kind << " x " << x;
  }
  // Columns for the vertical codes.
  Ramp down(1, 5, {0, 253, 253, 253, 253});
  ASSERT_EQ(1, down.Run(3));
  EXPECT_EQ(3.0f, down.At(0, 4));
  Ramp up(1, 5, {254, 254, 254, 254, 0});
  ASSERT_EQ(1, up.Run(0));
  EXPECT_EQ(3.0f, up.At(0, 0));
  // The horizontal kind ignores 254 and rewrites the whole plane, so the 3 from the previous run
  // must drop to 1.
  ASSERT_EQ(1, up.Run(2));
  EXPECT_EQ(1.0f, up.At(0, 0));
}

// Centres a block of code 255 in a square of code 0; size - inner must be even for an equal
// margin. Size 7 with inner 5 gives a margin of 1 and codes 255 at 1 to 5.
std::vector<uint8_t> Square(int size, int inner) {
  std::vector<uint8_t> codes(static_cast<size_t>(size) * size, 0);
  const int a = (size - inner) / 2;
  for (int y = a; y < a + inner; ++y) {
    for (int x = a; x < a + inner; ++x) codes[static_cast<size_t>(y) * size + x] = 255;
  }
  return codes;
}

TEST(BlendRamps, SquareOfAllSidesCodes) {
  Ramp steps(7, 7, Square(7, 5));
  ASSERT_EQ(1, steps.Run(0));
  Ramp distance(7, 7, Square(7, 5));
  ASSERT_EQ(1, distance.Run(1));
  for (int y = 1; y < 6; ++y) {
    for (int x = 1; x < 6; ++x) {
      // Ring 0 is the outermost layer of the block and ring 2 its centre pixel. Steps give 1, 1, 2
      // from the outside in because the first wave repeats the seeds' value, while distances give
      // 1, 2, 3.
      const int ring = std::min(std::min(x - 1, 5 - x), std::min(y - 1, 5 - y));
      EXPECT_EQ(ring == 2 ? 2.0f : 1.0f, steps.At(x, y)) << x << "," << y;
      EXPECT_EQ(static_cast<float>(ring + 1), distance.At(x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(1.0f, steps.At(0, 0));
  EXPECT_EQ(1.0f, distance.At(0, 0));
}

TEST(BlendRamps, CheckerboardUnknownKindAndRefusals) {
  std::vector<uint8_t> board(36);
  for (int i = 0; i < 36; ++i) board[i] = ((i % 6) + (i / 6)) % 2 ? 255 : 0;
  Ramp r(6, 6, board);
  ASSERT_EQ(1, r.Run(0));
  // Each 255 on the board has a code-0 pixel beside it, so all of them are seeds and no wave can
  // raise them.
  for (int i = 0; i < 36; ++i) EXPECT_EQ(1.0f, r.At(i % 6, i / 6));
  // Kind 4: 0, nothing written.
  FloatAt(&r.ramp, 0, 2, 2)[0] = 7.0f;
  EXPECT_EQ(0, r.Run(4));
  EXPECT_EQ(7.0f, r.At(2, 2));
  // A code image of another size: the step members refuse untouched, the distance member fills 1.
  SLWImage wide;
  MakeImage(&wide, 7, 6, LW_PF_GREY8);
  EXPECT_EQ(0, BuildRampMapAll(&wide, 0, &r.ramp, 0));
  EXPECT_EQ(7.0f, r.At(2, 2));
  EXPECT_EQ(0, BuildRampMapByDistance(&wide, 0, &r.ramp, 0));
  EXPECT_EQ(1.0f, r.At(2, 2));
  SLWImage grey;
  MakeImage(&grey, 6, 6, LW_PF_GREY8);
  EXPECT_EQ(0, BuildRampMapHorizontal(&r.code, 0, &grey, 0));
  // The code image has a single plane, so plane index 1 is refused.
  EXPECT_EQ(0, BuildRampMapVertical(&r.code, 1, &r.ramp, 0));
  // A ramp image that is not float is refused before the fill with 1.
  EXPECT_EQ(0, BuildRampMapByDistance(&r.code, 0, &grey, 0));
  // A three-channel ramp image keeps its other channels.
  Ramp rgb(5, 1, {0, 251, 251, 251, 251}, LW_PF_FLOAT_RGB);
  FloatAt(&rgb.ramp, 0, 4, 0)[1] = 9.0f;
  ASSERT_EQ(1, rgb.Run(2));
  EXPECT_EQ(3.0f, rgb.At(4, 0));
  EXPECT_EQ(9.0f, FloatAt(&rgb.ramp, 0, 4, 0, 1));
}

// The distance member against the plain search of every border pixel, on random codes.
TEST(BlendRamps, DistancesEqualTheNearestBorderSearch) {
  // The fixed seed makes each run test the same twenty images.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const int w = 20 + static_cast<int>(random() % 40), h = 10 + static_cast<int>(random() % 30);
    std::vector<uint8_t> codes(static_cast<size_t>(w) * h);
    for (auto& c : codes) {
      const unsigned v = random() % 10;
      // About 60 percent of the pixels are 255, 20 percent 0 and 20 percent 128. The 128 pixels
      // are neither measured nor measured to, and they can separate a code-0 pixel from the
      // overlap.
      c = v < 6 ? 255 : v < 8 ? 0 : 128;
    }
    Ramp r(w, h, codes);
    ASSERT_EQ(1, r.Run(1));
    auto code = [&](int x, int y) { return codes[static_cast<size_t>(y) * w + x]; };
    std::vector<std::pair<int, int>> border;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (code(x, y) != 0) continue;
        // Only code-0 pixels touching a 255 count. In a lone row 255, 128, 0 the 0 is no border
        // pixel, so the 255 keeps 1 and does not get 2.
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx >= 0 && yy >= 0 && xx < w && yy < h && code(xx, yy) == 255) near = true;
          }
        }
        if (near) border.emplace_back(x, y);
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float expected = 1.0f;
        // Without any border pixel the distance kind leaves the fill value 1.
        if (code(x, y) == 255 && !border.empty()) {
          int best = INT32_MAX;
          for (const auto& [bx, by] : border)
            best = std::min(best, (bx - x) * (bx - x) + (by - y) * (by - y));
          // Comparing squared integers and taking one root at the end keeps rounding out of the
          // search.
          expected = std::sqrt(static_cast<float>(best));
        }
        ASSERT_FLOAT_EQ(expected, r.At(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(SmoothOverlapRamp, WindowMeanBelowOwnValue) {
  // One row: 250, then ramp codes 252 with values 1..10, then 0.
  SLWImage code, ramp, out;
  MakeImage(&code, 12, 1, LW_PF_GREY8);
  MakeImage(&ramp, 12, 1, LW_PF_FLOAT_GREY);
  MakeImage(&out, 12, 1, LW_PF_FLOAT_GREY);
  // 250 is the highest code that smoothing still treats as outside the overlap.
  ByteAt(&code, 0, 0, 0) = 250;
  FloatAt(&ramp, 0, 0, 0)[0] = 5.0f;
  for (int x = 1; x <= 10; ++x) {
    ByteAt(&code, 0, x, 0) = 252;
    FloatAt(&ramp, 0, x, 0)[0] = static_cast<float>(11 - x);
  }
  // The window reaches 16 pixels to each side and so covers the whole row; the ten values add up
  // to 55.
  ASSERT_EQ(1, SmoothOverlapRamp(&code, 0, &ramp, 0, &out, 0));
  // Every ramp pixel's window holds all ten values (mean 5.5): above 5.5 they are lowered.
  EXPECT_EQ(5.0f, FloatAt(&out, 0, 0, 0, 0));  // code 250 keeps its ramp value
  for (int x = 1; x <= 10; ++x) {
    EXPECT_FLOAT_EQ(std::min(5.5f, static_cast<float>(11 - x)), FloatAt(&out, 0, x, 0, 0)) << x;
  }
  // Fewer than four ramp pixels: unchanged.
  for (int x = 4; x <= 10; ++x) ByteAt(&code, 0, x, 0) = 250;
  // Three overlap pixels are left, one short of the minimum, so x = 1 keeps its 10. Passing the
  // ramp as its own output also covers smoothing in place.
  ASSERT_EQ(1, SmoothOverlapRamp(&code, 0, &ramp, 0, &ramp, 0));
  EXPECT_EQ(10.0f, FloatAt(&ramp, 0, 1, 0, 0));
  SLWImage rgb;
  MakeImage(&rgb, 12, 1, LW_PF_FLOAT_RGB);
  // Smoothing takes single-channel ramps only, unlike the ramp builders, which accept more
  // channels.
  EXPECT_EQ(0, SmoothOverlapRamp(&code, 0, &rgb, 0, &out, 0));
}

}  // namespace
}  // namespace lw
