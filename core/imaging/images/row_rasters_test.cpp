#include "core/imaging/images/row_rasters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/imaging/images/point_map_test_support.h"

namespace lw {
namespace {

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

}  // namespace
}  // namespace lw
