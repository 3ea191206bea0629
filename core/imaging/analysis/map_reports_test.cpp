/*
 * Checks the map report functions on synthetic maps whose right answers follow from a formula or a
 * few sums. A map test passes a lambda to PointMap, hands the image to the function under test and
 * compares the result with numbers derived from that lambda. For the control grid the lambda uses
 * Smooth, and Inverse turns a content position back into a projector pixel, so the expected value
 * does not depend on the code being tested.
 */
#include "core/imaging/analysis/map_reports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_map_test_support.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

// A point map of format 6 whose pixel (c, r) is set by f (valid unless f clears it).
struct PointMap : MapImage {
  // The validity is set to 1 before f runs, so a lambda fills in x and y and touches channel 2
  // only to make a hole.
  PointMap(int32_t w, int32_t h, const std::function<void(int32_t, int32_t, float*)>& f)
      : MapImage(w, h) {
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t c = 0; c < w; ++c) {
        At(c, r)[2] = 1.0f;
        f(c, r, At(c, r));
      }
    }
  }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A smooth, gently curved mapping of projector pixels to content positions.
void Smooth(double c, double r, int32_t w, int32_t h, double* x, double* y) {
  // The v * v term makes x depend on the row as well, so column and row cannot be solved
  // separately.
  const double u = c / w, v = r / h;
  *x = 0.1 + 0.8 * u + 0.02 * v * v;
  *y = 0.05 + 0.9 * v + 0.01 * u;
}

// The projector pixel showing content position (X, Y), by Newton's method on Smooth.
void Inverse(double X, double Y, int32_t w, int32_t h, double* c, double* r) {
  *c = w / 2.0;
  *r = h / 2.0;
  // Thirty steps are far more than this nearly linear mapping needs from the image centre, so
  // there is no convergence test.
  for (int it = 0; it < 30; ++it) {
    double x, y;
    Smooth(*c, *r, w, h, &x, &y);
    // Partial derivatives of Smooth: a and b are those of x by column and row, cc and d those of
    // y. The update below solves this 2 x 2 system for the remaining error (ex, ey).
    const double a = 0.8 / w, b = 0.04 * (*r / h) / h, cc = 0.01 / w, d = 0.9 / h;
    const double det = a * d - b * cc, ex = X - x, ey = Y - y;
    *c += (d * ex - b * ey) / det;
    *r += (a * ey - cc * ex) / det;
  }
}

TEST(MapToControlGrid, ControlPointsOfASmoothMapLieWhereTheMappingPutsThem) {
  const int32_t w = 320, h = 200, a = 9, b = 7;
  PointMap map(w, h, [&](int32_t c, int32_t r, float* p) {
    double x, y;
    Smooth(c, r, w, h, &x, &y);
    p[0] = float(x);
    p[1] = float(y);
  });
  const float cw = 0.6f, ch = 0.7f, cx = 0.2f, cy = 0.15f;
  std::vector<float> grid(size_t(a) * b * 3);
  ASSERT_EQ(MapToControlGrid(map.get(), grid.data(), a, b, cw, ch, cx, cy), 1);
  double worst = 0;
  for (int32_t i = 0; i < b; ++i) {
    for (int32_t j = 0; j < a; ++j) {
      // The last control point lies 1 / w short of the window's far edge: for j = 8 the fraction
      // is 319 / 320, giving X = 0.996875 * 0.6 + 0.2 = 0.798125.
      const double X = double(j) / (a - 1) * (1.0 - 1.0 / w) * cw + cx;
      const double Y = double(i) / (b - 1) * (1.0 - 1.0 / h) * ch + cy;
      double c, r;
      Inverse(X, Y, w, h, &c, &r);
      const float* g = &grid[3 * (size_t(i) * a + j)];
      ASSERT_EQ(g[2], 1.0f);
      worst = std::max(worst, std::hypot(g[0] - c, g[1] - r));
    }
  }
  EXPECT_LT(worst, 0.05) << "largest distance from the true pixel";
}

TEST(MapToControlGrid, AControlPointInAHoleIsEstimatedFromItsNeighbours) {
  const int32_t w = 320, h = 200, a = 9, b = 7;
  const float cw = 0.6f, ch = 0.7f, cx = 0.2f, cy = 0.15f;
  // The middle point of the 9 x 7 grid, column 4 and row 3; X is 0.5 * 0.996875 * 0.6 + 0.2 =
  // 0.4990625.
  const double X = 4.0 / 8 * (1.0 - 1.0 / w) * cw + cx, Y = 3.0 / 6 * (1.0 - 1.0 / h) * ch + cy;
  double hc, hr;
  Inverse(X, Y, w, h, &hc, &hr);
  PointMap map(w, h, [&](int32_t c, int32_t r, float* p) {
    double x, y;
    Smooth(c, r, w, h, &x, &y);
    p[0] = float(x);
    p[1] = float(y);
    // Every point within 6 pixels of the true position is cleared, so the value has to come from
    // farther away.
    if (std::hypot(c - hc, r - hr) < 6.0) p[2] = 0.0f;
  });
  std::vector<float> grid(size_t(a) * b * 3);
  ASSERT_EQ(MapToControlGrid(map.get(), grid.data(), a, b, cw, ch, cx, cy), 1);
  const float* g = &grid[3 * (size_t(3) * a + 4)];
  EXPECT_EQ(g[2], 1.0f);
  // An estimated point may be off by up to one pixel, against 0.05 for the map without a hole.
  EXPECT_LT(std::hypot(g[0] - hc, g[1] - hr), 1.0);
}

