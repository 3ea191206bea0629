#include "core/imaging/grid/map_grid_points.h"

#include <gtest/gtest.h>

#include "core/imaging/images/point_map_test_support.h"
#include "core/imaging/images/point_maps.h"

namespace lw {
namespace {

// A map of width x height whose points in lines top..bottom and columns left..right are valid,
// each holding (0.001 x column, 0.002 x line).
void MarkValidRegion(MapImage& map, int left, int top, int right, int bottom) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) map.Set(x, y, 0.001f * x, 0.002f * y, 1.0f);
}

TEST(SampleMapToVCPointsTest, LongSpansAreSampledWithAStepShortOnesCentred) {
  MapImage map(30, 200);
  MarkValidRegion(map, 5, 10, 24, 109);
  SLWGridEntryArray points;
  ASSERT_EQ(1, SampleMapToVCPoints(map.get(), &points, 0));
  // Lines: 50 from line 10 with step 99 / 49. Columns: span 19, so a window of columns 0..29
  // centred on it, of which the 20 valid ones give points.
  ASSERT_EQ(50 * 20, points.count);
  const SLWGridEntry& first = points.data[0];
  EXPECT_FLOAT_EQ(5.0f / 30.0f, first.Position.X);
  EXPECT_FLOAT_EQ(10.0f / 200.0f, first.Position.Y);
  EXPECT_EQ(0.0f, first.Position.Z);
  EXPECT_FLOAT_EQ(0.005f, first.Texture.X);
  EXPECT_FLOAT_EQ(0.02f, first.Texture.Y);
  EXPECT_EQ(0, first.fUse);
  EXPECT_EQ(1.0f, first.TangenteX.distance);
  EXPECT_EQ(0.0f, first.TangenteY.degree);
  const SLWGridEntry& second = points.data[20];        // first point of the second sampled line
  EXPECT_FLOAT_EQ(12.0f / 200.0f, second.Position.Y);  // 10 + trunc(99 / 49)
  const float lastY = points.data[points.count - 1].Position.Y * 200.0f;
  EXPECT_GE(lastY, 108.0f);
  EXPECT_LE(lastY, 109.0f);

  // With a margin of 15 the lines start at 15.
  ASSERT_EQ(1, SampleMapToVCPoints(map.get(), &points, 15));
  EXPECT_FLOAT_EQ(15.0f / 200.0f, points.data[0].Position.Y);
}

TEST(SampleMapToVCPointsTest, ShortRegionGivesConsecutiveLines) {
  MapImage map(10, 200);
  MarkValidRegion(map, 2, 50, 3, 69);
  SLWGridEntryArray points;
  ASSERT_EQ(1, SampleMapToVCPoints(map.get(), &points, 0));
  ASSERT_EQ(20 * 2, points.count);
  for (int k = 0; k < 20; ++k)
    EXPECT_FLOAT_EQ((50.0f + k) / 200.0f, points.data[2 * k].Position.Y) << k;
}

TEST(SampleMapPointsTest, EveryStepthLineAndColumnFromTheCornerGivesItsValidPoints) {
  MapImage map(25, 12);
  MarkValidRegion(map, 0, 0, 24, 11);
  map.Set(10, 10, 0.5f, 0.5f, 0.5f);  // not above the validity threshold
  SLWGridEntryArray points;
  ASSERT_EQ(1, SampleMapPoints(map.get(), &points, 10));
  ASSERT_EQ(5, points.count) << "lines 0 and 10, columns 0, 10 and 20, one point invalid";
  EXPECT_FLOAT_EQ(20.0f / 25.0f, points.data[2].Position.X);
  EXPECT_FLOAT_EQ(0.02f, points.data[2].Texture.X);
  EXPECT_FLOAT_EQ(10.0f / 12.0f, points.data[3].Position.Y);
  EXPECT_FLOAT_EQ(0.02f, points.data[4].Texture.Y);
  EXPECT_EQ(0, SampleMapPoints(map.get(), &points, 0));
  EXPECT_EQ(0, points.count);
  EXPECT_EQ(0, SampleMapPoints(map.get(), &points, 20)) << "line 0 alone, columns 0 and 20";
  EXPECT_EQ(0, points.count);
}

TEST(SampleMapToVCPointsTest, TooFewPointsAndBadMapsGiveAnEmptyArray) {
  MapImage map(10, 10);
  MarkValidRegion(map, 0, 0, 2, 0);
  SLWGridEntryArray points;
  ASSERT_EQ(1, points.Resize(3));
  EXPECT_EQ(0, SampleMapToVCPoints(map.get(), &points, 0));
  EXPECT_EQ(0, points.count);
  MapImage grey(10, 10, 8);
  EXPECT_EQ(0, SampleMapToVCPoints(grey.get(), &points, 0));
  EXPECT_EQ(0, SampleMapToVCPoints(nullptr, &points, 0));
  EXPECT_EQ(0, SampleMapToVCPoints(map.get(), nullptr, 0));
}

}  // namespace
}  // namespace lw
