// The 3D-model measurement step on the virtual rig with a box-corner screen: the step runs
// through the real step frame with the real display output as its camera view. The user's input
// reaches the step through the output's input data set: a click selects the first handle, and
// for each marker a Shift+click puts its handle where the rig's camera sees the marker, the
// arrow keys bring it to the quarter pixel, Tab goes on to the next. The handles as the output's
// overlay shows them give the camera's pose, held against the rig's camera (eye within 5 mm,
// view direction and image axes within 0.2 degree).
#include "core/steps/model/model_measure_step.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/imaging/records/dx_content.h"
#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/uci_data_set.h"
#include "core/steps/model/model_measure.h"
#include "core/steps/model/model_rig_test_support.h"
#include "platform/os/wait_until_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

constexpr int32_t kEntry = 3;
constexpr char kCameraName[] = "Virtual camera";

class ModelMeasureRigTest : public step_testing::RigStepFixture<CLWDS_3DModelCalib> {
 protected:
  void SetUp() override {
    SetUpRig(step_testing::CameraOnTheBoxCorner());
    if (IsSkipped() || HasFatalFailure()) return;
    markers = step_testing::BoxCornerMarkers();
    for (size_t i = 0; i < markers.size(); ++i) {
      lw::SLW3DMarker m;
      m.id = static_cast<int32_t>(i + 1);
      m.x = static_cast<float>(markers[i][0]);
      m.y = static_cast<float>(markers[i][1]);
      m.z = static_cast<float>(markers[i][2]);
      ASSERT_EQ(runtime.frontend.markers.markers.PushBack(m), 1);
    }
    const lwos::rig::Intrinsics& in = rig->model().camera.intrinsics;
    const lw::SLWIntrinsicParameter lens = step_testing::CameraLens(in);
    ASSERT_EQ(runtime.frontend.SetDeviceIntrinsics(lens, kCameraName, 2, nullptr, kWait), 1);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    const lw::SLW3DCalibSetup setup{0, 1, static_cast<int32_t>(markers.size())};
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelModeSize, &setup), 1);
    lw::SLW3DMeasureRecord* entry = CameraEntry();
    ASSERT_NE(entry, nullptr);
    std::snprintf(entry->device.extParamSetName, sizeof entry->device.extParamSetName, "%s",
                  kCameraName);
  }
  // The camera's entry in the session's 3D-measure list, read under the caller's hold.
  lw::SLW3DMeasureRecord* CameraEntry() {
    lw::SLW3DMeasureList* list = nullptr;
    if (sessionSet->ReadLocked(session, kChannel3DMeasureListAddress, &list) != 1) {
      ADD_FAILURE() << "the session gives no 3D-measure list";
      return nullptr;
    }
    int created = 0;
    return lw::Find3DMeasureRecord(kEntry, list, &created, 0, "Cam");
  }
  // The pose the entry stores.
  static lw::SLWPoseRecord StoredPose(const lw::SLW3DMeasureRecord& entry) {
    lw::SLWPoseRecord stored{};
    std::memcpy(&stored, entry.pose, sizeof stored);
    return stored;
  }
  void TearDown() override {
    RigStepFixture::TearDown();
    runtime.frontend.markers.Release();
    UnregisterAgentClass("CLWPA_3DModelMeasure");
  }

  // The step; without a GUI id the handles alone.
  CLWAgent* Start(int32_t idGui = -1) {
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      CLWPAP_3DModelMeasure p;
      p.idCameraSet = cameraSet->entityId;
      p.idDisplaySet = displaySet->entityId;
      p.idGuiSet = idGui;
      p.idSessionSet = sessionSet->entityId;
      p.idAuxSet = kEntry;
      return session->CreateModelMeasureAgent(&p, step, error);
    });
  }

  // One input event as the output writes it; returns once the step has read it.
  void Input(int32_t x, int32_t y, int32_t action, int32_t modifiers = 0, int32_t key = 0) {
    step_testing::ViewInput(output, x, y, action, modifiers, key);
  }

  // Waits for a condition the step's work makes true; the bound is only reached when broken.
  template <typename Check>
  static bool WaitUntil(Check check) {
    return lwos::testing_support::WaitUntil(check, std::chrono::seconds(60));
  }

  // The own data set's entry: its marker count and whether its pose is valid.
  bool OwnEntry(int32_t* points, bool* posed) {
    CLWDataSet* own = nullptr;
    if (runtime.dataSetRegistry.FindByName("PA_GEOMETRICS_3DC", &own, kWait, nullptr) != 1)
      return false;
    SLWDataSetHold hold(own, false, session, kWait);
    lw::SLW3DMeasureRecord* entry = nullptr;
    own->ReadLocked(session, kChannel3DMeasureRecordAddress, &entry);
    if (entry == nullptr) return false;
    lw::SLWPoseRecord pose{};
    std::memcpy(&pose, entry->pose, sizeof pose);
    *points = entry->grid.points.count;
    *posed = IsStorablePose(pose);
    return true;
  }

  void PlaceHandlesOnTheMarkers() {
    const lwos::rig::Intrinsics& view = rig->model().projectors[kProjector].intrinsics;
    step_testing::PlaceHandlesOnTheMarkers(
        rig->geometry(), markers, view.width, view.height,
        [&](int32_t x, int32_t y, int32_t action, int32_t modifiers, int32_t key) {
          Input(x, y, action, modifiers, key);
        });
  }

  // The front end reads member index of the open interaction.
  bool FrontendReads(int32_t index, lw::SLWUMA_GUICtrlData* block) {
    block->Free();
    CLWDS_GUIData* gui = relay->pGuiData;
    SLWDataSetHold hold(gui, false, frontend.get(), kWait);
    SLWGuiMemberAccess access{index, block, kOriginFrontend};
    return gui->ReadChannel(kChannelGuiMember, &access, frontend.get()) == 1;
  }
  static int32_t InitWord(const lw::SLWUMA_GUICtrlData& block, int index) {
    int32_t value = 0;
    if (block.initBuffer != nullptr && (index + 1) * 4 <= static_cast<int>(block.initSize))
      std::memcpy(&value, block.initBuffer + 4 * index, 4);
    return value;
  }
  // The dialog's command as the front end sends it: the first word of member 0's init block.
  void Command(int32_t word) {
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 41, &word, sizeof word), 1);
    ChangeMember(0, &block);
    block.Free();
  }
  // Whether the output's overlay shows the last handle on its marker.
  bool LastHandleShown() {
    return step_testing::LastHandleShown(rig->geometry(), rig->model().camera.intrinsics, markers,
                                         displaySet, session);
  }

  std::vector<cv::Vec3d> markers;
};

