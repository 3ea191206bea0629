/*
 * Runs the regularisation on small synthetic fields whose right answer is known and compares
 * angles and lengths afterwards. MakeField builds a uniform, fully valid field, which each test
 * then disturbs with an outlier, a NaN, a missing validity or an extreme window. The matrices are
 * views of the image's planes, so results are read through them after the call.
 */
#include "core/imaging/analysis/direction_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A w x h field of format 6, every cell at angle a with length 2 and valid.
cv::Mat MakeField(SLWImage* image, int w, int h, float a) {
  EXPECT_EQ(1, CreateAnalysisImage(image, w, h, LW_PF_FLOAT_RGB, 2, 1));
  cv::Mat field = AnalysisPlaneMat(image, 0);
  field.setTo(cv::Scalar(std::cos(a), std::sin(a), 2.0f));
  // Only the third channel matters to the regularisation; 1 lies above the 0.5 limit and makes
  // each cell valid.
  AnalysisPlaneMat(image, 1).setTo(cv::Scalar(0.5f, 0.5f, 1.0f));
  return field;
}

// atan2 answers around zero, so a direction just below a full turn reads as almost 0 and
// EXPECT_NEAR works without wrapping.
float Angle(const cv::Mat& field, int y, int x) {
  const cv::Vec3f v = field.at<cv::Vec3f>(y, x);
  return std::atan2(v[1], v[0]);
}

// No cell deviates here, so the repair is skipped and only the smoothing could move the values.
TEST(RegulariseDirectionField, AgreeingFieldStays) {
  SLWImage image;
  const cv::Mat field = MakeField(&image, 6, 5, 0.3f);
  const SLWGeometricCorrectionOptions options;
  ASSERT_EQ(1, RegulariseDirectionField(&image, 3, options));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_NEAR(0.3f, Angle(field, y, x), 1e-5);
      EXPECT_NEAR(2.0f, field.at<cv::Vec3f>(y, x)[2], 1e-5);
    }
  }
}

TEST(RegulariseDirectionField, QuarterTurnOutlierTakesItsNeighboursAngle) {
  SLWImage image;
  cv::Mat field = MakeField(&image, 7, 7, 0.0f);
  field.at<cv::Vec3f>(3, 3) = {0.0f, 1.0f, 2.0f};  // 90 degrees in a field at 0
  // With 0 the smoothing window is the cell alone, so the expected angle must come from the
  // repair. With 1 it reaches 3 cells each way, the whole field as seen from the middle.
  for (float smooth : {1.0f, 0.0f}) {
    SLWGeometricCorrectionOptions options;
    options.fAngleSmooth = smooth;
    SLWImage copy(image);
    ASSERT_EQ(1, RegulariseDirectionField(&copy, 3, options));
    const cv::Mat out = AnalysisPlaneMat(&copy, 0);
    EXPECT_NEAR(0.0f, Angle(out, 3, 3), 1e-5) << smooth;
    EXPECT_NEAR(1.0f, out.at<cv::Vec3f>(3, 3)[0], 1e-5);
    EXPECT_NEAR(0.0f, Angle(out, 3, 4), 1e-5);
    EXPECT_NEAR(0.0f, Angle(out, 0, 0), 1e-5);
  }
}

TEST(RegulariseDirectionField, SingleValidCellInvalidAndNaNCellsStay) {
  SLWImage image;
  cv::Mat field = MakeField(&image, 4, 4, 0.0f);
  field.at<cv::Vec3f>(1, 1) = {0.0f, 1.0f, 5.0f};
  cv::Mat points = AnalysisPlaneMat(&image, 1);
  points.setTo(0.0f);
  points.at<cv::Vec3f>(1, 1)[2] = 1.0f;
  // A deep copy is needed, as field shares the image's pixels and would otherwise be compared with
  // itself.
  const cv::Mat before = field.clone();
  ASSERT_EQ(1, RegulariseDirectionField(&image, 3, SLWGeometricCorrectionOptions{}));
  EXPECT_EQ(0, cv::norm(field, before, cv::NORM_INF));

  SLWImage withNaN;
  cv::Mat f2 = MakeField(&withNaN, 5, 5, 0.0f);
  f2.at<cv::Vec3f>(2, 2) = {std::nanf(""), 0.0f, 2.0f};
  // One cell drops out by a NaN in its vector, the other by a NaN validity. Both must come back
  // unwritten, and neither may leak into the neighbours' means.
  AnalysisPlaneMat(&withNaN, 1).at<cv::Vec3f>(0, 0)[2] = std::nanf("");
  f2.at<cv::Vec3f>(0, 0) = {0.0f, 1.0f, 7.0f};
  ASSERT_EQ(1, RegulariseDirectionField(&withNaN, 3, SLWGeometricCorrectionOptions{}));
  EXPECT_TRUE(std::isnan(f2.at<cv::Vec3f>(2, 2)[0]));
  EXPECT_EQ(cv::Vec3f(0.0f, 1.0f, 7.0f), f2.at<cv::Vec3f>(0, 0));
  EXPECT_NEAR(0.0f, Angle(f2, 2, 3), 1e-5);
}

TEST(RegulariseDirectionField, WindowsBeyondTheFieldAreClipped) {
  // Values up to 1 give a reach of 2 cells; the two large ones are cut to 5, the field's longer
  // side.
  for (int32_t window : {-5, 0, 1, 1000000, 2147483647}) {
    SLWImage image;
    const cv::Mat field = MakeField(&image, 5, 4, 0.7f);
    ASSERT_EQ(1, RegulariseDirectionField(&image, window, SLWGeometricCorrectionOptions{}));
    EXPECT_NEAR(0.7f, Angle(field, 2, 2), 1e-5) << window;
  }
}

TEST(RegulariseDirectionField, Refusals) {
  SLWImage image;
  MakeField(&image, 4, 4, 0.0f);
  SLWGeometricCorrectionOptions negative;
  negative.fLengthSmooth = -1.0f;
  EXPECT_EQ(0, RegulariseDirectionField(&image, 3, negative));
  negative = SLWGeometricCorrectionOptions{};
  // NaN is not below zero, so this covers the form of the check that accepts only values proven at
  // least 0.
  negative.fAngleSmooth = std::nanf("");
  EXPECT_EQ(0, RegulariseDirectionField(&image, 3, negative));
  // One image for each unmet condition: no point plane, a width of 1, a single channel.
  SLWImage onePlane, thin, grey;
  ASSERT_EQ(1, CreateAnalysisImage(&onePlane, 4, 4, LW_PF_FLOAT_RGB, 1, 1));
  ASSERT_EQ(1, CreateAnalysisImage(&thin, 1, 4, LW_PF_FLOAT_RGB, 2, 1));
  ASSERT_EQ(1, CreateAnalysisImage(&grey, 4, 4, LW_PF_FLOAT_GREY, 2, 1));
  for (SLWImage* bad : {&onePlane, &thin, &grey, static_cast<SLWImage*>(nullptr)})
    EXPECT_EQ(0, RegulariseDirectionField(bad, 3, SLWGeometricCorrectionOptions{}));
}

}  // namespace
}  // namespace lw
