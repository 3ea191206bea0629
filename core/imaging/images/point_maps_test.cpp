#include "core/imaging/images/point_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lw {
namespace {

// A one-plane float image of the given format, zero-filled.
class MapImage {
 public:
  MapImage(int width, int height, int format = 6) {
    SLWImageDesc desc;
    EXPECT_EQ(1, SLWImageDesc::Set(&desc, "map", width, height, format, 1, 0, 0, 0));
    EXPECT_EQ(1, SLWImage::Create(&image_, &desc, 1));
    channels_ = image_.desc.ChnPerPx;
  }
  SLWImage* get() { return &image_; }
  SLWImageBuffer* plane() { return SLWImage::GetFirstPlane(&image_); }
  uint8_t* const* rows() { return plane()->rows; }
  float* At(int x, int y) { return reinterpret_cast<float*>(rows()[y]) + channels_ * x; }
  void Set(int x, int y, float px, float py, float v) {
    float* p = At(x, y);
    p[0] = px;
    p[1] = py;
    p[2] = v;
  }
  // Every pixel holds (x / width, y / height, validity).
  void FillIdentity(float validity) {
    ASSERT_EQ(1, FillIdentityMap(plane()->data, &image_.desc, nullptr, validity));
  }

 private:
  SLWImage image_;
  int channels_ = 0;
};

// Float rows of one value per pixel.
class FloatRaster {
 public:
  FloatRaster(int width, int height, float value) : data_(width * height, value) {
    for (int j = 0; j < height; ++j) rows_.push_back(reinterpret_cast<uint8_t*>(&data_[j * width]));
    width_ = width;
  }
  uint8_t* const* rows() const { return rows_.data(); }
  float& At(int x, int y) { return data_[y * width_ + x]; }

 private:
  std::vector<float> data_;
  std::vector<uint8_t*> rows_;
  int width_ = 0;
};

TEST(GetMapValidBoundsTest, BoundsOfValidPointsAndGridSnapping) {
  MapImage map(4, 4);
  float rect[4] = {9, 9, 9, 9};
  map.Set(0, 0, 0.2f, 0.3f, 1);
  map.Set(1, 0, 0.5f, 0.35f, 1);
  map.Set(2, 1, 0.3f, 0.7f, 1);
  map.Set(3, 3, 0.9f, 0.1f, 0.5f);  // not valid: validity must be above 0.5
  EXPECT_EQ(0, GetMapValidBounds(&map.get()->desc, map.rows(), rect, 10, 10));
  EXPECT_FLOAT_EQ(0, rect[0]);
  EXPECT_FLOAT_EQ(1, rect[2]);
  EXPECT_FLOAT_EQ(1, rect[3]);

  map.Set(3, 2, 0.4f, 0.5f, 0.6f);
  ASSERT_EQ(1, GetMapValidBounds(&map.get()->desc, map.rows(), rect, 10, 10));
  EXPECT_NEAR(0.2f, rect[0], 1e-6f);
  EXPECT_NEAR(0.3f, rect[1], 1e-6f);
  EXPECT_NEAR(0.6f, rect[2], 1e-6f);  // an exact multiple still moves outward
  EXPECT_NEAR(0.8f, rect[3], 1e-6f);

  ASSERT_EQ(1, GetMapValidBounds(&map.get()->desc, map.rows(), rect, 0, 10));
  EXPECT_FLOAT_EQ(0.2f, rect[0]);
  EXPECT_FLOAT_EQ(0.3f, rect[1]);
  EXPECT_FLOAT_EQ(0.5f, rect[2]);
  EXPECT_FLOAT_EQ(0.7f, rect[3]);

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

  const float flat[4] = {0.5f, 0.25f, 0.5f, 0.75f};
  EXPECT_EQ(0, FillIdentityMap(map.plane()->data, &map.get()->desc, flat, 1.0f));

  MapImage rgba(2, 2, 7);
  rgba.At(1, 1)[3] = 7;
  ASSERT_EQ(1, FillIdentityMap(rgba.plane()->data, &rgba.get()->desc, nullptr, 1.0f));
  EXPECT_FLOAT_EQ(0.5f, rgba.At(1, 1)[0]);
  EXPECT_FLOAT_EQ(0.0f, rgba.At(1, 1)[3]);

  MapImage grey(2, 2, 8);
  EXPECT_EQ(0, FillIdentityMap(grey.plane()->data, &grey.get()->desc, nullptr, 1.0f));
  // Lines shorter than the pixels they must hold would write past the plane.
  SLWImageDesc shortLines = map.get()->desc;
  shortLines.BytPerLn = 12;
  shortLines.BytPerBm = 24;
  EXPECT_EQ(0, FillIdentityMap(map.plane()->data, &shortLines, nullptr, 1.0f));
  EXPECT_EQ(0, FillIdentityMap(nullptr, &map.get()->desc, nullptr, 1.0f));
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

TEST(WindowMeanTest, MaskedWindowMeanOverClippedWindow) {
  FloatRaster weight(3, 3, 1.0f);
  std::vector<float> values(3 * 3 * 2);
  std::vector<uint8_t*> valueRows;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      values[(j * 3 + i) * 2] = static_cast<float>(i);
      values[(j * 3 + i) * 2 + 1] = static_cast<float>(10 * j);
    }
    valueRows.push_back(reinterpret_cast<uint8_t*>(&values[j * 6]));
  }
  weight.At(1, 0) = 0.5f;  // at the threshold: left out
  float means[2] = {-1, -1};
  ASSERT_EQ(1, MaskedWindowMean(means, 0, 0, 1, 1, 2, 2, weight.rows(), valueRows.data(), 2, 0.5f));
  EXPECT_FLOAT_EQ((0 + 0 + 1) / 3.0f, means[0]);  // (0, 0), (0, 1), (1, 1)
  EXPECT_FLOAT_EQ((0 + 10 + 10) / 3.0f, means[1]);

