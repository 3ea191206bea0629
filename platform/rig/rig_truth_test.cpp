// The ground truth: the ideal warp lands every content point where it belongs, a warp shifted
// by two projector pixels is measured as that shift, a blend of all ones doubles the overlap
// and the ideal blend keeps flat white uniform; the light of shown frames on a screen point, a
// spot located in a frame, a camera pixel followed onto the screen, and a wait for a frame a
// display presents from another thread.
#include "platform/rig/rig_truth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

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

TEST_F(RigTruthTest, ScreenLightFollowsTheShownFramesAndACameraPixelLandsWhereTheCameraSeesIt) {
  ASSERT_NE(rig_, nullptr);
  const RigGeometry& g = rig_->geometry();
  // Where the camera's centre pixel sees the wall, only the first projector reaches (x < 0).
  cv::Vec3d point;
  cv::Point2d seen;
  const cv::Point2d centre(700, 540);
  ASSERT_TRUE(g.CameraPixelToSurface(centre, &point));
  ASSERT_TRUE(g.SurfaceToCamera(point, &seen));
  EXPECT_LT(cv::norm(seen - centre), 1e-6);
  const cv::Vec2d uv = g.screen().ContentOf(point);
  const std::vector<ProjectorModel>& p = rig_->model().projectors;
  const std::vector<cv::Mat> white = {test::Flat(p[0], {255, 255, 255}), cv::Mat()};
  const std::vector<cv::Mat> black = {test::Flat(p[0], {0, 0, 0}), cv::Mat()};
  const std::vector<cv::Mat> grey = {test::Flat(p[0], {128, 128, 128}), cv::Mat()};
  const double ambient = rig_->model().ambient;
  // Full white is the blend of ones there, black its black level.
  EXPECT_NEAR(ScreenLight(*rig_, white, point) - ambient, WhiteLuminance(*rig_, {}, uv[0], uv[1]),
              1e-9);
  const double full = ScreenLight(*rig_, white, point), dark = ScreenLight(*rig_, black, point);
  EXPECT_NEAR((dark - ambient) / (full - ambient), p[0].response[1].black, 1e-9);
  const double mid = (ScreenLight(*rig_, grey, point) - dark) / (full - dark);
  EXPECT_NEAR(mid, std::pow(128 / 255.0, 2.2), 1e-9);
}

TEST(RigSpotTest, ASoftSpotIsLocatedAtItsCentreAndAnEmptyWindowIsNot) {
  cv::Mat frame(60, 80, CV_8UC4, cv::Scalar::all(0));
  const cv::Point2d centre(31.3, 22.8);
  for (int y = 0; y < frame.rows; ++y) {
    for (int x = 0; x < frame.cols; ++x) {
      const double r2 = (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y);
      frame.at<cv::Vec4b>(y, x) =
          cv::Vec4b::all(cv::saturate_cast<uint8_t>(255 * std::exp(-r2 / 8)));
    }
  }
  cv::Point2d found;
  double mass = 0;
  ASSERT_TRUE(LocateSpot(frame, cv::Rect(20, 12, 24, 22), &found, &mass));
  EXPECT_LT(cv::norm(found - centre), 0.02);
  EXPECT_NEAR(mass, 255 * 2 * CV_PI * 4, 255 * 2 * CV_PI * 4 * 0.01);
  // A window reaching past the frame is clipped to it; one without light finds nothing.
  EXPECT_TRUE(LocateSpot(frame, cv::Rect(20, -10, 30, 60), &found, &mass));
  EXPECT_LT(cv::norm(found - centre), 0.02);
  EXPECT_FALSE(LocateSpot(frame, cv::Rect(60, 45, 10, 10), &found, &mass));
}

TEST(RigPresentWaitTest, TheFrameAskedForIsReturnedOnceADisplayPresentsIt) {
  const std::shared_ptr<VirtualRig> rig = test::MakeRig(DefaultRig());
  ASSERT_NE(rig, nullptr);
  const ProjectorModel& p = rig->model().projectors[0];
  const auto isWhite = [](const cv::Mat& f) { return f.at<cv::Vec4b>(0, 0)[1] == 255; };
  // Nothing presented yet and nothing comes: the wait ends empty.
  EXPECT_TRUE(rig->WaitForPresented(0, isWhite, std::chrono::milliseconds(20)).empty());
  rig->Present(0, test::Flat(p, {0, 0, 0}));
  std::thread display([&] {
    rig->Present(0, test::Flat(p, {10, 10, 10}));
    rig->Present(0, test::Flat(p, {255, 255, 255}));
  });
  const cv::Mat shown = rig->WaitForPresented(0, isWhite, std::chrono::seconds(60));
  display.join();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.at<cv::Vec4b>(0, 0)[1], 255);
  // The frame there now is asked first.
  EXPECT_FALSE(rig->WaitForPresented(0, isWhite, std::chrono::milliseconds(0)).empty());
}

}  // namespace
}  // namespace lwos::rig
