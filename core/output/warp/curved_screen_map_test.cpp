// The curved screen's map from its parameter set: the chord's middle, the symmetry across it,
// the exchanged axes, the 2D correction's shift, and the sets it refuses.
#include "core/output/warp/curved_screen_map.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace lw {
namespace {

// A screen of radius 1000 whose chord of 800 is seen 400 wide and 300 high, no corrections.
std::array<float, kCurvedScreenParamWords> Neutral() {
  std::array<float, kCurvedScreenParamWords> p{};
  p[0] = 1000, p[1] = 400, p[2] = 300, p[3] = 800;
  return p;
}

std::vector<float> Map(const std::array<float, kCurvedScreenParamWords>& p, int32_t w, int32_t h) {
  std::vector<float> out(static_cast<size_t>(w) * h * 4, -1.0f);
  EXPECT_TRUE(FillCurvedScreenMap(p.data(), kCurvedScreenParamWords, w, h, out.data()));
  return out;
}

const float* Texel(const std::vector<float>& map, int32_t w, int32_t x, int32_t y) {
  return &map[(static_cast<size_t>(y) * w + x) * 4];
}

TEST(CurvedScreenMap, TheChordsMiddleIsTheContentsMiddleAndTheSidesMirrorEachOther) {
  constexpr int32_t kW = 33, kH = 20;
  const std::vector<float> map = Map(Neutral(), kW, kH);
  const double depth = (1000 - std::sqrt(1000.0 * 1000 - 400.0 * 400)) / 800;
  for (int32_t y = 0; y < kH; ++y) {
    const float* middle = Texel(map, kW, 16, y);
    EXPECT_NEAR(middle[0], 0.5f, 1e-6f);
    EXPECT_NEAR(middle[2], depth, 1e-5);
    for (int32_t x = 0; x < kW; ++x) {
      const float* left = Texel(map, kW, x, y);
      const float* right = Texel(map, kW, kW - 1 - x, y);
      EXPECT_NEAR(left[0] + right[0], 1.0f, 1e-5f) << x << "," << y;
      EXPECT_NEAR(left[1], right[1], 1e-5f);
      const bool inside = left[0] >= 0 && left[0] <= 1 && left[1] >= 0 && left[1] <= 1;
      EXPECT_EQ(left[3], inside ? 1.0f : 0.0f);
    }
  }
  // Down a column the content's height runs one way.
  EXPECT_LT(Texel(map, kW, 10, 2)[1], Texel(map, kW, 10, 15)[1]);
}

TEST(CurvedScreenMap, TheOrientationWordExchangesTheAxesAndTheValues) {
  constexpr int32_t kSide = 17;
  auto p = Neutral();
  const std::vector<float> columns = Map(p, kSide, kSide);
  p[6] = 1.0f;
  const std::vector<float> rows = Map(p, kSide, kSide);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const float* a = Texel(columns, kSide, y, x);
      const float* b = Texel(rows, kSide, x, y);
      EXPECT_EQ(b[0], a[1]);
      EXPECT_EQ(b[1], a[0]);
      EXPECT_EQ(b[2], a[2]);
      EXPECT_EQ(b[3], a[3]);
    }
  }
}

TEST(CurvedScreenMap, TheTranslationMovesTheContentAcrossByItsShareOfTheChord) {
  constexpr int32_t kW = 9, kH = 7;
  auto p = Neutral();
  const std::vector<float> plain = Map(p, kW, kH);
  p[14] = 1.0f;  // a shift of I / 20 across, 1 / 40 of the chord
  const std::vector<float> moved = Map(p, kW, kH);
  for (size_t i = 0; i < plain.size(); i += 4) {
    EXPECT_NEAR(moved[i], plain[i] - 1.0 / 40, 1e-5);
    EXPECT_NEAR(moved[i + 1], plain[i + 1], 1e-6);
  }
}

TEST(CurvedScreenMap, ShortOrNonFiniteSetsAndTinyMapsAreRefused) {
  auto p = Neutral();
  std::vector<float> out(4 * 4 * 4, 7.0f);
  EXPECT_FALSE(FillCurvedScreenMap(p.data(), kCurvedScreenParamWords - 1, 4, 4, out.data()));
  EXPECT_FALSE(FillCurvedScreenMap(p.data(), kCurvedScreenParamWords, 1, 4, out.data()));
  p[20] = NAN;
  EXPECT_FALSE(FillCurvedScreenMap(p.data(), kCurvedScreenParamWords, 4, 4, out.data()));
  EXPECT_EQ(out[0], 7.0f) << "untouched";
  // A radius shorter than half the chord gives no screen: every texel (0, 0, 0, 0).
  p = Neutral();
  p[0] = 100;
  ASSERT_TRUE(FillCurvedScreenMap(p.data(), kCurvedScreenParamWords, 4, 4, out.data()));
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace lw