  FloatRaster none(3, 3, 0.0f);
  EXPECT_EQ(0, MaskedWindowMean(means, 1, 1, 1, 1, 2, 2, none.rows(), valueRows.data(), 2, 0.5f));
  EXPECT_FLOAT_EQ((0 + 0 + 1) / 3.0f, means[0]);
  EXPECT_EQ(0, MaskedWindowMean(means, 1, 1, 1, 1, 2, 2, weight.rows(), valueRows.data(), 5, 0));
}

TEST(WindowMeanTest, MeanOfWindowBorderCountsSingleLinesAndColumnsTwice) {
  std::vector<float> xyz(5 * 5 * 3);
  std::vector<uint8_t*> xyzRows;
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 5; ++i) {
      xyz[(j * 5 + i) * 3] = static_cast<float>(i);
      xyz[(j * 5 + i) * 3 + 1] = static_cast<float>(j * j);
      xyz[(j * 5 + i) * 3 + 2] = 1.0f;
    }
    xyzRows.push_back(reinterpret_cast<uint8_t*>(&xyz[j * 15]));
  }
  FloatRaster valid(5, 5, 1.0f);
  float out[3];
  // 3 x 3 ring around (2, 2): lines 1 and 3 whole, (1, 2) and (3, 2) between.
  ASSERT_EQ(1, MeanOfWindowBorder(out, 1, 2, 2, 4, 4, 1, valid.rows(), xyzRows.data()));
  EXPECT_FLOAT_EQ(2.0f, out[0]);
  EXPECT_FLOAT_EQ((3 * 1 + 3 * 9 + 2 * 4) / 8.0f, out[1]);
  EXPECT_FLOAT_EQ(1.0f, out[2]);
  // One column: the middle pixel is both the left and the right column.
  ASSERT_EQ(1, MeanOfWindowBorder(out, 0, 2, 2, 4, 4, 1, valid.rows(), xyzRows.data()));
  EXPECT_FLOAT_EQ((1 + 9 + 4 + 4) / 4.0f, out[1]);
  // Clipped at the corner.
  ASSERT_EQ(1, MeanOfWindowBorder(out, 1, 0, 0, 4, 4, 1, valid.rows(), xyzRows.data()));
  EXPECT_FLOAT_EQ(0.5f, out[0]);
  EXPECT_FLOAT_EQ(0.5f, out[1]);

  FloatRaster invalid(5, 5, 0.5f);
  EXPECT_EQ(0, MeanOfWindowBorder(out, 1, 2, 2, 4, 4, 1, invalid.rows(), xyzRows.data()));
  EXPECT_EQ(0.0f, out[0]);
  EXPECT_EQ(0.0f, out[1]);
}

