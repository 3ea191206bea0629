#include "core/imaging/images/point_map_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/imaging/images/point_map_test_support.h"

namespace lw {
namespace {

TEST(FillMapHolesTest, FillsFromTwoOrMoreNeighboursAndPropagates) {
  MapImage map(4, 2);
  map.Set(0, 0, 0.0f, 0.0f, 2);
  map.Set(0, 1, 0.0f, 1.0f, 2);
  ASSERT_EQ(1, FillMapHoles(map.get(), 1.5f, 2.0f));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(2.0f, map.At(x, y)[2]) << x << "," << y;
  // (1, 0) saw only the left column: the mean of (0, 0) and (0, 1).
  EXPECT_FLOAT_EQ(0.0f, map.At(1, 0)[0]);
  EXPECT_FLOAT_EQ(0.5f, map.At(1, 0)[1]);
  // (1, 1) saw (0, 0), (0, 1) and the just filled (1, 0).
  EXPECT_FLOAT_EQ(0.5f, map.At(1, 1)[1]);
}

TEST(FillMapHolesTest, LeavesHolesWithoutValidNeighboursAndRefusesBadArguments) {
  MapImage map(4, 4);
  map.Set(0, 0, 0.1f, 0.1f, 2);     // one valid neighbour is not enough
  map.Set(3, 3, 0.3f, 0.3f, 1.0f);  // at or below the threshold: a hole itself
  ASSERT_EQ(1, FillMapHoles(map.get(), 1.5f, 2.0f));
  EXPECT_EQ(0.0f, map.At(1, 1)[2]);
  EXPECT_EQ(1.0f, map.At(3, 3)[2]);
  EXPECT_EQ(0.3f, map.At(3, 3)[0]);

  EXPECT_EQ(0, FillMapHoles(map.get(), 1.5f, 1.5f));  // would never stop
  MapImage rgba(4, 4, 7);
  EXPECT_EQ(0, FillMapHoles(rgba.get(), 1.5f, 2.0f));
  MapImage narrow(1, 4);
  EXPECT_EQ(0, FillMapHoles(narrow.get(), 1.5f, 2.0f));
  SLWImage empty;
  EXPECT_EQ(0, FillMapHoles(&empty, 1.5f, 2.0f));
  EXPECT_EQ(0, FillMapHoles(nullptr, 1.5f, 2.0f));
}

// A point is valid when its validity is above 0.5, whatever its value: an identity fill
// carries 2.0, a measured point 1.
TEST(SampleMapGridTest, AnyValidityAboveAHalfIsValid) {
  for (const auto& [validity, valid] :
       {std::pair{0.0f, false}, std::pair{0.5f, false}, std::pair{0.51f, true},
        std::pair{1.0f, true}, std::pair{2.0f, true}}) {
    MapImage map(4, 4);
    map.FillIdentity(validity);
    SLWGridSample out{};
    ASSERT_EQ(1, SampleMapGrid(map.get(), &out, 2, 2, 1, 1, 0, 0, 0)) << validity;
    EXPECT_EQ(out.z, valid ? 1.0f : 0.0f) << validity;
    if (valid) {
      EXPECT_FALSE(std::isnan(out.x)) << validity;
      EXPECT_NEAR(out.x, 0.5f, 0.2f) << validity;
    }
  }
}

TEST(SampleMapToGridTest, OneCellSamplesTheMapCentre) {
  MapImage map(4, 4);
  map.FillIdentity(1.0f);
  SLWGridSample out{};
  ASSERT_EQ(1, SampleMapToGrid(map.get(), &out, 2, 2, 1, 1, 0, 0, 0));
  EXPECT_FLOAT_EQ(0.5f, out.x);
  EXPECT_FLOAT_EQ(0.5f, out.y);
  EXPECT_FLOAT_EQ(1.0f, out.z);

  ASSERT_EQ(1, SampleMapToGrid(map.get(), &out, 2, 2, 2, 4, 0.1f, 0.3f, 0));
  EXPECT_FLOAT_EQ(0.2f, out.x);
  EXPECT_FLOAT_EQ(0.05f, out.y);

  ASSERT_EQ(1, SampleMapToGrid(map.get(), &out, 2, 2, 1, 1, 0, 0, 1));
  EXPECT_NEAR(0.5f * 1.02f - 0.01f, out.x, 1e-6f);
}

// Samples that fall on whole pixels take x and y from that pixel, at any map size: on a
// 1920-wide map sample 11 of 20 lies at pixel 1008, which a position computed in floats put a
// hair short of it, so y came from the column before while x came from 1008 (in a map whose
// rows bow, y differs between neighbouring columns).
TEST(SampleMapGridTest, SamplesOnWholePixelsTakeXAndYFromThatPixel) {
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{1280, 800}, std::pair{3840, 2160}}) {
    MapImage map(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        map.Set(x, y, static_cast<float>(x) / w, static_cast<float>(y) / h + x * 1e-5f, 1.0f);
      }
    }
    constexpr int kGrid = 21;
    std::vector<SLWGridSample> out((kGrid - 1) * (kGrid - 1));
    ASSERT_EQ(1, SampleMapGrid(map.get(), out.data(), kGrid, kGrid, 1, 1, 0, 0, 0));
    float worst = 0;
    for (int r = 0; r < kGrid - 1; ++r) {
      for (int c = 0; c < kGrid - 1; ++c) {
        const int x = (2 * c + 1) * w / (2 * (kGrid - 1)), y = (2 * r + 1) * h / (2 * (kGrid - 1));
        const SLWGridSample& got = out[r * (kGrid - 1) + c];
        worst = std::max(
            {worst, std::fabs(got.x - map.At(x, y)[0]), std::fabs(got.y - map.At(x, y)[1])});
      }
    }
    EXPECT_LT(worst, 1e-6f) << w << " x " << h;
  }
}