TEST_F(ModelMeasureRigTest, HandlesPlacedByTheUserGiveTheRigsCameraPose) {
  const auto started = std::chrono::steady_clock::now();
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  int32_t points = 0;
  bool posed = false;
  // The markers laid out in the entry the front end sees.
  ASSERT_TRUE(WaitUntil([&] { return OwnEntry(&points, &posed) && points == 10; }));
  const lwos::rig::Intrinsics& in = rig->model().camera.intrinsics;
  const lwos::rig::Intrinsics& view = rig->model().projectors[kProjector].intrinsics;
  ASSERT_EQ(view.width, in.width) << "the view shows the camera image pixel for pixel";
  // The first handle of the layout (-0.4, 0.4) is selected by a click.
  PlaceHandlesOnTheMarkers();
  if (HasFatalFailure()) return;
  // The handles as the output shows them: its overlay's grid, once the last one is in place.
  lw::SLWWarpGrid shown;
  cv::Point2d last;
  ASSERT_TRUE(rig->geometry().SurfaceToCamera(markers.back(), &last));
  ASSERT_TRUE(WaitUntil([&] {
    SLWDataSetHold hold(displaySet, false, session, kWait);
    SLWDxContent* layer = nullptr;
    if (displaySet->ReadLocked(session, kChannelCalibStateBAddress, &layer) != 1 || layer == nullptr ||
        layer->grid.points.count != 10 || !shown.CopyFrom(layer->grid)) {
      return false;
    }
    const lw::SLWVCPoint& p = shown.points.data[9];
    return std::fabs((p.Position.X + 0.5) * in.width - (last.x + 0.5)) < 0.2 &&
           std::fabs((0.5 - p.Position.Y) * in.height - (last.y + 0.5)) < 0.2;
  }));
  double worstPixel = 0;
  for (size_t i = 0; i < markers.size(); ++i) {
    cv::Point2d pixel;
    rig->geometry().SurfaceToCamera(markers[i], &pixel);
    const lw::SLWVCPoint& p = shown.points.data[i];
    worstPixel = std::max({worstPixel, std::fabs((p.Position.X + 0.5) * in.width - (pixel.x + 0.5)),
                           std::fabs((0.5 - p.Position.Y) * in.height - (pixel.y + 0.5))});
  }
  const lw::SLWIntrinsicParameter lens = step_testing::CameraLens(in);
  lw::SLWPoseRecord pose{};
  int error = 0;
  ASSERT_EQ(ComputeMarkerPose(shown, in.width, in.height, &lens, nullptr, &pose, &error), 1)
      << error;
  const lwos::rig::RigGeometry& g = rig->geometry();
  const step_testing::CameraPoseErrors errors = step_testing::CameraPoseAgainstRig(pose, g);
  std::printf(
      "[ figures  ] 3D-model measurement step, %zu handles placed through the output's input: "
      "camera eye %.2f mm from the rig's, view %.4f deg, image x %.4f deg, image y %.4f deg; "
      "handles %.3f px max from the markers; %.2f s\n",
      markers.size(), errors.eye, errors.view, errors.x, errors.y, worstPixel,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  step_testing::ExpectNearTheRigsCamera(errors);
}

// The measurement dialog as the front end sees it through the real relay: the entry's pose
// member stays empty until the user asks for the pose, then holds the rig's camera pose; a
// snapshot asked for is saved with the next camera frame, the markers drawn on it; choosing
// another lens changes the camera the dialog names; Next stores the pose in the session's entry.
TEST_F(ModelMeasureRigTest, TheDialogComputesThePoseTakesASnapshotAndStoresOnNext) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("model_measure_dialog_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  int err = 0;
  ASSERT_EQ(runtime.frontend.SetDataFolder((folder.string() + "/").c_str(), &err, kWait), 1);
  const lwos::rig::Intrinsics& in = rig->model().camera.intrinsics;
  lw::SLWIntrinsicParameter other = step_testing::CameraLens(in);
  other.vFocalLength[0] = other.vFocalLength[1] = 300;
  ASSERT_EQ(runtime.frontend.SetDeviceIntrinsics(other, "Other lens", 2, nullptr, kWait), 1);

  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_3DModelMeasure::kInteraction, kRigStepWait));
  lw::SLWUMA_GUICtrlData shown;
  ASSERT_TRUE(FrontendReads(1, &shown));
  ASSERT_EQ(shown.type, 42);
  EXPECT_EQ(InitWord(shown, 0), 0) << "no pose before the user asks";
  lw::SLWUMA_GUICtrlData lenses;
  ASSERT_TRUE(FrontendReads(2, &lenses));
  EXPECT_STREQ(reinterpret_cast<const char*>(lenses.initBuffer + 216), kCameraName);
  EXPECT_EQ(InitWord(lenses, 296 / 4), 2) << "both lenses of the camera's size are offered";
  lenses.Free();

  // The view shows the camera's frames.
  ASSERT_TRUE(WaitUntil([&] {
    SLWDataSetHold hold(displaySet, false, session, kWait);
    SLWDxContent* content = nullptr;
    return displaySet->ReadLocked(session, kChannelCalibStateAAddress, &content) == 1 &&
           content != nullptr && content->image.desc.Width == in.width &&
           content->image.desc.Height == in.height && content->tSource != 0;
  }));
  PlaceHandlesOnTheMarkers();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitUntil([&] { return LastHandleShown(); }));
  Command(CLWPA_3DModelMeasure::kCommandPose);
  ASSERT_TRUE(WaitUntil([&] { return FrontendReads(1, &shown) && InitWord(shown, 0) == 1; }));
  lw::SLWUMA_PerspViewProjectPoseParam block;
  std::memcpy(&block, shown.initBuffer, sizeof block);
  shown.Free();
  lw::SLWPoseRecord pose{};
  ASSERT_EQ(lw::ImportPerspViewPose(&pose, &block), 1);
  const step_testing::CameraPoseErrors errors =
      step_testing::CameraPoseAgainstRig(pose, rig->geometry());
  std::printf(
      "[ figures  ] 3D-model measurement dialog: the pose member holds a camera eye %.2f mm from "
      "the rig's, view %.4f deg, image x %.4f deg, image y %.4f deg\n",
      errors.eye, errors.view, errors.x, errors.y);
  step_testing::ExpectNearTheRigsCamera(errors);
  EXPECT_TRUE(std::filesystem::exists(folder / "PoseMatch [Cam].txt"));
  // The entry's marker grid, written for the calibration's later runs, reads back whole.
  {
    std::filesystem::path dat;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().extension() == ".dat") dat = e.path();
    ASSERT_FALSE(dat.empty()) << "no marker grid file";
    lw::SLW3DMeasureRecord back;
    ASSERT_EQ(lw::SLW3DMeasureRecord::ReadGridFile(&back, dat.string().c_str()), 1);
    EXPECT_EQ(back.grid.points.count, static_cast<int32_t>(markers.size()));
  }

  // The snapshot, saved with the next frame: red cross arms beside every marker's handle.
  Command(CLWPA_3DModelMeasure::kCommandSnapshot);
  std::filesystem::path picture;
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("View_[Cam]_", 0) == 0 && e.path().extension() == ".bmp") picture = e.path();
    }
    return !picture.empty();
  }));
  const cv::Mat saved = cv::imread(picture.string());
  ASSERT_EQ(saved.cols, in.width);
  ASSERT_EQ(saved.rows, in.height);
  // Each marker's vertical arm, red through the handle's centre (a label may cross a part; the
  // handle lies within a quarter pixel of the marker, so the arm may be one column off).
  int crosses = 0;
  for (const cv::Vec3d& m : markers) {
    cv::Point2d pixel;
    rig->geometry().SurfaceToCamera(m, &pixel);
    const int px = static_cast<int>(std::lround(pixel.x + 0.5));
    const int py = static_cast<int>(std::lround(pixel.y + 0.5));
    int best = 0;
    for (int x = std::max(0, px - 1); x <= std::min(saved.cols - 1, px + 1); ++x) {
      int red = 0;
      for (int y = std::max(0, py - 15); y <= std::min(saved.rows - 1, py + 16); ++y) {
        const cv::Vec3b arm = saved.at<cv::Vec3b>(y, x);
        red += arm[2] > 200 && arm[1] < 60 && arm[0] < 60;
      }
      best = std::max(best, red);
    }
    crosses += best >= 16;
  }
  EXPECT_EQ(crosses, static_cast<int>(markers.size()));

  // Another lens chosen: the dialog names it.
  lw::SLWCameraCtrlParam choice;
  choice.code = 21;
  std::snprintf(choice.setName, sizeof choice.setName, "Other lens");
  lw::SLWImgMediaCtrl record;
  std::snprintf(record.header.currentSetName, sizeof record.header.currentSetName, "Other lens");
  lw::SLWUMA_GUICtrlData command;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&command, 12, nullptr, 0), 1);
  ASSERT_EQ(lw::PackCameraCtrlCommand(&command, &choice, &record), 1);
  ChangeMember(3, &command);
  command.Free();
  ASSERT_TRUE(WaitUntil([&] {
    return FrontendReads(2, &lenses) &&
           std::strcmp(reinterpret_cast<const char*>(lenses.initBuffer + 216), "Other lens") == 0;
  }));
  lenses.Free();

  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
  SLWDataSetHold hold(sessionSet, false, session, kWait);
  const lw::SLW3DMeasureRecord* entry = CameraEntry();
  ASSERT_NE(entry, nullptr);
  const lw::SLWPoseRecord stored = StoredPose(*entry);
  EXPECT_TRUE(IsStorablePose(stored));
  EXPECT_EQ(stored.vEyePoint[0], pose.vEyePoint[0]);
  EXPECT_STREQ(entry->device.extParamSetName, "Other lens");
  EXPECT_EQ(entry->grid.points.count, 10);
  hold.Unlock(false);
  std::filesystem::remove_all(folder);
}

