// The projector intrinsic calibration on the virtual rig through the real display output, camera
// agent and GUI relay: the rig's second projector, turned away from the wall's normal, shows the
// step's boards on the wall (the plane z = 0), the camera whose pose was estimated from marker
// points of the wall sees them, and the lens the step computes from the capture and compute
// commands is held against the rig's projector lens and against the vision library's own
// calibration of the same pairs; with the projector moved between captures, as a user does,
// the boards of three poses fix the lens within 1%. The dialog's answers and the set-up faults
// end the step as their numbers say.
#include "core/steps/model/intrinsic_prj_calib_step.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "core/api/frontend_messages.h"
#include "core/formats/pose_estimation.h"
#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/runtime/records/option_records.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

constexpr int32_t kCameraEntry = 1;
constexpr int32_t kProjectorEntry = 2;
constexpr const char* kProjectorName = "Virtual projector 2";

// The small rig with its second projector thrown at the wall from the side and above (about 25
// degrees off the wall's normal), a wall large enough for its keystoned image from every pose
// the tests move it to, and a camera of 960 x 540 that sees all of it.
lwos::rig::RigModel TiltedProjectorRig() {
  lwos::rig::RigModel model = step_testing::SmallNoiseFreeRig();
  lwos::rig::ProjectorModel& p = model.projectors[1];
  p.pose.position = {2500, 1000, 2100};
  p.pose.target = {850, 0, 0};
  p.vignetting = 0.0;
  model.screen.width = 9000;
  model.screen.height = 5000;
  model.camera.intrinsics.width = 960;
  model.camera.intrinsics.height = 540;
  model.camera.intrinsics.fx = model.camera.intrinsics.fy = 780;
  model.camera.pose.position = {700, 100, 4300};
  model.camera.pose.target = {700, 0, 0};
  return model;
}

class IntrinsicPrjCalibRigTest : public step_testing::RigStepFixture<CLWDS_3DModelCalib> {
 protected:
  void SetUp() override {
    SetUpRig(TiltedProjectorRig());
    if (IsSkipped() || HasFatalFailure()) return;
    SetProjection(1.0f);
    ASSERT_TRUE(EstimateCameraPose(&cameraPose));
    StoreEntries(cameraPose);
  }
  void TearDown() override {
    RigStepFixture::TearDown();
    UnregisterAgentClass("CLWPA_IntrinsicPrjCalib");
  }

