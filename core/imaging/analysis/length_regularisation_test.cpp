/*
 * Checks the outlier repair on small constant planes with a few altered cells, where the threshold
 * and the repaired value can be worked out by hand. One helper builds the planes, with the whole
 * mask set. The tests then cover a plane without outliers, one repaired outlier, refused or
 * trivial input and an oversized window.
 */
#include "core/imaging/analysis/length_regularisation.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "core/imaging/analysis/analysis_images.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Planes 1 values, 2 mask, 3 measure, 4 status, 5 spare of a w x h grey float image.
SLWImage* MakeLengths(SLWImage* image, int w, int h, float value) {
  // Six planes are needed because the highest index used is 5.
  EXPECT_EQ(1, MakeAnalysisImage(image, w, h, LW_PF_FLOAT_GREY, 6, 1));
  PlaneAsMat(image, 1).setTo(value);
  PlaneAsMat(image, 2).setTo(1.0f);
  return image;
}

TEST(RegulariseLengths, EqualValuesHaveNoOutliers) {
  SLWImage image;
  MakeLengths(&image, 5, 4, 3.0f);
  PlaneAsMat(&image, 2).at<float>(0, 0) = 0.0f;  // outside the mask
  float threshold = -1.0f;
  ASSERT_EQ(1, RegulariseLengths(&threshold, &image, 1, 2.0f));
  // Equal values have deviation 0, so the threshold is their mean. Of 20 cells one is masked out,
  // leaving 19 regular.
  EXPECT_FLOAT_EQ(3.0f, threshold);
  EXPECT_EQ(0, cv::countNonZero(PlaneAsMat(&image, 3)));
  EXPECT_EQ(kOutsideCell, PlaneAsMat(&image, 4).at<float>(0, 0));
  EXPECT_EQ(19, cv::countNonZero(PlaneAsMat(&image, 4) == kRegularCell));
}

TEST(RegulariseLengths, AnOutlierTakesTheWeightedMeanOfItsRegularNeighbours) {
  SLWImage image;
  MakeLengths(&image, 7, 7, 1.0f);
  cv::Mat values = PlaneAsMat(&image, 1);
  // The mean is 57.2 / 49 = 1.167 and the deviation 1.143, so the threshold is about 3.45. The
  // centre measures 1 against a cut near 0.61, while the 1.2 in the corner measures about 0.06 and
  // stays regular.
  values.at<float>(3, 3) = 9.0f;
  values.at<float>(0, 0) = 1.2f;
  float threshold = 0.0f;
  ASSERT_EQ(1, RegulariseLengths(&threshold, &image, 1, 2.0f));
  EXPECT_GT(threshold, 1.0f);
  EXPECT_EQ(kOutlierCell, PlaneAsMat(&image, 4).at<float>(3, 3));
  EXPECT_FLOAT_EQ(1.0f, values.at<float>(3, 3));
  EXPECT_FLOAT_EQ(1.0f, values.at<float>(3, 4));
}

TEST(RegulariseLengths, NothingToDoAndRefusals) {
  SLWImage image;
  float threshold = -1.0f;
  MakeLengths(&image, 4, 4, 0.0f);  // mean not above 1e-7
  EXPECT_EQ(1, RegulariseLengths(&threshold, &image, 1, 2.0f));
  EXPECT_EQ(0.0f, threshold);
  EXPECT_EQ(0, RegulariseLengths(&threshold, &image, 0, 2.0f));
  EXPECT_EQ(0, RegulariseLengths(nullptr, &image, 1, 2.0f));
  SLWImage fewPlanes;
  // With five planes index 5 is missing.
  ASSERT_EQ(1, MakeAnalysisImage(&fewPlanes, 4, 4, LW_PF_FLOAT_GREY, 5, 1));
  EXPECT_EQ(0, RegulariseLengths(&threshold, &fewPlanes, 1, 2.0f));
  SLWImage rgb;
  ASSERT_EQ(1, MakeAnalysisImage(&rgb, 4, 4, LW_PF_FLOAT_RGB, 6, 1));
  EXPECT_EQ(0, RegulariseLengths(&threshold, &rgb, 1, 2.0f));
}

TEST(RegulariseLengths, WindowsBeyondTheImageAreClipped) {
  SLWImage image;
  MakeLengths(&image, 4, 4, 2.0f);
  float threshold = 0.0f;
  EXPECT_EQ(1, RegulariseLengths(&threshold, &image, 2147483647, 2.0f));
  EXPECT_FLOAT_EQ(2.0f, threshold);
}

}  // namespace
}  // namespace lw
