#include "core/imaging/analysis/mask_outline.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

cv::Mat MakeMask(SLWImage* mask, int w, int h) {
  EXPECT_EQ(1, CreateAnalysisImage(mask, w, h, LW_PF_FLOAT_GREY, 1, 1));
  return AnalysisPlaneMat(mask, 0);
}

TEST(SmoothMaskOutline, SpursGoAndCornersStay) {
  SLWImage mask;
  cv::Mat m = MakeMask(&mask, 6, 6);
  m.at<float>(3, 3) = 1.0f;  // alone inside: no set side
  m.at<float>(0, 0) = 1.0f;  // the corner: two border sides
  // A spur of two pixels: removing the tip leaves the other alone, the next pass removes it.
  m.at<float>(5, 3) = 1.0f;
  m.at<float>(4, 3) = 1.0f;
  ASSERT_EQ(1, SmoothMaskOutline(&mask, 0));
  EXPECT_EQ(0.0f, m.at<float>(3, 3));
  EXPECT_EQ(1.0f, m.at<float>(0, 0));
  EXPECT_EQ(0.0f, m.at<float>(4, 3));
  EXPECT_EQ(0.0f, m.at<float>(5, 3));  // kept by the border and its tip, alone after the cut
}

TEST(SmoothMaskOutline, HolesAndNotchesFill) {
  SLWImage mask;
  cv::Mat m = MakeMask(&mask, 7, 7);
  m.setTo(1.0f);
  m.at<float>(3, 3) = 0.0f;  // four set sides
  m.at<float>(0, 3) = 0.0f;  // three set sides and the border
  ASSERT_EQ(1, SmoothMaskOutline(&mask, 0));
  EXPECT_EQ(0, cv::countNonZero(m != 1.0f));
}

TEST(SmoothMaskOutline, RowGapsUpToTenApartFillWithTheFlag) {
  struct Case {
    int gap;
    int fillGaps;
    bool filled;
  };
  const Case cases[] = {{9, 1, true}, {10, 1, false}, {9, 0, false}, {1, 0, true}};
  // (A gap of one column is a notch: its border pixels have three set sides, and each pass
  // fills the next.)
  for (const Case& c : cases) {
    // Set blocks left of column 4 and from 4 + gap on, unset columns between them.
    const int w = 4 + c.gap + 4;
    SLWImage mask;
    cv::Mat m = MakeMask(&mask, w, 5);
    m.setTo(1.0f);
    m.colRange(4, 4 + c.gap).setTo(0.0f);
    ASSERT_EQ(1, SmoothMaskOutline(&mask, c.fillGaps));
    const int set = cv::countNonZero(m.row(2).colRange(4, 4 + c.gap) > 0.5f);
    EXPECT_EQ(c.filled ? c.gap : 0, set) << "gap " << c.gap << " flag " << c.fillGaps;
  }
}

TEST(SmoothMaskOutline, ColumnGapsFillWhenTheRowCannot) {
  SLWImage mask;
  cv::Mat m = MakeMask(&mask, 5, 12);
  m.colRange(1, 4).setTo(1.0f);
  m.colRange(1, 4).rowRange(2, 9).setTo(0.0f);  // 7 unset rows, set ends 8 apart
  ASSERT_EQ(1, SmoothMaskOutline(&mask, 1));
  EXPECT_EQ(12, cv::countNonZero(m.col(2)));
}

TEST(SmoothMaskOutline, RefusesOtherLayouts) {
  SLWImage rgb;
  ASSERT_EQ(1, CreateAnalysisImage(&rgb, 4, 4, LW_PF_FLOAT_RGB, 1, 1));
  SLWImage thin;
  MakeMask(&thin, 1, 4);
  SLWImage none;
  for (SLWImage* bad : {&rgb, &thin, &none, static_cast<SLWImage*>(nullptr)}) {
    EXPECT_EQ(0, SmoothMaskOutline(bad, 1));
    EXPECT_EQ(0, RaiseToNeighbourMean(bad == &rgb ? nullptr : bad));
  }
}

TEST(RaiseToNeighbourMean, DarkPixelsRiseAndBrightOnesStay) {
  SLWImage image;
  ASSERT_EQ(1, CreateAnalysisImage(&image, 4, 3, LW_PF_FLOAT_RGB, 1, 1));
  cv::Mat m = AnalysisPlaneMat(&image, 0);
  m.setTo(cv::Scalar(0.5f, 0.25f, 1.0f));
  ASSERT_EQ(1, RaiseToNeighbourMean(&image));  // constant: unchanged
  EXPECT_EQ(0,
            cv::norm(m, cv::Mat(m.size(), m.type(), cv::Scalar(0.5f, 0.25f, 1.0f)), cv::NORM_INF));

  m.at<cv::Vec3f>(1, 1) = {0.0f, 0.0f, 2.0f};  // dark in two channels, bright in one
  m.at<cv::Vec3f>(0, 3) = {0.0f, 0.0f, 1.0f};  // a corner: four pixels
  ASSERT_EQ(1, RaiseToNeighbourMean(&image));
  EXPECT_NEAR(0.5f * 8 / 9, m.at<cv::Vec3f>(1, 1)[0], 1e-6);
  EXPECT_NEAR(0.25f * 8 / 9, m.at<cv::Vec3f>(1, 1)[1], 1e-6);
  EXPECT_EQ(2.0f, m.at<cv::Vec3f>(1, 1)[2]);
  EXPECT_NEAR(0.5f * 3 / 4, m.at<cv::Vec3f>(0, 3)[0], 1e-6);
  // A bright pixel lifts its neighbours: the one right of (1, 1) gets (8 + 2) / 9.
  EXPECT_NEAR(10.0f / 9, m.at<cv::Vec3f>(1, 2)[2], 1e-6);

  SLWImage five;
  ASSERT_EQ(1, CreateAnalysisImage(&five, 3, 3, LW_PF_FLOAT_RGBA, 1, 1));
  five.desc.ChnPerPx = 5;  // more sums than the filter keeps
  EXPECT_EQ(0, RaiseToNeighbourMean(&five));
}

}  // namespace
}  // namespace lw
