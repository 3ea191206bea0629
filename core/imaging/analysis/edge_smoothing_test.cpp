#include "core/imaging/analysis/edge_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>

#include "core/imaging/analysis/analysis_images.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A w x h image of format 8 or 6 (every channel alike): 0 left of column half, 1 from it on.
cv::Mat MakeStep(SLWImage* image, int w, int h, int half, int format = LW_PF_FLOAT_GREY) {
  EXPECT_EQ(1, MakeAnalysisImage(image, w, h, format, 1, 1));
  cv::Mat m = PlaneAsMat(image, 0);
  m.colRange(half, w).setTo(cv::Scalar::all(1.0));
  return m;
}

TEST(SmoothEdgePixels, AStepMovesToAQuarterAndThreeQuartersInOnePass) {
  for (int format : {LW_PF_FLOAT_GREY, LW_PF_FLOAT_RGB}) {
    SLWImage image, mask;
    const cv::Mat m = MakeStep(&image, 8, 5, 4, format);
    ASSERT_EQ(1, SmoothEdgePixels(0, &image, &mask, 0.1f, 1, kEdgeMinChange));
    std::vector<cv::Mat> channels;
    cv::split(m, channels);
    for (const cv::Mat& c : channels) {
      for (int r = 0; r < 5; ++r) {  // the edges weigh alike on both sides: also 0.25 there
        EXPECT_FLOAT_EQ(0.25f, c.at<float>(r, 3));
        EXPECT_FLOAT_EQ(0.75f, c.at<float>(r, 4));
        EXPECT_EQ(0.0f, c.at<float>(r, 2));
        EXPECT_EQ(1.0f, c.at<float>(r, 5));
      }
    }
    const cv::Mat changed = PlaneAsMat(&mask, 0);
    EXPECT_EQ(LW_PF_GREY8, mask.desc.tImage);
    EXPECT_EQ(10, cv::countNonZero(changed));
    EXPECT_EQ(255, changed.at<uint8_t>(0, 3));
  }
}

TEST(SmoothEdgePixels, PassesWidenTheRampUntilNothingMoves) {
  SLWImage image, mask;
  const cv::Mat m = MakeStep(&image, 16, 3, 8);
  ASSERT_EQ(1, SmoothEdgePixels(0, &image, &mask, 0.1f, 0, kEdgeMinChange));
  const cv::Mat row = m.row(1);
  for (int c = 1; c < 16; ++c) EXPECT_LE(row.at<float>(c - 1), row.at<float>(c));
  EXPECT_GT(cv::countNonZero(PlaneAsMat(&mask, 0).row(1)), 2);
  // Another run finds no pixel to move by 1/256 on a step above the height.
  SLWImage again;
  const cv::Mat settled = m.clone();
  ASSERT_EQ(1, SmoothEdgePixels(0, &image, &again, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, cv::countNonZero(PlaneAsMat(&again, 0)));
  EXPECT_EQ(0, cv::norm(settled, m, cv::NORM_INF));
}

TEST(SmoothEdgePixels, StepsAtTheHeightAndConstantsStay) {
  SLWImage image, mask;
  cv::Mat m = MakeStep(&image, 6, 4, 3);
  m.colRange(3, 6).setTo(0.5f);
  ASSERT_EQ(1, SmoothEdgePixels(0, &image, &mask, 0.5f, 0, kEdgeMinChange));  // not above
  EXPECT_EQ(0, cv::countNonZero(PlaneAsMat(&mask, 0)));
  EXPECT_EQ(0.5f, m.at<float>(0, 3));
  m.setTo(0.3f);
  ASSERT_EQ(1, SmoothEdgePixels(0, &image, &mask, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, cv::countNonZero(PlaneAsMat(&mask, 0)));
}

TEST(SmoothEdgePixels, CornerMeanUsesNineWeights) {
  SLWImage image, mask;
  ASSERT_EQ(1, MakeAnalysisImage(&image, 3, 3, LW_PF_FLOAT_GREY, 1, 1));
  cv::Mat m = PlaneAsMat(&image, 0);
  m.setTo(0.0f);
  m.at<float>(0, 1) = 0.9f;
  m.at<float>(1, 0) = 0.45f;
  m.at<float>(1, 1) = 0.9f;
  // Mask plane 2 of a mask of the wrong size: made anew with three planes.
  ASSERT_EQ(1, MakeAnalysisImage(&mask, 2, 2, LW_PF_GREY8, 1, 1));
  ASSERT_EQ(1, SmoothEdgePixels(2, &image, &mask, 0.1f, 1, kEdgeMinChange));
  EXPECT_FLOAT_EQ((2 * 0.9f + 2 * 0.45f + 0.9f) / 9, m.at<float>(0, 0));
  EXPECT_EQ(3, mask.planes.count);
  EXPECT_EQ(3, mask.desc.Width);
  EXPECT_EQ(255, PlaneAsMat(&mask, 2).at<uint8_t>(0, 0));
}

TEST(SmoothEdgePixels, Refusals) {
  SLWImage image, mask, bytes, none;
  MakeStep(&image, 4, 4, 2);
  ASSERT_EQ(1, MakeAnalysisImage(&bytes, 4, 4, LW_PF_GREY8, 1, 1));
  EXPECT_EQ(0, SmoothEdgePixels(0, &image, &mask, 1e-7f, 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(0, &image, &mask, std::nanf(""), 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(-1, &image, &mask, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(0, &bytes, &mask, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(0, &none, &mask, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(0, &image, nullptr, 0.1f, 0, kEdgeMinChange));
}

}  // namespace
}  // namespace lw
