// The pose pass on the virtual rig's wall: each display's pose against the rig's truth, what the
// device parameters keep, the survey files, a display's own displacement files, and a display
// whose map holds too few points.
#include "core/sessions/compound/compound_pose_pass.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/imaging/images/opencv_bridge.h"
#include "core/runtime/base/error_numbers.h"
#include "core/sessions/compound/compound_postprocess.h"
#include "core/sessions/multi/multi_result_test_support.h"
#include "platform/rig/rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

namespace rig = lwos::rig;

// A device of the rig as a direction-form pose record: image x along its right axis, y up, the
// view size and centre from its lens (the record counts pixels from the image's edge).
lw::SLWPoseRecord PoseOf(const rig::Pose& p, const rig::Intrinsics& k) {
  cv::Matx33d r;
  EXPECT_TRUE(rig::PoseRotation(p, &r));
  lw::SLWPoseRecord pose{};
  pose.bValid = 1;
  pose.width = k.width;
  pose.height = k.height;
  for (int i = 0; i < 3; ++i) {
    pose.vEyePoint[i] = p.position[i];
    pose.vViewDir[i] = r(2, i);
    pose.vDevX[i] = r(0, i);
    pose.vDevY[i] = -r(1, i);
  }
  pose.vViewSize[0] = k.width / k.fx;
  pose.vViewSize[1] = k.height / k.fy;
  pose.vCenter[0] = (k.cx() + 0.5) / k.width;
  pose.vCenter[1] = (k.cy() + 0.5) / k.height;
  return pose;
}

lw::SLWIntrinsicParameter LensOf(const rig::Intrinsics& k) {
  lw::SLWIntrinsicParameter lens{};
  lens.width = k.width;
  lens.height = k.height;
  lens.vFocalLength[0] = static_cast<float>(k.fx);
  lens.vFocalLength[1] = static_cast<float>(k.fy);
  // The map's columns count from the first pixel's centre, as the rig's pixels do.
  lens.vPrincipalPoint[0] = static_cast<float>(k.cx());
  lens.vPrincipalPoint[1] = static_cast<float>(k.cy());
  return lens;
}

class PosePassTest : public ::testing::Test {
 protected:
  std::shared_ptr<rig::VirtualRig> rig_ = rig::test::MakeRig(testing::SmallDefaultRig());
  lw::SLWFrontendObject frontend_;
  std::vector<testing::RigDisplay> displays_;
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("lw_pose_pass_" + std::to_string(::getpid()));
  SLWPosePassRequest request_;