TEST(NeighbourhoodTest, FloatWindowTests) {
  FloatRaster r(5, 5, 1.0f);
  r.At(4, 4) = 0.2f;
  EXPECT_EQ(0, AnyAtOrBelowInWindow(1, 2, 0.2f, 1, r.rows(), 4, 4, 2));
  EXPECT_EQ(1, AnyAtOrBelowInWindow(2, 2, 0.2f, 2, r.rows(), 4, 4, 2));
  EXPECT_EQ(0, AnyAtOrBelowInWindow(2, 2, 0.2f, 2, r.rows(), 3, 4, 2));  // clipped at maxX
  EXPECT_EQ(1, AnyAtOrBelowAround(4, 3, 0.2f, 3, r.rows(), 4));
  EXPECT_EQ(0, AnyAtOrBelowAround(4, 2, 0.2f, 2, r.rows(), 4));

  FloatRaster n(3, 3, 0.0f);
  n.At(1, 1) = 5.0f;
  EXPECT_EQ(0, AnyNeighbourAbove(1, 1, n.rows(), 1.0f, 2, 2));  // the pixel itself is not tested
  EXPECT_EQ(1, AnyNeighbourAbove(0, 1, n.rows(), 1.0f, 2, 2));
  EXPECT_EQ(1, AnyNeighbourAbove(1, 2, n.rows(), 1.0f, 2, 2));
  EXPECT_EQ(0, AnyNeighbourAbove(0, 0, n.rows(), 1.0f, 2, 2));  // diagonal
  EXPECT_EQ(0, AnyNeighbourAbove(0, 1, n.rows(), 1.0f, 0, 2));  // right neighbour past maxX
}

TEST(NeighbourhoodTest, ByteRasterTests) {
  uint8_t pixels[3][4] = {{201, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 255, 0}};
  uint8_t* rows[3] = {pixels[0], pixels[1], pixels[2]};
  EXPECT_EQ(0, AnyBrightNeighbour(1, 0, rows, 3, 2));  // column 0 is not looked at from column 1
  EXPECT_EQ(0, AnyBrightNeighbour(0, 1, rows, 3, 2));  // nor line 0 from line 1
  EXPECT_EQ(1, AnyBrightNeighbour(1, 2, rows, 3, 2));  // 255 to the right
  pixels[1][1] = 201;
  EXPECT_EQ(1, AnyBrightNeighbour(2, 1, rows, 3, 2));
  pixels[1][1] = 200;
  EXPECT_EQ(0, AnyBrightNeighbour(1, 0, rows, 3, 2));
  EXPECT_EQ(1, AnyFullWhiteAround(3, 3, 1, rows, 2));
  EXPECT_EQ(0, AnyFullWhiteAround(3, 0, 0, rows, 2));
  EXPECT_EQ(0, AnyFullWhiteAround(1, 1, 1, rows, 2));  // (2, 2) lies past maxX
}

TEST(DrawLineTest, FourConnectedLines) {
  struct Case {
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;
  } cases[] = {
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}}},
      {3, 1, 0, 0, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}}},
      {0, 0, 1, 1, {{0, 0}, {0, 1}, {1, 1}}},
      {2, 3, 2, 0, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {1, 1, 1, 1, {{1, 1}}},
      {-2, 0, 1, 0, {{0, 0}, {1, 0}}},  // clipped
  };
  for (const Case& c : cases) {
    FloatRaster r(4, 4, 0.0f);
    ASSERT_EQ(1, DrawLineInFloatRows(c.y0, c.x0, r.rows(), 4, 4, c.x1, c.y1, 7.0f));
    int set = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) set += r.At(x, y) == 7.0f;
    EXPECT_EQ(static_cast<int>(c.pixels.size()), set) << c.x0 << "," << c.y0;
    for (auto [x, y] : c.pixels) EXPECT_EQ(7.0f, r.At(x, y)) << x << "," << y;
  }
  FloatRaster r(4, 4, 0.0f);
  EXPECT_EQ(0, DrawLineInFloatRows(0, 0, r.rows(), 0, 4, 1, 1, 1.0f));
}

TEST(RoundingTest, HalvesAwayFromZeroAndTolerance) {
  EXPECT_EQ(3, RoundToNearest(2.5));
  EXPECT_EQ(-3, RoundToNearest(-2.5));
  EXPECT_EQ(2, RoundToNearest(2.49));
  EXPECT_EQ(-3.0, RoundHalfAway(-2.5));
  EXPECT_DOUBLE_EQ(1.2346, RoundTo4Decimals(1.23456));
  EXPECT_DOUBLE_EQ(-0.0001, RoundTo4Decimals(-0.00005));
  EXPECT_EQ(3, RoundWithTolerance(2.3, 0.1));
  EXPECT_EQ(2, RoundWithTolerance(2.05, 0.1));
  EXPECT_EQ(-3, RoundWithTolerance(-2.3, 0.1));
  EXPECT_EQ(-2, RoundWithTolerance(-2.05, 0.1));
}

}  // namespace
}  // namespace lw
