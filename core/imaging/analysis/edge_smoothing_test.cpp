/*
 * Checks the edge smoothing on small float images: a vertical step, a corner and random
 * overlapping rectangles. The matrix headers share the pixels of their images, so the result is
 * read through the same header that painted the input. Single passes are compared with values
 * worked out by hand, and longer runs with a plain reference that visits every pixel in every
 * pass. The last test goes through refused inputs.
 */
#include "core/imaging/analysis/edge_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <vector>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A w x h image of format 8 or 6 (every channel alike): 0 left of column half, 1 from it on.
cv::Mat MakeStep(SLWImage* image, int w, int h, int half, int format = LW_PF_FLOAT_GREY) {
  EXPECT_EQ(1, CreateAnalysisImage(image, w, h, format, 1, 1));
  cv::Mat m = AnalysisPlaneMat(image, 0);
  m.colRange(half, w).setTo(cv::Scalar::all(1.0));
  return m;
}

TEST(SmoothEdgePixels, AStepMovesToAQuarterAndThreeQuartersInOnePass) {
  for (int format : {LW_PF_FLOAT_GREY, LW_PF_FLOAT_RGB}) {
    SLWImage image, mask;
    const cv::Mat m = MakeStep(&image, 8, 5, 4, format);
    // In column 3 the right-hand neighbours are 1 and carry 4 of the 16 weights, which gives 0.25;
    // column 4 gets 12 / 16. On the top and bottom rows it is 3 of 12, the same share.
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
    const cv::Mat changed = AnalysisPlaneMat(&mask, 0);
    EXPECT_EQ(LW_PF_GREY8, mask.desc.tImage);
    EXPECT_EQ(10, cv::countNonZero(changed));
    EXPECT_EQ(255, changed.at<uint8_t>(0, 3));
  }
}

TEST(SmoothEdgePixels, PassesWidenTheRampUntilNothingMoves) {
  SLWImage image, mask;
  const cv::Mat m = MakeStep(&image, 16, 3, 8);
  // With limit 0 the loop ends by itself, once no pixel beside a step above 0.1 would move by
  // 1/256 or more.
  ASSERT_EQ(1, SmoothEdgePixels(0, &image, &mask, 0.1f, 0, kEdgeMinChange));
  const cv::Mat row = m.row(1);
  for (int c = 1; c < 16; ++c) EXPECT_LE(row.at<float>(c - 1), row.at<float>(c));
  // The first pass changes just columns 7 and 8, so more than two marked pixels show that the mask
  // gathers the changes of later passes too.
  EXPECT_GT(cv::countNonZero(AnalysisPlaneMat(&mask, 0).row(1)), 2);
  // Another run finds no pixel to move by 1/256 on a step above the height.
  SLWImage again;
  const cv::Mat settled = m.clone();
  ASSERT_EQ(1, SmoothEdgePixels(0, &image, &again, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, cv::countNonZero(AnalysisPlaneMat(&again, 0)));
  EXPECT_EQ(0, cv::norm(settled, m, cv::NORM_INF));
}

TEST(SmoothEdgePixels, StepsAtTheHeightAndConstantsStay) {
  SLWImage image, mask;
  cv::Mat m = MakeStep(&image, 6, 4, 3);
  // 0.5 is exact in float, so the difference equals the step height to the bit and tests the
  // strict comparison.
  m.colRange(3, 6).setTo(0.5f);
  ASSERT_EQ(1, SmoothEdgePixels(0, &image, &mask, 0.5f, 0, kEdgeMinChange));  // not above
  EXPECT_EQ(0, cv::countNonZero(AnalysisPlaneMat(&mask, 0)));
  EXPECT_EQ(0.5f, m.at<float>(0, 3));
  m.setTo(0.3f);
  ASSERT_EQ(1, SmoothEdgePixels(0, &image, &mask, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, cv::countNonZero(AnalysisPlaneMat(&mask, 0)));
}

TEST(SmoothEdgePixels, CornerMeanUsesNineWeights) {
  SLWImage image, mask;
  ASSERT_EQ(1, CreateAnalysisImage(&image, 3, 3, LW_PF_FLOAT_GREY, 1, 1));
  cv::Mat m = AnalysisPlaneMat(&image, 0);
  m.setTo(0.0f);
  // The corner's clipped neighbourhood weighs 4 for itself, 2 for each side and 1 for the
  // diagonal, 9 in all: (1.8 + 0.9 + 0.9) / 9 = 0.4.
  m.at<float>(0, 1) = 0.9f;
  m.at<float>(1, 0) = 0.45f;
  m.at<float>(1, 1) = 0.9f;
  // Mask plane 2 of a mask of the wrong size: made anew with three planes.
  ASSERT_EQ(1, CreateAnalysisImage(&mask, 2, 2, LW_PF_GREY8, 1, 1));
  ASSERT_EQ(1, SmoothEdgePixels(2, &image, &mask, 0.1f, 1, kEdgeMinChange));
  EXPECT_FLOAT_EQ((2 * 0.9f + 2 * 0.45f + 0.9f) / 9, m.at<float>(0, 0));
  EXPECT_EQ(3, mask.planes.count);
  EXPECT_EQ(3, mask.desc.Width);
  EXPECT_EQ(255, AnalysisPlaneMat(&mask, 2).at<uint8_t>(0, 0));
}

// Every pass over every pixel, as the smoothing is defined: decisions on the plane as the last
// pass left it, changes into a working copy.
int NaivePasses(cv::Mat& image, cv::Mat& changed, float c, uint32_t limit, float m) {
  const int ch = image.channels();
  changed = cv::Mat::zeros(image.size(), CV_8UC1);
  const float k[3] = {1, 2, 1};
  int passes = 0;
  for (uint32_t pass = 0; limit == 0 || pass < limit; ++pass) {
    ++passes;
    // Writes go to a copy, so a pixel later in the scan still sees the old values of its
    // neighbours.
    cv::Mat work = image.clone();
    int changes = 0;
    for (int y = 0; y < image.rows; ++y) {
      for (int x = 0; x < image.cols; ++x) {
        const float f = image.ptr<float>(y)[x * ch];
        bool step = false;
        std::vector<float> sum(size_t(ch), 0.0f);
        float weights = 0.0f;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int yy = y + dy, xx = x + dx;
            if (yy < 0 || xx < 0 || yy >= image.rows || xx >= image.cols) continue;
            const float* p = image.ptr<float>(yy) + xx * ch;
            step |= std::fabs(p[0] - f) > c;
            for (int i = 0; i < ch; ++i) sum[i] += k[dy + 1] * k[dx + 1] * p[i];
            weights += k[dy + 1] * k[dx + 1];
          }
        }
        // Both conditions look at the first channel alone; the other channels follow its decision.
        if (!step || !(std::fabs(sum[0] / weights - f) >= m)) continue;
        for (int i = 0; i < ch; ++i) work.ptr<float>(y)[x * ch + i] = sum[i] / weights;
        changed.at<uint8_t>(y, x) = 255;
        ++changes;
      }
    }
    if (changes == 0) break;
    work.copyTo(image);
  }
  return passes;
}