  void SetProjection(float level) {
    lw::SLWAutoBrightParam p;
    p.fFullPrjBrightness = level;
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &p), 1);
  }
  // The camera's pose from wall points (z = 0) where the rig's camera sees them, as the marker
  // measurement estimates it.
  bool EstimateCameraPose(lw::SLWPoseRecord* pose) const {
    const lwos::rig::RigGeometry& g = rig->geometry();
    std::vector<double> world, image;
    for (int j = -2; j <= 2; ++j) {
      for (int i = -3; i <= 3; ++i) {
        const cv::Vec3d point(700 + 600.0 * i, 400.0 * j, 0);
        cv::Point2d pixel;
        if (!g.SurfaceToCamera(point, &pixel)) continue;
        world.insert(world.end(), {point[0], point[1], point[2]});
        image.insert(image.end(), {pixel.x, pixel.y});
      }
    }
    const lwos::rig::Intrinsics& in = rig->model().camera.intrinsics;
    const lw::SLWIntrinsicParameter lens = step_testing::CameraLens(in);
    int32_t error = -1;
    return lw::EstimatePose(nullptr, &error, pose, world.data(), image.data(),
                            static_cast<int32_t>(image.size() / 2), nullptr, &lens, in.width,
                            in.height) == 1;
  }
  void StoreEntries(const lw::SLWPoseRecord& pose) {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    lw::SLW3DMeasureList* list = nullptr;
    ASSERT_EQ(sessionSet->ReadLocked(session, kChannel3DMeasureListAddress, &list), 1);
    ASSERT_NE(list, nullptr);
    int created = 0;
    lw::SLW3DMeasureRecord* camera =
        lw::Find3DMeasureRecord(kCameraEntry, list, &created, 0, "Virtual camera");
    lw::SLW3DMeasureRecord* projector =
        lw::Find3DMeasureRecord(kProjectorEntry, list, &created, 1, kProjectorName);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(projector, nullptr);
    std::memcpy(camera->pose, &pose, sizeof pose);
  }

  CLWAgent* Start(int32_t idGui) {
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      CLWPAP_IntrinsicPrjCalib p;
      p.idCameraSet = cameraSet->entityId;
      p.idDisplaySet = displaySet->entityId;
      p.idGuiSet = idGui;
      p.idSessionSet = sessionSet->entityId;
      p.idAuxSet1 = kCameraEntry;
      p.idAuxSet2 = kProjectorEntry;
      return session->CreateIntrinsicCalibAgent(&p, step, error);
    });
  }
  // The front end sends a command through member 0.
  void Command(int32_t word) {
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 47, nullptr, 0), 1);
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, sizeof word, &word), 1);
    ChangeMember(0, &block);
    block.Free();
  }
  // The step's status (channels 193 and 194 of its data set).
  struct StepStatus {
    int32_t state = -1;
    int32_t views = 0;
    lw::SLWIntrinsicParameter result{};
    double error = 0;
  };
  StepStatus ReadStatus() {
    StepStatus s;
    CLWDataSet* own = nullptr;
    if (runtime.dataSetRegistry.FindByName("PA_INTRINSICCALIB_3DC", &own, kWait, nullptr) != 1 ||
        own == nullptr) {
      return s;
    }
    SLWDataSetHold hold(own, false, session, kWait);
    lw::SLWIntrinsicPrjSetup setup;
    own->ReadLocked(session, kChannelIntrinsicState, &s.state);
    own->ReadLocked(session, kChannelIntrinsicSetup, &setup);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&setup);
    std::memcpy(&s.state, bytes, 4);
    std::memcpy(&s.views, bytes + 4, 4);
    std::memcpy(&s.result, bytes + 8 + 4 * 16, sizeof s.result);
    std::memcpy(&s.error, bytes + 120, sizeof s.error);
    return s;
  }
  // Waits, status update by status update, until check holds.
  template <typename Check>
  bool WaitForStatus(Check check) {
    const int64_t word = (CLWPA_IntrinsicPrjCalib::kInteraction << 16) | 1;
    size_t seen = frontendLog.Count(lw::WM_LW_INTERACTION_DATA, word);
    for (int i = 0; i < 200 && !check(ReadStatus()); ++i) {
      if (!frontendLog.WaitFor(lw::WM_LW_INTERACTION_DATA, ++seen, word, kRigStepWait)) break;
    }
    return check(ReadStatus());
  }
  bool OpenDialog() {
    return frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                               CLWPA_IntrinsicPrjCalib::kInteraction, kRigStepWait);
  }
  // An empty folder of that name in the system's temp folder, made the runtime's temp folder;
  // the test removes it.
  std::filesystem::path FreshTempFolder(const char* name) {
    const std::filesystem::path temp = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(temp);
    std::filesystem::create_directories(temp);
    std::snprintf(runtime.frontend.tempFolder, sizeof runtime.frontend.tempFolder, "%s/",
                  temp.c_str());
    return temp;
  }

  lw::SLWPoseRecord cameraPose{};
};

// Intrinsics of a vision-library calibration of the pairs: fx, fy, cx, cy.
std::array<double, 4> Calibrate(const std::vector<std::vector<cv::Point3f>>& objects,
                                const std::vector<std::vector<cv::Point2f>>& images) {
  cv::Mat K = cv::Mat::eye(3, 3, CV_64F), distortion = cv::Mat::zeros(5, 1, CV_64F);
  std::vector<cv::Mat> rotations, translations;
  cv::calibrateCamera(objects, images, cv::Size(480, 270), K, distortion, rotations, translations,
                      0);
  return {K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2), K.at<double>(1, 2)};
}

