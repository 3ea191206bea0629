/*
 * Exercises the filling of small holes in 3D point maps and in single mask planes. The map tests
 * build a surface whose depths follow a known formula or a flat plane, damage chosen pixels
 * through a matrix that shares the image's memory, run the fill and read the repaired pixels back
 * through that same matrix. Hole size is judged by the number of outline points, so the size tests
 * cut square gaps whose outline is easy to count. The remaining checks cover clamped options, the
 * mask images written to disk and refused input.
 */
#include "core/imaging/analysis/hole_masks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A w x h 3D point map of format 7: x = column, y = row, z = column^2 + row, all valid.
cv::Mat MakeMap(SLWImage* map, int w, int h) {
  // The returned matrix is a view of the map's own pixels, so tests damage and inspect the map
  // through it, and the map must outlive it. Depth is quadratic in the column but linear in the
  // row, which makes the horizontal and vertical estimates at a hole differ.
  EXPECT_EQ(1, CreateAnalysisImage(map, w, h, LW_PF_FLOAT_RGBA, 1, 1));
  cv::Mat m = AnalysisPlaneMat(map, 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) m.at<cv::Vec4f>(r, c) = {float(c), float(r), float(c * c + r), 1};
  return m;
}

std::string TempBase(const char* name) {
  const std::string base = ::testing::TempDir() + name;
  // Files left by an earlier run would falsify the existence checks made after the fill.
  std::remove((base + ".HolesMsk.bmp").c_str());
  std::remove((base + ".Holes.bmp").c_str());
  return base;
}

TEST(FillSmallPointMapHoles, NoHoleLeavesTheMapAndWritesABlackMask) {
  SLWImage map;
  const cv::Mat m = MakeMap(&map, 8, 6);
  // This has to be a deep copy: a plain matrix copy shares the pixels and would compare equal
  // whatever the fill did.
  const cv::Mat before = m.clone();
  const std::string base = TempBase("no_hole");
  int error = -1;
  EXPECT_EQ(1, FillSmallPointMapHoles(base.c_str(), nullptr, &map, 0.5f, &error));
  EXPECT_EQ(kHoleErrorNothingSmall, error);
  EXPECT_EQ(0, cv::norm(m, before, cv::NORM_INF));
  SLWImage written;
  ASSERT_EQ(1, ReadBmpFile((base + ".HolesMsk.bmp").c_str(), &written));
  EXPECT_EQ(8, written.desc.Width);
  // countNonZero accepts one channel, so reshape first lays the channels out side by side.
  EXPECT_EQ(0, cv::countNonZero(AnalysisPlaneMat(&written, 0).reshape(1)));
  EXPECT_FALSE(std::filesystem::exists(base + ".Holes.bmp"));
}

TEST(FillSmallPointMapHoles, InnerHolesFillBorderHolesStay) {
  SLWImage map;
  cv::Mat m = MakeMap(&map, 8, 6);
  m.at<cv::Vec4f>(2, 2)[3] = 0.0f;           // inside
  m.at<cv::Vec4f>(3, 5)[3] = std::nanf("");  // NaN validity is no validity
  m.at<cv::Vec4f>(4, 3)[2] = std::nanf("");  // nor is a NaN coordinate
  m.at<cv::Vec4f>(0, 4)[3] = 0.0f;           // its column runs into the top border
  m.at<cv::Vec4f>(3, 0)[3] = 0.0f;           // its row runs into the left border
  const std::string base = TempBase("inner");
  int error = -1;
  ASSERT_EQ(1, FillSmallPointMapHoles(base.c_str(), nullptr, &map, 0.5f, &error));
  EXPECT_EQ(0, error);
  // Horizontal mean z (1 + 2 + 9 + 2) / 2 = 7, vertical (4 + 1 + 4 + 3) / 2 = 6.
  EXPECT_EQ(cv::Vec4f(2, 2, 6.5f, 1), m.at<cv::Vec4f>(2, 2));
  // Row 3, column 5: the horizontal mean is (19 + 39) / 2 = 29, the vertical (27 + 29) / 2 = 28.
  EXPECT_EQ(cv::Vec4f(5, 3, (29 + 28) / 2.0f, 1), m.at<cv::Vec4f>(3, 5));
  // Row 4, column 3: horizontally (8 + 20) / 2 = 14, vertically (12 + 14) / 2 = 13.
  EXPECT_EQ(cv::Vec4f(3, 4, (14 + 13) / 2.0f, 1), m.at<cv::Vec4f>(4, 3));
  EXPECT_EQ(0.0f, m.at<cv::Vec4f>(0, 4)[3]);
  EXPECT_EQ(0.0f, m.at<cv::Vec4f>(3, 0)[3]);
  EXPECT_TRUE(std::filesystem::exists(base + ".HolesMsk.bmp"));
  EXPECT_TRUE(std::filesystem::exists(base + ".Holes.bmp"));
}