  void SetUp() override {
    ASSERT_NE(rig_, nullptr);
    std::filesystem::create_directories(folder_);
    request_.camera = PoseOf(rig_->model().camera.pose, rig_->model().camera.intrinsics);
    request_.cameraName = "Virtual rig camera";
    request_.timeStamp = 1234;
    for (size_t p = 0; p < rig_->projectorCount(); ++p) {
      displays_.push_back(testing::MakeRigDisplay(*rig_, p));
      // The lens of each projector is known, as an intrinsic calibration leaves it.
      std::string name;
      ASSERT_TRUE(DisplayParameterName(displays_.back().record->PrjInfo, &name));
      ASSERT_EQ(frontend_.SetDeviceIntrinsics(LensOf(rig_->model().projectors[p].intrinsics),
                                              name.c_str(), 0, nullptr, 1000),
                1);
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::vector<SLWPosePassDisplay> Pass() {
    std::vector<SLWPosePassDisplay> pass;
    for (auto& d : displays_) pass.push_back({&d.record->PrjBmp, d.record.get()});
    return pass;
  }
  lw::SLWPoseRecord StoredPose(size_t p) {
    std::string name;
    EXPECT_TRUE(DisplayParameterName(displays_[p].record->PrjInfo, &name));
    const auto& k = rig_->model().projectors[p].intrinsics;
    lw::SLWPoseRecord pose{};
    int err = 0;
    frontend_.GetDevicePose(&pose, 0, k.width, k.height, name.c_str(), nullptr, &err, 1000);
    return pose;
  }
};

// The measured map as exact as the rig's geometry, and with the camera positions off by
// Gaussian noise of a quarter camera pixel: the pose rests on 10 x 10 samples, so the noise
// moves it by a few tenths of a degree on this small rig.
TEST_F(PosePassTest, EachDisplaysPoseMatchesTheRigAndItsDisplacementIsSmall) {
  const struct Case {
    double noise;  // camera pixels
    double eyeShare, degrees, rms;
  } cases[] = {{0.0, 0.001, 0.01, 0.01}, {0.25, 0.02, 1.0, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noise);
    displays_.clear();
    for (size_t p = 0; p < rig_->projectorCount(); ++p) {
      displays_.push_back(testing::MakeRigDisplay(*rig_, p));
    }
    if (c.noise > 0) {
      cv::RNG random(7);
      const auto& ci = rig_->model().camera.intrinsics;
      for (auto& d : displays_) {
        cv::Mat map = lw::PlaneMat(&d.record->PrjBmp, 0);
        for (auto it = map.begin<cv::Vec3f>(); it != map.end<cv::Vec3f>(); ++it) {
          (*it)[0] += static_cast<float>(random.gaussian(c.noise) / ci.width);
          (*it)[1] += static_cast<float>(random.gaussian(c.noise) / ci.height);
        }
      }
    }
    int error = -1;
    ASSERT_EQ(RunPosePass(&frontend_, request_, Pass(), &error), 1);
    EXPECT_EQ(error, 0);
    for (size_t p = 0; p < displays_.size(); ++p) {
      const lw::SLWPoseRecord pose = StoredPose(p);
      ASSERT_EQ(lw::SLWPoseRecord::IsValid(&pose), 1) << p;
      const rig::Pose& truth = rig_->model().projectors[p].pose;
      const cv::Vec3d eye(pose.vEyePoint[0], pose.vEyePoint[1], pose.vEyePoint[2]);
      const cv::Vec3d direction(pose.vViewDir[0], pose.vViewDir[1], pose.vViewDir[2]);
      const cv::Vec3d wanted = cv::normalize(truth.target - truth.position);
      const double eyeOff = cv::norm(eye - truth.position);
      const double angle =
          std::acos(std::min(1.0, cv::normalize(direction).dot(wanted))) * 180.0 / CV_PI;
      // The displacement image: the display's size plus one; each pixel's distance from where
      // the estimated pose puts it.
      const lw::SLWImage& image = displays_[p].record->Map3DBmp;
      ASSERT_EQ(image.desc.Width, displays_[p].record->PrjBmp.desc.Width + 1);
      const cv::Mat d = lw::PlaneMat(&image, 0);
      double worst = 0, squares = 0;
      int valid = 0;
      for (int y = 0; y < d.rows - 1; ++y) {
        for (int x = 0; x < d.cols - 1; ++x) {
          const cv::Vec3f v = d.at<cv::Vec3f>(y, x);
          if (!(v[2] > 1.5f)) continue;
          ++valid;
          const double off = std::hypot(double(v[0]), double(v[1]));
          worst = std::max(worst, off);
          squares += off * off;
        }
      }
      const double rms = valid > 0 ? std::sqrt(squares / valid) : 0.0;
      std::printf("noise %.2f camera px, display %zu: eye %.2f mm from the rig's (of %.0f), view "
                  "%.4f deg off, displacement %.4f px RMS (%.4f max) over %d px\n",
                  c.noise, p, eyeOff, cv::norm(truth.position), angle, rms, worst, valid);
      EXPECT_LT(eyeOff, c.eyeShare * cv::norm(truth.position)) << p;
      EXPECT_LT(angle, c.degrees) << p;
      EXPECT_GT(valid, d.rows * d.cols / 2) << p;
      EXPECT_LT(rms, c.rms) << p;
      EXPECT_EQ(displays_[p].record->timeStamp, 1234u);
    }
  }
  // Without a survey folder no file is written.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(PosePassTest, SurveyFilesAreWrittenForEachDisplay) {
  request_.surveyFolder = folder_.string() + "/";
  int error = -1;
  ASSERT_EQ(RunPosePass(&frontend_, request_, Pass(), &error), 1);
  for (const char* file : {"PoseMatch [Rig display 0] with Camera [Virtual rig camera].txt",
                           "Displacement_[Rig display 0]_X.txt", "Displacement_[Rig display 1]_Y.txt",
                           "Pose_[Rig display 1].cal", "Intrinsic_[Rig display 0].cal"}) {
    EXPECT_TRUE(std::filesystem::exists(folder_ / file)) << file;
  }
  // No displacement files are named: no difference picture.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "DisplacementDiff_[Rig display 0].bmp"));
}

TEST_F(PosePassTest, ASurveyFolderThatCannotBeWrittenLeavesNothingAndThePassGoesOn) {
  // Below a plain file no file can be made, whoever runs the test.
  const std::filesystem::path blocked = folder_ / "file";
  std::ofstream(blocked) << "x";
  request_.surveyFolder = blocked.string() + "/";
  int error = -1;
  ASSERT_EQ(RunPosePass(&frontend_, request_, Pass(), &error), 1);
  const lw::SLWPoseRecord first = StoredPose(0), second = StoredPose(1);
  EXPECT_EQ(lw::SLWPoseRecord::IsValid(&first), 1);
  EXPECT_EQ(lw::SLWPoseRecord::IsValid(&second), 1);
  // Only the blocking file is there: no survey file and no temporary beside it.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::vector<std::string>{"file"}));
}

TEST_F(PosePassTest, TheDisplaysOwnDisplacementFilesReplaceTheEstimatedOnes) {
  // Display 0 names displacement tables of its own: a constant shift of 2 px right.
  lw::SLWImage own;
  const int32_t w = displays_[0].record->PrjBmp.desc.Width + 1;
  const int32_t h = displays_[0].record->PrjBmp.desc.Height + 1;
  testing::SetFloatImage(&own, w, h, 1);
  lw::PlaneMat(&own, 0).setTo(cv::Scalar(2.0, 0.0, 2.0));
  const std::string x = (folder_ / "own_X.txt").string(), y = (folder_ / "own_Y.txt").string();
  ASSERT_EQ(WriteDisplacementTables(&own, x, y), 1);
  lw::SLWExternParameter files{};
  std::snprintf(files.strDisplacementFileX, sizeof files.strDisplacementFileX, "%s", x.c_str());
  std::snprintf(files.strDisplacementFileY, sizeof files.strDisplacementFileY, "%s", y.c_str());
  int err = 0;
  ASSERT_EQ(frontend_.outputDevices.StoreExternParameter("Rig display 0", nullptr, &files, &err), 1);
  request_.surveyFolder = folder_.string() + "/";
  ASSERT_EQ(RunPosePass(&frontend_, request_, Pass(), &err), 1);
  const cv::Mat d = lw::PlaneMat(&displays_[0].record->Map3DBmp, 0);
  ASSERT_EQ(d.size(), cv::Size(w, h));
  EXPECT_NEAR(d.at<cv::Vec3f>(h / 2, w / 2)[0], 2.0f, 1e-4);
  EXPECT_NEAR(d.at<cv::Vec3f>(h / 2, w / 2)[1], 0.0f, 1e-4);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "DisplacementDiff_[Rig display 0].bmp"));
  // Display 1 keeps its estimated displacement.
  EXPECT_LT(std::fabs(lw::PlaneMat(&displays_[1].record->Map3DBmp, 0).at<cv::Vec3f>(h / 2, w / 2)[0]),
            0.5f);
}