TEST_F(IntrinsicPrjCalibRigTest, LensOfTheBoardsAgainstTheRigsProjector) {
  const auto started = std::chrono::steady_clock::now();
  // Every view's picture goes to the temp folder while saving is permitted.
  const std::filesystem::path temp = FreshTempFolder("lw_intrinsic_prj_calib_rig_test");
  const lw::SLWDebugOptions debug = lw::GlobalDebugOptions;
  lw::GlobalDebugOptions.PermitSaving = 1;
  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(OpenDialog());
  // Compute before any view changes nothing.
  Command(CLWPA_IntrinsicPrjCalib::kCommandCompute);
  Command(CLWPA_IntrinsicPrjCalib::kCommandCapture);
  ASSERT_TRUE(WaitForStatus([](const StepStatus& s) { return s.state == 0 && s.views == 3; }))
      << "views " << ReadStatus().views;
  lw::GlobalDebugOptions = debug;
  size_t pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(temp)) {
    pictures += entry.path().filename().string().rfind("Chessboard_", 0) == 0 ? 1 : 0;
  }
  std::filesystem::remove_all(temp);
  EXPECT_EQ(pictures, 3u) << "one picture a view";
  Command(CLWPA_IntrinsicPrjCalib::kCommandCompute);
  ASSERT_TRUE(
      WaitForStatus([](const StepStatus& s) { return s.state == 0 && s.result.width > 0; }));
  const StepStatus status = ReadStatus();
  const auto* calib = static_cast<CLWPA_IntrinsicPrjCalib*>(step);

  // The same pairs through the vision library directly, and the projector pixels with the
  // screen points the rig's projector really lights there (the expected corners count pixels by
  // their centres, as the rig does).
  std::vector<std::vector<cv::Point3f>> objects, truthObjects;
  std::vector<std::vector<cv::Point2f>> images;
  double screenError = 0;
  size_t pairs = 0;
  for (const lw::SLWWarpGrid* v = calib->record.views.head; v != nullptr; v = v->next) {
    objects.emplace_back();
    truthObjects.emplace_back();
    images.emplace_back();
    for (int32_t i = 0; i < v->points.count; ++i) {
      const lw::SLWGridEntry& e = v->points.data[i];
      objects.back().emplace_back(e.Position.X, e.Position.Y, e.Position.Z);
      images.back().emplace_back(e.Texture.X, e.Texture.Y);
      cv::Vec3d lit;
      ASSERT_TRUE(rig->geometry().ProjectorPixelToSurface(
          kProjector, {e.Texture.X, e.Texture.Y}, &lit));
      truthObjects.back().emplace_back(lit[0], lit[1], lit[2]);
      screenError += std::pow(lit[0] - e.Position.X, 2) + std::pow(lit[1] - e.Position.Y, 2);
      ++pairs;
    }
  }
  const std::array<double, 4> direct = Calibrate(objects, images);
  const std::array<double, 4> exact = Calibrate(truthObjects, images);

  const lwos::rig::Intrinsics& truth = rig->model().projectors[kProjector].intrinsics;
  const lw::SLWIntrinsicParameter& r = status.result;
  std::printf(
      "[ figures  ] projector intrinsics from %d views (%zu pairs, screen points %.2f mm RMS from "
      "the rig's): fx %.2f fy %.2f cx %.2f cy %.2f (rig: %.2f %.2f %.2f %.2f; off %.2f%% %.2f%%), "
      "reprojection %.3f px; the vision library on the same pairs: fx %.2f fy %.2f; on the rig's "
      "screen points: fx %.2f fy %.2f cx %.2f cy %.2f; %.1f s\n",
      status.views, pairs, std::sqrt(screenError / static_cast<double>(pairs)), r.vFocalLength[0],
      r.vFocalLength[1], r.vPrincipalPoint[0], r.vPrincipalPoint[1], truth.fx, truth.fy, truth.cx(),
      truth.cy(), 100.0 * (r.vFocalLength[0] / truth.fx - 1.0),
      100.0 * (r.vFocalLength[1] / truth.fy - 1.0), status.error, direct[0], direct[1], exact[0],
      exact[1], exact[2], exact[3],
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  EXPECT_EQ(r.width, 480);
  EXPECT_EQ(r.height, 270);
  EXPECT_NEAR(r.vFocalLength[0], direct[0], 0.005 * direct[0]);
  EXPECT_NEAR(r.vFocalLength[1], direct[1], 0.005 * direct[1]);
  // The boards' pairs fix the lens: with the screen points the projector really lights, within
  // 1% of the rig's lens.
  EXPECT_NEAR(exact[0], truth.fx, 0.01 * truth.fx);
  EXPECT_NEAR(exact[1], truth.fy, 0.01 * truth.fy);
  // All boards lie on one plane seen from one projector pose, so the measured screen points'
  // millimetre errors move the focal lengths along the calibration's weakly fixed directions.
  EXPECT_NEAR(r.vFocalLength[0], truth.fx, 0.08 * truth.fx);
  EXPECT_NEAR(r.vFocalLength[1], truth.fy, 0.08 * truth.fy);
  EXPECT_LT(std::sqrt(screenError / static_cast<double>(pairs)), 5.0);

  // Stored for the projector's display at its resolution.
  lw::SLWIntrinsicParameter stored{};
  int err = -1;
  EXPECT_EQ(runtime.frontend.GetDisplayIntrinsics(&stored, 0, kProjectorName, 480, 270, nullptr,
                                                  &err, kWait),
            1)
      << err;
  EXPECT_FLOAT_EQ(stored.vFocalLength[0], r.vFocalLength[0]);

  // A second capture appends its views to the first ones.
  Command(CLWPA_IntrinsicPrjCalib::kCommandCapture);
  EXPECT_TRUE(WaitForStatus([](const StepStatus& s) { return s.state == 0 && s.views == 6; }))
      << "views " << ReadStatus().views;

  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
}