TEST(FillSmallPointMapHoles, SpikesAreHolesCollinearPointsAreNot) {
  SLWImage map;
  cv::Mat m = MakeMap(&map, 7, 7);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) m.at<cv::Vec4f>(r, c)[2] = 0.0f;  // a flat plane
  // The lines to two opposite neighbours one pixel away enclose an angle of cosine (100^2 - 1) /
  // (100^2 + 1) = 0.9998, narrower than 10 degrees. At z = 10 the cosine is 99 / 101 = 0.980,
  // about 11.4 degrees: outside a 10 degree limit, inside a 20 degree one.
  m.at<cv::Vec4f>(3, 3)[2] = 100.0f;
  int error = -1;
  ASSERT_EQ(1, FillSmallPointMapHoles(nullptr, nullptr, &map, 0.5f, &error));
  EXPECT_EQ(0, error);
  EXPECT_EQ(cv::Vec4f(3, 3, 0, 1), m.at<cv::Vec4f>(3, 3));
  // A raise that stays below the spike angle (cosine 0.980 against cos 10 degrees) is kept.
  m.at<cv::Vec4f>(3, 3)[2] = 10.0f;
  EXPECT_EQ(1, FillSmallPointMapHoles("", nullptr, &map, 0.5f, &error));
  EXPECT_EQ(kHoleErrorNothingSmall, error);
  // A wider angle in the options makes it one.
  SLWModel3DOptions options;
  options.smallHoleDetectAngle = 20;
  EXPECT_EQ(1, FillSmallPointMapHoles("", &options, &map, 0.5f, &error));
  EXPECT_EQ(0, error);
  EXPECT_EQ(0.0f, m.at<cv::Vec4f>(3, 3)[2]);
}

TEST(FillSmallPointMapHoles, LargeHolesAndOptionsBounds) {
  SLWImage map;
  cv::Mat m = MakeMap(&map, 20, 20);
  for (int r = 4; r < 14; ++r)
    for (int c = 4; c < 14; ++c) m.at<cv::Vec4f>(r, c)[3] = 0.0f;  // outline of 36 points
  int error = -1;
  EXPECT_EQ(1, FillSmallPointMapHoles(nullptr, nullptr, &map, 0.5f, &error));
  EXPECT_EQ(kHoleErrorNothingSmall, error);
  EXPECT_EQ(0.0f, m.at<cv::Vec4f>(8, 8)[3]);

  SLWModel3DOptions options;
  // Values below the permitted range are raised to its lower end: 8 outline points, radius 1 and 1
  // degree, which is 0.017453292 radians.
  options.maxSmallHoleContourQ = 2;
  options.smallHoleSearchSz = 0;
  options.smallHoleDetectAngle = -5;
  const SLWHoleSearch search = HoleSearchFromOptions(&options);
  EXPECT_EQ(8, search.maxContourPoints);
  EXPECT_EQ(1, search.searchRadius);
  EXPECT_FLOAT_EQ(std::cos(0.017453292f), search.spikeCosine);
  // The outline of the 10 x 10 gap has 4 x 10 - 4 = 36 points, so a limit of 40 now admits it.
  options.maxSmallHoleContourQ = 40;
  EXPECT_EQ(1, FillSmallPointMapHoles(nullptr, &options, &map, 0.5f, &error));
  EXPECT_EQ(0, error);
  EXPECT_EQ(1.0f, m.at<cv::Vec4f>(8, 8)[3]);
}