TEST(MapToControlGrid, AWindowOutsideEveryPointLeavesThePointsInvalid) {
  PointMap map(40, 30, [](int32_t c, int32_t r, float* p) {
    p[0] = 0.1f + 0.2f * c / 40.0f;
    p[1] = 0.1f + 0.2f * r / 30.0f;
  });
  // The 5.0 filling shows that the zeros checked below are written by the call.
  std::vector<float> grid(3 * 3 * 3, 5.0f);
  EXPECT_EQ(MapToControlGrid(map.get(), grid.data(), 3, 3, 0.1f, 0.1f, 0.8f, 0.8f), 0);
  for (size_t k = 2; k < grid.size(); k += 3) EXPECT_EQ(grid[k], 0.0f);
  EXPECT_EQ(MapToControlGrid(map.get(), grid.data(), 1, 3, 0.1f, 0.1f, 0.8f, 0.8f), 0);
  EXPECT_EQ(MapToControlGrid(nullptr, grid.data(), 3, 3, 0.1f, 0.1f, 0.8f, 0.8f), 0);
}

TEST(CenterWindowInRect, TheWindowIsCentredAndKeptInsideTheImage) {
  int32_t out[4];
  const float centre[] = {0.25f, 0.25f, 0.75f, 0.75f};
  CenterWindowInRect(centre, out, 100, 50, 1000, 500);
  EXPECT_EQ(out[0], 450);
  EXPECT_EQ(out[1], 225);
  EXPECT_EQ(out[2], 550);
  EXPECT_EQ(out[3], 275);
  const float corner[] = {0.0f, 0.9f, 0.1f, 1.0f};
  CenterWindowInRect(corner, out, 100, 50, 1000, 500);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 100);
  EXPECT_EQ(out[1], 450);
  EXPECT_EQ(out[3], 500);
  // Centre (950, 25): the window would span 350 to 1550 and is shifted left by 550 to end at 1000,
  // which leaves its start at -200.
  const float right[] = {0.9f, 0.0f, 1.0f, 0.1f};
  CenterWindowInRect(right, out, 1200, 50, 1000, 500);  // wider than the image
  EXPECT_EQ(out[0], -200);
  EXPECT_EQ(out[2], 1000);
}

TEST(WriteMapCoordinateText, ValidPointsAsNormalisedCoordinatesOthersAsMinusOne) {
  PointMap map(2, 1, [](int32_t c, int32_t, float* p) {
    // Offsets are in pixels and the text is normalised: (0 + 0.5) / 2 for x and (0 + 0.25) / 1 for
    // y both give 0.25, so both dumps read the same.
    p[0] = 0.5f;
    p[1] = 0.25f;
    if (c == 1) p[2] = 0.0f;
  });
  std::string folder = ::testing::TempDir() + "lw_map_text_XXXXXX";
  // mkdtemp replaces the X characters inside folder itself, so path must be built after it.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string path = folder + "/x.txt";
  ASSERT_EQ(WriteMapCoordinateText(path.c_str(), map.get(), 1), 1);
  EXPECT_EQ(ReadFile(path), "2\r\n1\r\n0.250000000 -1 \r\n");
  ASSERT_EQ(WriteMapCoordinateText(path.c_str(), map.get(), 0), 1);
  EXPECT_EQ(ReadFile(path), "2\r\n1\r\n0.250000000 -1 \r\n");
  EXPECT_EQ(WriteMapCoordinateText((folder + "/none/x.txt").c_str(), map.get(), 1), 0);
  EXPECT_EQ(WriteMapCoordinateText(nullptr, map.get(), 1), 0);
  std::filesystem::remove_all(folder);
}

TEST(WriteMapCoordinateText, ACommaLocaleWritesTheSameNumbers) {
  testing::ScopedCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  PointMap map(1, 1, [](int32_t, int32_t, float* p) {
    // With a width of 1 the offset is already the normalised value; a number formatted by the
    // comma locale would read 0,125000000.
    p[0] = 0.125f;
    p[1] = 0.5f;
  });
  std::string folder = ::testing::TempDir() + "lw_map_comma_XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string path = folder + "/x.txt";
  ASSERT_EQ(WriteMapCoordinateText(path.c_str(), map.get(), 1), 1);
  EXPECT_EQ(ReadFile(path), "1\r\n1\r\n0.125000000 \r\n");
  std::filesystem::remove_all(folder);
}