// The user moves the projector between captures, so that the boards of the later captures lie
// on the wall in other perspectives: views of one plane from three projector poses fix the lens
// that one pose leaves weakly fixed.
TEST_F(IntrinsicPrjCalibRigTest, CapturesFromThreeProjectorPosesFixTheLens) {
  const auto started = std::chrono::steady_clock::now();
  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(OpenDialog());
  // From the side and above (the rig's pose), from the other side and below, from straight
  // above: each about 25 to 40 degrees off the wall's normal.
  const std::array<lwos::rig::Pose, 2> moves = {
      lwos::rig::Pose{{-1000, -900, 2300}, {500, 200, 0}, {0, 1, 0}},
      lwos::rig::Pose{{700, 1800, 2600}, {700, -300, 0}, {0, 1, 0}}};
  for (int32_t capture = 0; capture < 3; ++capture) {
    if (capture > 0) {
      std::string fault;
      ASSERT_TRUE(rig->MoveProjector(kProjector, moves[static_cast<size_t>(capture - 1)], &fault))
          << fault;
    }
    Command(CLWPA_IntrinsicPrjCalib::kCommandCapture);
    const int32_t views = 3 * (capture + 1);
    ASSERT_TRUE(WaitForStatus([views](const StepStatus& s) {
      return s.state == 0 && s.views == views;
    })) << "capture "
        << capture << ": views " << ReadStatus().views;
  }
  Command(CLWPA_IntrinsicPrjCalib::kCommandCompute);
  ASSERT_TRUE(
      WaitForStatus([](const StepStatus& s) { return s.state == 0 && s.result.width > 0; }));
  const StepStatus status = ReadStatus();
  const auto* calib = static_cast<CLWPA_IntrinsicPrjCalib*>(step);
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<std::vector<cv::Point2f>> images;
  for (const lw::SLWWarpGrid* v = calib->record.views.head; v != nullptr; v = v->next) {
    objects.emplace_back();
    images.emplace_back();
    for (int32_t i = 0; i < v->points.count; ++i) {
      const lw::SLWGridEntry& e = v->points.data[i];
      objects.back().emplace_back(e.Position.X, e.Position.Y, e.Position.Z);
      images.back().emplace_back(e.Texture.X, e.Texture.Y);
    }
  }
  const std::array<double, 4> direct = Calibrate(objects, images);
  const lwos::rig::Intrinsics& truth = rig->model().projectors[kProjector].intrinsics;
  const lw::SLWIntrinsicParameter& r = status.result;
  std::printf(
      "[ figures  ] projector intrinsics from %d views of three projector poses: fx %.2f fy %.2f "
      "cx %.2f cy %.2f (rig: %.2f %.2f %.2f %.2f; off %.2f%% %.2f%% %.2f%% %.2f%%), reprojection "
      "%.3f px; the vision library on the same pairs: fx %.2f fy %.2f cx %.2f cy %.2f; %.1f s\n",
      status.views, r.vFocalLength[0], r.vFocalLength[1], r.vPrincipalPoint[0],
      r.vPrincipalPoint[1], truth.fx, truth.fy, truth.cx(), truth.cy(),
      100.0 * (r.vFocalLength[0] / truth.fx - 1.0), 100.0 * (r.vFocalLength[1] / truth.fy - 1.0),
      100.0 * (r.vPrincipalPoint[0] / truth.cx() - 1.0),
      100.0 * (r.vPrincipalPoint[1] / truth.cy() - 1.0), status.error, direct[0], direct[1],
      direct[2], direct[3],
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  EXPECT_EQ(status.views, 9);
  EXPECT_NEAR(r.vFocalLength[0], truth.fx, 0.01 * truth.fx);
  EXPECT_NEAR(r.vFocalLength[1], truth.fy, 0.01 * truth.fy);
  EXPECT_NEAR(r.vPrincipalPoint[0], truth.cx(), 0.01 * truth.cx());
  EXPECT_NEAR(r.vPrincipalPoint[1], truth.cy(), 0.01 * truth.cy());
  EXPECT_NEAR(r.vFocalLength[0], direct[0], 0.005 * direct[0]);
  EXPECT_NEAR(r.vFocalLength[1], direct[1], 0.005 * direct[1]);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
}

TEST_F(IntrinsicPrjCalibRigTest, BoardsTheCameraCannotFindAreSkipped) {
  // Boards of grey level 2 on black: the camera sees no board.
  SetProjection(2.5f / 255.0f);
  const std::filesystem::path temp = FreshTempFolder("lw_intrinsic_prj_calib_rig_test_dark");
  const lw::SLWDebugOptions debug = lw::GlobalDebugOptions;
  lw::GlobalDebugOptions.PermitSaving = 1;
  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(OpenDialog());
  Command(CLWPA_IntrinsicPrjCalib::kCommandCapture);
  // The three boards were shown once the captures are back to waiting.
  ASSERT_TRUE(WaitForStatus([this, &temp](const StepStatus& s) {
    return s.state == 0 && rig->PresentCount(kProjector) > 3 &&
           std::distance(std::filesystem::directory_iterator(temp),
                         std::filesystem::directory_iterator()) == 3;
  }));
  lw::GlobalDebugOptions = debug;
  std::filesystem::remove_all(temp);
  EXPECT_EQ(ReadStatus().views, 0);
  // Compute without a view is ignored: the step still waits for the user.
  Command(CLWPA_IntrinsicPrjCalib::kCommandCompute);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
  lw::SLWIntrinsicParameter stored{};
  int err = -1;
  EXPECT_NE(runtime.frontend.GetDisplayIntrinsics(&stored, 0, kProjectorName, 480, 270, nullptr,
                                                  &err, kWait),
            1)
      << "nothing stored";
}

// An output that presents late, as a busy one, or a new one at its first pictures, does: after
// each present its thread is held for three of the camera's pacing intervals, so that a board
// shown meanwhile goes out only then while the camera goes on taking frames of the board before
// (of another size: its corners are not found) or of black. Every board is still captured from
// frames that show it, and its corners lie where the rig's projector lights them.
class IntrinsicPrjCalibLateOutputRigTest : public IntrinsicPrjCalibRigTest {
 protected:
  static constexpr uint32_t kLateMs = 1500;
  void TearDown() override {
    if (output != nullptr) output->presentHook = nullptr;
    IntrinsicPrjCalibRigTest::TearDown();
  }
  // Polls the step's status until check holds; false once the bound (only reached when
  // broken) passed.
  template <typename Check>
  bool PollStatus(Check check) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRigStepWait);
    while (!check(ReadStatus())) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

TEST_F(IntrinsicPrjCalibLateOutputRigTest, BoardsTheOutputPresentsLateAreTakenFromFramesOfThem) {
  output->presentHook = [](CLWIA_DxDisplay*) { lwos::Sleep(kLateMs); };
  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(OpenDialog());
  Command(CLWPA_IntrinsicPrjCalib::kCommandCapture);
  // The status read as it stands (the relay's notices of it are not taken here, so it posts no
  // more of them): the captures begin, each board takes seconds, then they end.
  ASSERT_TRUE(PollStatus([](const StepStatus& s) { return s.state == 1; }));
  ASSERT_TRUE(PollStatus([](const StepStatus& s) { return s.state == 0; }));
  const auto* calib = static_cast<CLWPA_IntrinsicPrjCalib*>(step);
  double squares = 0;
  size_t pairs = 0;
  for (const lw::SLWWarpGrid* v = calib->record.views.head; v != nullptr; v = v->next) {
    for (int32_t i = 0; i < v->points.count; ++i) {
      const lw::SLWGridEntry& e = v->points.data[i];
      cv::Vec3d lit;
      ASSERT_TRUE(rig->geometry().ProjectorPixelToSurface(
          kProjector, {e.Texture.X, e.Texture.Y}, &lit));
      squares += std::pow(lit[0] - e.Position.X, 2) + std::pow(lit[1] - e.Position.Y, 2);
      ++pairs;
    }
  }
  const double rms = pairs > 0 ? std::sqrt(squares / static_cast<double>(pairs)) : 0;
  std::printf(
      "[ figures  ] projector intrinsics, the output presenting late: %d views, %zu pairs, "
      "screen points %.2f mm RMS from the rig's\n",
      ReadStatus().views, pairs, rms);
  EXPECT_EQ(ReadStatus().views, 3);
  EXPECT_LT(rms, 5.0);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
}

struct FaultCase {
  const char* name;
  int32_t answer;  // 0: none, the set-up fails
  float level;
  bool entries;
  int32_t error;
};

class IntrinsicPrjCalibFaultTest : public IntrinsicPrjCalibRigTest,
                                   public ::testing::WithParamInterface<FaultCase> {};

TEST_P(IntrinsicPrjCalibFaultTest, EndsWithItsError) {
  const FaultCase& c = GetParam();
  SetProjection(c.level);
  if (!c.entries) {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannel3DMeasureList, nullptr), 1);
  }
  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  if (c.answer != 0) {
    ASSERT_TRUE(OpenDialog());
    FrontendWrites(c.answer);
  }
  EXPECT_EQ(WaitForRigStepEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, c.error);
  EXPECT_EQ(frontendLog.Count(lw::WM_LW_INTERACTION_BEGIN), c.answer != 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntrinsicPrjCalibFaultTest,
                         ::testing::Values(FaultCase{"Back", LW_NOTIFY_BACK, 1.0f, true, 86},
                                           FaultCase{"OtherAnswer", 5, 1.0f, true, 113},
                                           FaultCase{"BrightnessZero", 0, 0.0f, true, 48},
                                           FaultCase{"NoEntries", 0, 1.0f, false, 75}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace LWRunTimeEnvironement