// The still image (mode word 1): the dialog shows the session's message and the camera; once
// the camera's frames of one sample are combined the step stores the default pose of the image
// size with the markers laid out from the first one, and ends by itself.
TEST_F(ModelMeasureRigTest, TheStillImageStoresTheDefaultPoseOfTheImage) {
  {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    const lw::SLW3DCalibSetup setup{1, 5, static_cast<int32_t>(markers.size())};
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelModeSize, &setup), 1);
  }
  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 10, kRigStepWait));
  lw::SLWUMA_GUICtrlData message;
  ASSERT_TRUE(FrontendReads(0, &message));
  EXPECT_EQ(InitWord(message, 0), 4);
  EXPECT_EQ(InitWord(message, 1), 3);
  message.Free();
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE);
  SLWDataSetHold hold(sessionSet, false, session, kWait);
  const lw::SLW3DMeasureRecord* entry = CameraEntry();
  ASSERT_NE(entry, nullptr);
  const lw::SLWPoseRecord stored = StoredPose(*entry);
  const lwos::rig::Intrinsics& in = rig->model().camera.intrinsics;
  EXPECT_TRUE(IsStorablePose(stored));
  EXPECT_EQ(stored.width, in.width);
  EXPECT_EQ(stored.height, in.height);
  EXPECT_EQ(stored.vEyePoint[2], -100);
  ASSERT_EQ(entry->grid.points.count, static_cast<int32_t>(markers.size()));
  EXPECT_EQ(entry->grid.points.data[0].fPos, 1) << "the still image lays out from the first marker";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