TEST(FillSmallPointMapHoles, UnusableMapsAreRefused) {
  SLWImage rgb;
  ASSERT_EQ(1, CreateAnalysisImage(&rgb, 4, 4, LW_PF_FLOAT_RGB, 1, 1));
  SLWImage bytes;
  ASSERT_EQ(1, CreateAnalysisImage(&bytes, 4, 4, LW_PF_BGRA32, 1, 1));
  SLWImage none;
  // In turn: too few channels, bytes instead of floats, an image that was not created, and no
  // image. The second call shows that the error pointer is optional.
  for (SLWImage* bad : {&rgb, &bytes, &none, static_cast<SLWImage*>(nullptr)}) {
    int error = -1;
    EXPECT_EQ(0, FillSmallPointMapHoles(nullptr, nullptr, bad, 0.5f, &error));
    EXPECT_EQ(kHoleErrorBadMap, error);
    EXPECT_EQ(0, FillSmallPointMapHoles(nullptr, nullptr, bad, 0.5f, nullptr));
  }
}

// Pixels of the plane whose channel holds on.
int CountOn(const cv::Mat& m, int channel, double on) {
  cv::Mat values;
  cv::extractChannel(m, values, channel);
  return cv::countNonZero(values == on);
}

TEST(FillSmallMaskHoles, SmallGapsOfFloatAndByteMasksClose) {
  for (int format : {LW_PF_FLOAT_GREY, LW_PF_GREY8, LW_PF_FLOAT_RGB}) {
    SLWImage mask;
    ASSERT_EQ(1, CreateAnalysisImage(&mask, 12, 12, format, 2, 1));
    cv::Mat m = AnalysisPlaneMat(&mask, 1);
    // A filled pixel must take the value that means set in its format, 255 for bytes and 1 for
    // floats.
    const double on = format == LW_PF_GREY8 ? 255.0 : 1.0;
    m.setTo(cv::Scalar::all(on));
    m(cv::Rect(2, 2, 2, 2)).setTo(cv::Scalar::all(0));  // 4 pixels, outline of 4 points
    // A 5 x 5 gap has 4 x 5 - 4 = 16 outline points, so the limit of 8 leaves its 25 pixels open
    // and the limit of 20 closes them.
    m(cv::Rect(6, 6, 5, 5)).setTo(cv::Scalar::all(0));  // outline of 16 points
    ASSERT_EQ(1, FillSmallMaskHoles(&mask, 1, 8, 0.5f));
    EXPECT_EQ(144 - 25, CountOn(m, 0, on)) << format;
    if (m.channels() > 1) {
      // Channel 1 keeps both gaps, 4 + 25 = 29 pixels.
      EXPECT_EQ(144 - 29, CountOn(m, 1, on));  // the other channels stay
    }
    ASSERT_EQ(1, FillSmallMaskHoles(&mask, 1, 20, 0.5f));
    EXPECT_EQ(144, CountOn(m, 0, on)) << format;
  }
}

TEST(FillSmallMaskHoles, Refusals) {
  SLWImage mask;
  ASSERT_EQ(1, CreateAnalysisImage(&mask, 4, 4, LW_PF_FLOAT_GREY, 1, 1));
  EXPECT_EQ(0, FillSmallMaskHoles(&mask, 1, 8, 0.5f));
  EXPECT_EQ(0, FillSmallMaskHoles(&mask, 0, 0, 0.5f));
  EXPECT_EQ(0, FillSmallMaskHoles(nullptr, 0, 8, 0.5f));
  SLWImage words;
  ASSERT_EQ(1, CreateAnalysisImage(&words, 4, 4, LW_PF_INT32x1, 1, 1));
  EXPECT_EQ(0, FillSmallMaskHoles(&words, 0, 8, 0.5f));
  EXPECT_EQ(1, FillSmallMaskHoles(&mask, 0, 8, 0.5f));  // all unset: one outline, too long
}

}  // namespace
}  // namespace lw
