// The ground truth: the ideal warp lands every content point where it belongs, a warp shifted
// by two projector pixels is measured as that shift, a blend of all ones doubles the overlap
// and the ideal blend keeps flat white uniform.
#include "platform/rig/rig_truth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/rig/rig_test_support.h"

namespace lwos::rig {
namespace {

class RigTruthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RigModel model = DefaultRig();
    // A tilted second projector: its content -> pixel mapping is a true homography.
    model.projectors[1].pose.position = {1000, 80, 3000};
    model.projectors[1].pose.target = {900, 0, 0};
    rig_ = test::MakeRig(model);
  }
  static void TearDownTestSuite() { rig_.reset(); }
  static std::vector<ContentWarp> IdealWarps() {
    return {IdealWarp(*rig_, 0, 129, 37), IdealWarp(*rig_, 1, 129, 37)};
  }
  static std::shared_ptr<VirtualRig> rig_;
};
std::shared_ptr<VirtualRig> RigTruthTest::rig_;

TEST_F(RigTruthTest, TheIdealWarpLandsOnTheContentAndAShiftIsMeasuredAsItIs) {
  ASSERT_NE(rig_, nullptr);
  const CalibrationMeasures ideal = MeasureGeometry(*rig_, IdealWarps());
  std::printf("ideal warp: %.5f px RMS, %.5f px max (%.5f mm), misregistration %.5f px max\n",
              ideal.geometric.rmsPixels, ideal.geometric.maxPixels, ideal.geometric.maxMm,
              ideal.misregistration.maxPixels);
  ASSERT_GT(ideal.geometric.samples, 2000u);
  ASSERT_GT(ideal.misregistration.samples, 100u) << "the overlap holds content points of both";
  EXPECT_LT(ideal.geometric.rmsPixels, 0.01);
  EXPECT_LT(ideal.geometric.maxPixels, 0.01);
  EXPECT_LT(ideal.misregistration.maxPixels, 0.01);

  // The first projector's warp moved 2 pixels to the right: its landings move by 2 of its
  // pixels on the wall (1920 pixels over 2000 mm), the second stays.
  std::vector<ContentWarp> shifted = IdealWarps();
  for (cv::Point2d& px : shifted[0].pixels) px.x += 2;
  const std::vector<ContentWarp> firstOnly = {shifted[0], ContentWarp()};
  const CalibrationMeasures moved = MeasureGeometry(*rig_, firstOnly);
  const double mm = 2 * 2000.0 / 1920.0;
  const double contentPixels = mm * rig_->model().contentWidth / rig_->model().screen.width;
  std::printf("shifted by 2 projector pixels: %.4f mm RMS (expected %.4f), %.4f content px\n",
              moved.geometric.rmsMm, mm, moved.geometric.rmsPixels);
  EXPECT_NEAR(moved.geometric.rmsMm, mm, mm * 0.01);
  EXPECT_NEAR(moved.geometric.maxMm, mm, mm * 0.01);
  EXPECT_NEAR(moved.geometric.rmsPixels, contentPixels, contentPixels * 0.01);
  const CalibrationMeasures both = MeasureGeometry(*rig_, shifted);
  EXPECT_NEAR(both.misregistration.rmsMm, mm, mm * 0.01) << "the two projectors now disagree";
}

TEST_F(RigTruthTest, BlendOfOnesDoublesTheOverlapAndTheIdealBlendIsUniform) {
  ASSERT_NE(rig_, nullptr);
  const std::vector<BlendMap> ones;  // no maps: every weight 1
  // A content point in the overlap (x = 0 on the wall) against one that only the first
  // projector reaches.
  const double overlap = WhiteLuminance(*rig_, ones, 0.5, 0.5);
  const double single = WhiteLuminance(*rig_, ones, 0.2, 0.5);
  std::printf("blend of ones: overlap / single = %.3f, uniformity %.2f%%\n", overlap / single,
              MeasureUniformity(*rig_, ones));
  // About twice: both projectors are at their image edges there, where their light falls off.
  EXPECT_NEAR(overlap / single, 2.0, 0.35);
  EXPECT_GT(MeasureUniformity(*rig_, ones), 40.0);

  const std::vector<BlendMap> ideal = IdealBlend(*rig_);
  ASSERT_EQ(ideal.size(), 2u);
  const double uniformity = MeasureUniformity(*rig_, ideal);
  std::printf("ideal blend: uniformity %.3f%%\n", uniformity);
  EXPECT_LT(uniformity, 2.0);
  // Weights are pixel values in 0..1.
  for (const BlendMap& m : ideal) {
    double low = 0, high = 0;
    cv::minMaxLoc(m, &low, &high);
    EXPECT_GE(low, 0.0);
    EXPECT_LE(high, 1.0);
  }
}

}  // namespace
}  // namespace lwos::rig