TEST(AnalyzeMapCoverage, BoundsSpacingAndColumnsOfAFilledMap) {
  const int32_t w = 20, h = 10;
  PointMap map(w, h, [&](int32_t c, int32_t r, float* p) {
    p[0] = 0.2f + 0.02f * c;
    p[1] = 0.1f + 0.05f * r;
    // Leaves columns 2 to 19 and rows 0 to 8 valid, which is 18 x 9 points.
    if (c < 2 || r == 9) p[2] = 0.0f;
  });
  SLWArray<SLWMapColumnStats> columns;
  SLWMapCoverage cov;
  const uint64_t pair[2] = {7, 9};
  const SLWImageDesc& d = map.get()->desc;
  ASSERT_EQ(AnalyzeMapCoverage(&columns, 6, &cov, w, h, d.BytPerLn, map.plane()->data, pair), 1);
  EXPECT_EQ(cov.bValid, 1);
  EXPECT_EQ(cov.firstColumn, 2.0f);
  EXPECT_EQ(cov.lastColumn, 19.0f);
  EXPECT_EQ(cov.firstRow, 0.0f);
  EXPECT_EQ(cov.lastRow, 8.0f);
  EXPECT_NEAR(cov.stepX, 0.02f, 1e-6);
  EXPECT_NEAR(cov.stepY, 0.05f, 1e-6);
  EXPECT_EQ(cov.count, 18.0f * 9.0f);
  EXPECT_NEAR(cov.minX, 0.24f, 1e-6);
  // The maximum reaches one step past the last point: 0.58 + 0.02 = 0.6.
  EXPECT_NEAR(cov.maxX, 0.2f + 0.02f * 19 + 0.02f, 1e-6);
  const uint64_t second = cov.subRect[1];  // the record is packed: no reference to it
  EXPECT_EQ(second, 9u);
  ASSERT_EQ(columns.count, w);
  EXPECT_EQ(columns.data[1].count, 0);
  EXPECT_EQ(columns.data[5].count, 9);
  EXPECT_EQ(columns.data[5].lastRow, 8);
}

TEST(AnalyzeMapCoverage, ASingleValidRowHasNoVerticalSpacingAndFails) {
  PointMap map(8, 4, [](int32_t c, int32_t r, float* p) {
    p[0] = 0.1f * c;
    p[1] = 0.2f;
    // With one valid row there are no two rows to measure a vertical step between, and the
    // horizontal spacing alone is not enough.
    if (r != 1) p[2] = 0.0f;
  });
  SLWMapCoverage cov;
  EXPECT_EQ(AnalyzeMapCoverage(nullptr, 6, &cov, 8, 4, map.get()->desc.BytPerLn, map.plane()->data,
                               nullptr),
            0);
  EXPECT_EQ(cov.bValid, 0);
  EXPECT_EQ(AnalyzeMapCoverage(nullptr, 5, &cov, 8, 4, 96, map.get()->desc.Name, nullptr), 0);
}

// The spacing of a display that covers half of a wide content is tiny per column (2.6e-4 for
// 1920 columns), yet real; a map whose points all lie on one position has none.
TEST(AnalyzeMapCoverage, FineSpacingOfAWideMapCountsWhereAPointLikeMapHasNone) {
  struct Case {
    const char* what;
    float spanX, spanY;  // content covered across and down
    int expected;
  };
  const int32_t w = 1920, h = 12;
  for (const Case& c : {Case{"half of a wide content", 0.5f, 1.0f, 1},
                        Case{"a tenth of the content across and down", 0.1f, 0.1f, 1},
                        Case{"every point on one position", 0.0f, 0.0f, 0}}) {
    PointMap map(w, h, [&](int32_t col, int32_t row, float* p) {
      p[0] = 0.25f + c.spanX * col / w;
      p[1] = c.spanY * row / h;
    });
    SLWMapCoverage cov;
    ASSERT_EQ(AnalyzeMapCoverage(nullptr, 6, &cov, w, h, map.get()->desc.BytPerLn,
                                 map.plane()->data, nullptr),
              c.expected)
        << c.what;
    if (c.expected == 0) continue;
    // The tolerance has to stay far below the smallest step tested, 0.1 / 1920 or about 5.2e-5.
    EXPECT_NEAR(cov.stepX, c.spanX / w, 1e-7) << c.what;
    EXPECT_NEAR(cov.stepY, c.spanY / h, 1e-6) << c.what;
    EXPECT_EQ(cov.count, float(w * h)) << c.what;
    // The last column lies at spanX * 1919 / 1920, and the one step added to it completes the
    // span.
    EXPECT_NEAR(cov.maxX, 0.25f + c.spanX, 1e-5) << c.what;
  }
}

}  // namespace
}  // namespace lw