TEST(SampleMapToGridTest, InterpolatesAndFillsHolesFromTheGrid) {
  MapImage map(8, 8);
  map.FillIdentity(1.0f);
  // Columns sampled at 1, 3, 5, 7 with tx = 0.5 when the map is 9 wide; here 8 wide: tx = 0.
  map.At(3, 3)[2] = 0.999f;  // only exactly 1.0 counts as valid
  std::vector<SLWGridSample> out(16);
  ASSERT_EQ(1, SampleMapToGrid(map.get(), out.data(), 5, 5, 1, 1, 0, 0, 0));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const SLWGridSample& p = out[r * 4 + c];
      EXPECT_NEAR((2 * c + 1) / 8.0f, p.x, 1e-5f) << r << "," << c;
      EXPECT_NEAR((2 * r + 1) / 8.0f, p.y, 1e-5f) << r << "," << c;
      EXPECT_EQ(1.0f, p.z);
    }
  }
}

TEST(SampleMapToGridTest, AllInvalidFailsAndBadArgumentsAreRefused) {
  MapImage map(4, 4);
  std::vector<SLWGridSample> out(4);
  EXPECT_EQ(0, SampleMapToGrid(map.get(), out.data(), 3, 3, 1, 1, 0, 0, 0));
  EXPECT_EQ(-1.0f, out[0].x);
  EXPECT_EQ(0.0f, out[3].z);
  map.FillIdentity(1.0f);
  EXPECT_EQ(0, SampleMapToGrid(map.get(), out.data(), 1, 3, 1, 1, 0, 0, 0));
  EXPECT_EQ(0, SampleMapToGrid(map.get(), nullptr, 3, 3, 1, 1, 0, 0, 0));
  EXPECT_EQ(0, SampleMapToGrid(map.get(), out.data(), 3, 3, 0, 1, 0, 0, 0));
  MapImage grey(4, 4, 8);
  EXPECT_EQ(0, SampleMapToGrid(grey.get(), out.data(), 3, 3, 1, 1, 0, 0, 0));
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

TEST(SampleMapGridTest, LeavesInvalidSamplesInvalidWhereTheFilledGridWouldNot) {
  MapImage map(8, 8);
  map.FillIdentity(1.0f);
  map.At(3, 3)[2] = 0.0f;  // the sample of cell (1, 1) and the right neighbour of cell (0, 1)
  std::vector<SLWGridSample> out(16);
  ASSERT_EQ(1, SampleMapGrid(map.get(), out.data(), 5, 5, 1, 1, 0, 0, 0));
  EXPECT_EQ(0.0f, out[1 * 4 + 1].z);
  EXPECT_EQ(-1.0f, out[1 * 4 + 1].x);
  EXPECT_EQ(1.0f, out[0].z);
  ASSERT_EQ(1, SampleMapToGrid(map.get(), out.data(), 5, 5, 1, 1, 0, 0, 0));
  EXPECT_EQ(1.0f, out[1 * 4 + 1].z) << "filled from its neighbours";
  EXPECT_EQ(0, SampleMapGrid(map.get(), out.data(), 1, 5, 1, 1, 0, 0, 0));
  EXPECT_EQ(0, SampleMapGrid(nullptr, out.data(), 5, 5, 1, 1, 0, 0, 0));
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

TEST(SampleInverseGridTest, FindsThePixelShowingEachPositionAndLeavesOutTheRest) {
  // Content x = (c + 0.5) / 16 x 0.5 + 0.25 across, y = (r + 0.5) / 8 down: the middle half.
  MapImage map(16, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) map.Set(x, y, (x + 0.5f) / 32 + 0.25f, (y + 0.5f) / 8, 1.0f);
  }
  std::vector<float> out(5 * 3 * 3, -1.0f);
  ASSERT_EQ(1, SampleInverseGrid(map.get(), out.data(), 5, 3, 1, 1, 0, 0));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 5; ++j) {
      const float* p = &out[(i * 5 + j) * 3];
      const float x = j / 4.0f * (1 - 1 / 16.0f), y = i / 2.0f * (1 - 1 / 8.0f);
      const float column = (x - 0.25f) * 32 - 0.5f, row = y * 8 - 0.5f;
      if (column < -2 || column > 17 || row < -2 || row > 9) {
        EXPECT_EQ(0.0f, p[2]) << j << "," << i;
        continue;
      }
      EXPECT_EQ(1.0f, p[2]) << j << "," << i;
      EXPECT_NEAR(column, p[0], 1e-3) << j << "," << i;
      EXPECT_NEAR(row, p[1], 1e-3) << j << "," << i;
    }
  }
  MapImage none(4, 4);
  ASSERT_EQ(1, SampleInverseGrid(none.get(), out.data(), 2, 2, 1, 1, 0, 0));
  EXPECT_EQ(0.0f, out[2]);
  EXPECT_EQ(0, SampleInverseGrid(map.get(), out.data(), 1, 2, 1, 1, 0, 0));
  EXPECT_EQ(0, SampleInverseGrid(nullptr, out.data(), 2, 2, 1, 1, 0, 0));
}

}  // namespace
}  // namespace lw