TEST(SmoothEdgePixels, EqualsEveryPixelEveryPass) {
  for (uint32_t limit : {0u, 1u, 3u}) {
    SLWImage image, mask;
    ASSERT_EQ(1, CreateAnalysisImage(&image, 23, 17, LW_PF_FLOAT_RGB, 1, 1));
    cv::Mat m = AnalysisPlaneMat(&image, 0);
    // The fixed seed paints the same rectangles for each limit, so the runs differ in the number
    // of passes alone.
    cv::RNG rng(11);
    m.setTo(cv::Scalar::all(1.0));
    for (int i = 0; i < 12; ++i) {
      const cv::Rect r(rng.uniform(0, 20), rng.uniform(0, 14), rng.uniform(1, 8),
                       rng.uniform(1, 8));
      // A rectangle may start at column 19 and be 7 wide, past the 23 columns, hence the clipping.
      // The random first channel makes the steps; the other two differ from the background of 1,
      // so their averaging is tested as well.
      m(r & cv::Rect(0, 0, 23, 17)).setTo(cv::Scalar(rng.uniform(0.f, 1.f), 0.5, 0.25));
    }
    cv::Mat expected = m.clone(), expectedMask;
    NaivePasses(expected, expectedMask, 0.1f, limit, kEdgeMinChange);
    ASSERT_EQ(1, SmoothEdgePixels(0, &image, &mask, 0.1f, limit, kEdgeMinChange));
    EXPECT_LT(cv::norm(m, expected, cv::NORM_INF), 1e-6) << limit;
    EXPECT_EQ(0, cv::norm(AnalysisPlaneMat(&mask, 0), expectedMask, cv::NORM_INF)) << limit;
  }
}

TEST(SmoothEdgePixels, Refusals) {
  SLWImage image, mask, bytes, none;
  MakeStep(&image, 4, 4, 2);
  ASSERT_EQ(1, CreateAnalysisImage(&bytes, 4, 4, LW_PF_GREY8, 1, 1));
  // The bound itself is refused, and NaN below fails the comparison with it.
  EXPECT_EQ(0, SmoothEdgePixels(0, &image, &mask, 1e-7f, 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(0, &image, &mask, std::nanf(""), 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(-1, &image, &mask, 0.1f, 0, kEdgeMinChange));
  // The mask would need maskPlane + 1 planes, which overflows here.
  EXPECT_EQ(0, SmoothEdgePixels(INT32_MAX, &image, &mask, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(0, &bytes, &mask, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(0, &none, &mask, 0.1f, 0, kEdgeMinChange));
  EXPECT_EQ(0, SmoothEdgePixels(0, &image, nullptr, 0.1f, 0, kEdgeMinChange));
}

}  // namespace
}  // namespace lw
