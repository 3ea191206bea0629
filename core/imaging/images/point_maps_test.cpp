/*
 * Checks the bounds, identity fill and display placement of point maps against values worked out
 * by hand. Most cases build a small MapImage, set single points or fill it, call one function and
 * compare the floats it wrote. Refusals are tested next to the successes, often on the same map
 * and rect, so the order of the calls within a test matters.
 */
#include "core/imaging/images/point_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/imaging/images/point_map_test_support.h"

namespace lw {
namespace {

TEST(GetMapValidBoundsTest, BoundsOfValidPointsAndGridSnapping) {
  MapImage map(4, 4);
  // The 9s are values no result here contains, so the checks below show that a refused call still
  // writes the default rectangle.
  float rect[4] = {9, 9, 9, 9};
  map.Set(0, 0, 0.2f, 0.3f, 1);
  map.Set(1, 0, 0.5f, 0.35f, 1);
  map.Set(2, 1, 0.3f, 0.7f, 1);
  map.Set(3, 3, 0.9f, 0.1f, 0.5f);  // not valid: validity must be above 0.5
  // Three points are valid, one short of the four needed, so the call is refused despite the good
  // grid.
  EXPECT_EQ(0, GetMapValidBounds(&map.get()->desc, map.rows(), rect, 10, 10));
  EXPECT_FLOAT_EQ(0, rect[0]);
  EXPECT_FLOAT_EQ(1, rect[2]);
  EXPECT_FLOAT_EQ(1, rect[3]);

  // The fourth valid point lies inside the bounds of the other three, so it lifts the count
  // without moving an edge.
  map.Set(3, 2, 0.4f, 0.5f, 0.6f);
  ASSERT_EQ(1, GetMapValidBounds(&map.get()->desc, map.rows(), rect, 10, 10));
  EXPECT_NEAR(0.2f, rect[0], 1e-6f);
  EXPECT_NEAR(0.3f, rect[1], 1e-6f);
  // 0.5 x 10 = 5 goes to 6, while the left edge 0.2 x 10 = 2 stays at 2.
  EXPECT_NEAR(0.6f, rect[2], 1e-6f);  // an exact multiple still moves outward
  EXPECT_NEAR(0.8f, rect[3], 1e-6f);

  // One grid size of 0 turns snapping off for both axes, so the vertical edges also come back
  // unsnapped.
  ASSERT_EQ(1, GetMapValidBounds(&map.get()->desc, map.rows(), rect, 0, 10));
  EXPECT_FLOAT_EQ(0.2f, rect[0]);
  EXPECT_FLOAT_EQ(0.3f, rect[1]);
  EXPECT_FLOAT_EQ(0.5f, rect[2]);
  EXPECT_FLOAT_EQ(0.7f, rect[3]);

  // Format 7 has four floats per pixel, while the bounds scan steps by three and takes format 6
  // only.
  MapImage rgba(4, 4, 7);
  EXPECT_EQ(0, GetMapValidBounds(&rgba.get()->desc, rgba.rows(), rect, 10, 10));
  EXPECT_EQ(0, GetMapValidBounds(&map.get()->desc, nullptr, rect, 10, 10));
  EXPECT_FLOAT_EQ(1, rect[2]);
}

TEST(GetMapValidBoundsTest, MapsWhoseLinesMisalignTheirFloatsAreRefused) {
  // A point map of 1 x 4 pixels laid out with 18-byte lines: every other row would start on an
  // address that is no multiple of 4.
  SLWImageDesc desc;
  ASSERT_EQ(1, SLWImageDesc::Set(&desc, "map", 1, 4, 6, 1, 0, 0, 0));
  // One pixel takes 12 bytes, so 6 bytes of padding make 18; row 1 then starts at byte 18 and row
  // 2 at 36. The three fields are changed together to agree with each other.
  desc.BytPerLn = 18;
  desc.PadPerLn = 6;
  desc.BytPerBm = 18 * 4;
  SLWImage image;
  ASSERT_EQ(1, SLWImage::Create(&image, &desc, 1));
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  float rect[4] = {9, 9, 9, 9};
  EXPECT_EQ(0, GetMapValidBounds(&image.desc, plane->rows, rect, 10, 10));
  EXPECT_FLOAT_EQ(1, rect[2]);
}

// All four points are valid, just enough for a result. The negative edges take the extra step in
// OutwardFloor, the positive ones in OutwardCeil: 0.1 x 10 = 1 goes to 2.
TEST(GetMapValidBoundsTest, NegativeCoordinatesMoveOutwardToo) {
  MapImage map(2, 2);
  map.Set(0, 0, -0.2f, -0.1f, 1);
  map.Set(1, 0, 0.1f, 0.1f, 1);
  map.Set(0, 1, 0.0f, 0.0f, 1);
  map.Set(1, 1, 0.05f, 0.05f, 1);
  float rect[4];
  ASSERT_EQ(1, GetMapValidBounds(&map.get()->desc, map.rows(), rect, 10, 10));
  EXPECT_NEAR(-0.3f, rect[0], 1e-6f);  // trunc(-2) - 1
  EXPECT_NEAR(-0.2f, rect[1], 1e-6f);
  EXPECT_NEAR(0.2f, rect[2], 1e-6f);
  EXPECT_NEAR(0.2f, rect[3], 1e-6f);
}

TEST(FillIdentityMapTest, PositionsValidityAndRectangle) {
  MapImage map(4, 2);
  map.FillIdentity(1.0f);
  EXPECT_FLOAT_EQ(0.75f, map.At(3, 1)[0]);
  EXPECT_FLOAT_EQ(0.5f, map.At(3, 1)[1]);
  EXPECT_FLOAT_EQ(1.0f, map.At(3, 1)[2]);

  const float rect[4] = {0.5f, 0.25f, 2.5f, 0.75f};  // width 2 counts as 1
  ASSERT_EQ(1, FillIdentityMap(map.plane()->data, &map.get()->desc, rect, 2.0f));
  EXPECT_FLOAT_EQ(0.5f + 3 * 0.25f, map.At(3, 1)[0]);
  EXPECT_FLOAT_EQ(0.25f + 0.5f * 0.5f, map.At(3, 1)[1]);
  EXPECT_FLOAT_EQ(2.0f, map.At(3, 1)[2]);

  // Left equals right, and a rectangle without width is refused.
  const float flat[4] = {0.5f, 0.25f, 0.5f, 0.75f};
  EXPECT_EQ(0, FillIdentityMap(map.plane()->data, &map.get()->desc, flat, 1.0f));

  MapImage rgba(2, 2, 7);
  // A nonzero fourth channel beforehand shows that the fill writes 0 there instead of skipping it.
  rgba.At(1, 1)[3] = 7;
  ASSERT_EQ(1, FillIdentityMap(rgba.plane()->data, &rgba.get()->desc, nullptr, 1.0f));
  EXPECT_FLOAT_EQ(0.5f, rgba.At(1, 1)[0]);
  EXPECT_FLOAT_EQ(0.0f, rgba.At(1, 1)[3]);

  MapImage grey(2, 2, 8);
  EXPECT_EQ(0, FillIdentityMap(grey.plane()->data, &grey.get()->desc, nullptr, 1.0f));
  // Lines shorter than the pixels they must hold would write past the plane.
  SLWImageDesc shortLines = map.get()->desc;
  // Four pixels of three floats need 48 bytes; 12 hold just one. BytPerBm matches two such lines,
  // which leaves the line length as the mismatch.
  shortLines.BytPerLn = 12;
  shortLines.BytPerBm = 24;
  EXPECT_EQ(0, FillIdentityMap(map.plane()->data, &shortLines, nullptr, 1.0f));
  EXPECT_EQ(0, FillIdentityMap(nullptr, &map.get()->desc, nullptr, 1.0f));
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

TEST(PlaceRegionRectTest, CentresTheDisplayOnItsBoundsInsideTheContent) {
  struct Case {
    float bounds[4];
    int32_t expected[4];
  };
  // Content 200 x 100, display 80 x 40.
  const Case cases[] = {
      {{0.25f, 0.25f, 0.75f, 0.75f}, {60, 30, 140, 70}},    // 100 - 40, 50 - 20
      {{0.0f, 0.0f, 0.2f, 0.2f}, {0, 0, 80, 40}},           // negative start moves to 0
      {{0.8f, 0.8f, 1.0f, 1.0f}, {120, 60, 200, 100}},      // moved back to end at the edge
      {{0.3f, 0.3f, 0.3051f, 0.3051f}, {20, 10, 100, 50}},  // floor(20.51), floor(10.255)
  };
  for (const Case& c : cases) {
    int32_t rect[4];
    // In the third case the centre 0.9 x 200 less 40 gives 140, which would end at 220, so the
    // start moves back to 120. In the second, 20 - 40 is negative and becomes 0.
    PlaceRegionRect(c.bounds, 80, 40, 200, 100, rect);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.expected[k], rect[k]) << c.bounds[0] << " " << k;
  }
}

}  // namespace
}  // namespace lw