TEST_F(PosePassTest, ADisplayWithTooFewPointsFailsThePassAndKeepsNoPose) {
  // Display 1's map holds three valid points only.
  cv::Mat map = lw::PlaneMat(&displays_[1].record->PrjBmp, 0);
  for (int y = 0; y < map.rows; ++y) {
    for (int x = 0; x < map.cols; ++x) {
      if (!(y == map.rows / 2 && x < 3)) map.at<cv::Vec3f>(y, x)[2] = 0.0f;
    }
  }
  int error = 0;
  EXPECT_EQ(RunPosePass(&frontend_, request_, Pass(), &error), -1);
  EXPECT_EQ(error, lw::kErrBadArgument);
  const lw::SLWPoseRecord first = StoredPose(0), none = StoredPose(1);
  EXPECT_EQ(lw::SLWPoseRecord::IsValid(&first), 1);  // the first display passed
  EXPECT_EQ(lw::SLWPoseRecord::IsValid(&none), 0);
}

TEST_F(PosePassTest, RefusalsAndTheCamerasPoseLookUp) {
  int error = 0;
  SLWPosePassRequest unposed = request_;
  unposed.camera = lw::SLWPoseRecord{};
  EXPECT_EQ(RunPosePass(&frontend_, unposed, Pass(), &error), -1);
  EXPECT_EQ(error, lw::kErrBadRequest);
  EXPECT_EQ(RunPosePass(nullptr, request_, Pass(), &error), -1);
  // A display without a stored record is passed over.
  std::vector<SLWPosePassDisplay> pass = Pass();
  pass[1].record = nullptr;
  EXPECT_EQ(RunPosePass(&frontend_, request_, pass, &error), 1);
  const lw::SLWPoseRecord skipped = StoredPose(1);
  EXPECT_EQ(lw::SLWPoseRecord::IsValid(&skipped), 0);
  // The camera's pose is found by its parameter-set name for its image size only.
  const auto& ci = rig_->model().camera.intrinsics;
  ASSERT_EQ(frontend_.SetDevicePose(request_.camera, 2, "RigCam", nullptr, &error, 1000), 1);
  lw::SLWDeviceInfo camera;
  lw::SLWPoseRecord found;
  EXPECT_EQ(CameraPoseForImage(&frontend_, "RigCam", camera, ci.width, ci.height, &found, 1000), 1);
  EXPECT_EQ(found.vEyePoint[2], request_.camera.vEyePoint[2]);
  EXPECT_EQ(CameraPoseForImage(&frontend_, "RigCam", camera, ci.width * 2, ci.height * 2, &found,
                               1000),
            0);
  EXPECT_EQ(found.bValid, 0);
  EXPECT_EQ(CameraPoseForImage(&frontend_, "", camera, ci.width, ci.height, &found, 1000), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
