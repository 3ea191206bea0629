// The 3D-model measurement step on the virtual rig with a box-corner screen: the step runs
// through the real step frame with the real display output as its camera view. The user's input
// reaches the step through the output's input data set: a click selects the first handle, and
// for each marker a Shift+click puts its handle where the rig's camera sees the marker, the
// arrow keys bring it to the quarter pixel, Tab goes on to the next. The handles as the output's
// overlay shows them give the camera's pose, held against the rig's camera (eye within 5 mm,
// view direction and image axes within 0.2 degree).
#include "core/steps/model_measure_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/dx_content.h"
#include "core/output/display_data_sets.h"
#include "core/output/uci_data_set.h"
#include "core/steps/model_measure.h"
#include "core/steps/model_rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

constexpr int32_t kEntry = 3;
constexpr char kCameraName[] = "Virtual camera";
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

lwos::rig::RigModel CameraOnTheBoxCorner() {
  lwos::rig::RigModel model = step_testing::BoxCornerRig();
  model.camera.pose.position = {-900, 350, 4300};
  model.camera.pose.target = {200, 0, 600};
  return model;
}

class ModelMeasureRigTest : public step_testing::RigStepFixture<CLWDS_3DModelCalib> {
 protected:
  void SetUp() override {
    SetUpRig(CameraOnTheBoxCorner());
    if (IsSkipped() || HasFatalFailure()) return;
    markers = {{-1800, -900, 0}, {-600, -900, 0},   {600, -900, 0},   {-1800, 900, 0},
               {-600, 900, 0},   {600, 900, 0},     {1200, -800, 700}, {1200, 800, 700},
               {1200, -800, 1600}, {1200, 800, 1600}};
    for (size_t i = 0; i < markers.size(); ++i) {
      lw::SLWMarkerDef m;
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
    const lw::SLWModeSize setup{0, 1, static_cast<int32_t>(markers.size())};
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelModeSize, &setup), 1);
    lw::SLW3DMeasureList* list = nullptr;
    ASSERT_EQ(sessionSet->ReadLocked(session, kChannel3DMeasureListAddress, &list), 1);
    int created = 0;
    lw::SLW3DMeasureRecord* entry = lw::Find3DMeasureRecord(kEntry, list, &created, 0, "Cam");
    ASSERT_NE(entry, nullptr);
    std::snprintf(entry->device.extParamSetName, sizeof entry->device.extParamSetName, "%s",
                  kCameraName);
  }
  void TearDown() override {
    RigStepFixture::TearDown();
    runtime.frontend.markers.Release();
    UnregisterAgentClass("CLWPA_3DModelMeasure");
  }

  CLWAgent* Start() {
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      CLWPAP_3DModelMeasure p;
      p.idCameraSet = cameraSet->entityId;
      p.idDisplaySet = displaySet->entityId;
      p.idGuiSet = -1;  // the handles alone
      p.idSessionSet = sessionSet->entityId;
      p.idAuxSet = kEntry;
      return session->CreateModelMeasureAgent(&p, step, error);
    });
  }

  // One input event as the output writes it; returns once the step has read it.
  void Input(int32_t x, int32_t y, int32_t action, int32_t modifiers = 0, int32_t key = 0) {
    auto* uci = static_cast<CLWDS_UCI*>(output->pUciLink->pDataSet);
    lw::SLWInputEvent event{};
    event.position = (y << 16) | (x & 0xFFFF);
    event.action = action;
    event.modifiers = modifiers;
    event.keyCode = key;
    event.repeatCount = key != 0 ? 1 : 0;
    ASSERT_EQ(uci->Lock(true, output, kWait), 1);
    EXPECT_EQ(uci->WriteLocked(output, kChannelInputEvent, &event), 1);
    CLWDataSet::UnlockAndNotify(output, uci, nullptr, true);
    ASSERT_TRUE(WaitUntil([uci] { return (uci->fStatus.load() & kUciEventNew) == 0; }));
  }

  // Waits for a condition the step's work makes true; the bound is only reached when broken.
  template <typename Check>
  static bool WaitUntil(Check check) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!check()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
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
  const auto x0 = static_cast<int32_t>(std::lround(0.1 * view.width));
  const auto y0 = static_cast<int32_t>(std::lround(0.1 * view.height));
  Input(x0, y0, lw::kInputLeftDown);
  Input(x0, y0, lw::kInputLeftUp);
  for (size_t i = 0; i < markers.size(); ++i) {
    cv::Point2d pixel;
    ASSERT_TRUE(rig->geometry().SurfaceToCamera(markers[i], &pixel)) << i;
    // The view counts pixels by their corners, the rig by their centres.
    const double u = pixel.x + 0.5, v = pixel.y + 0.5;
    const auto px = static_cast<int32_t>(std::lround(u));
    const auto py = static_cast<int32_t>(std::lround(v));
    Input(px, py, lw::kInputLeftDown, lw::kInputShift);
    Input(px, py, lw::kInputLeftUp);
    const auto qx = static_cast<int32_t>(std::lround((u - px) * 4));
    const auto qy = static_cast<int32_t>(std::lround((v - py) * 4));
    for (int32_t k = 0; k < std::abs(qx); ++k) Input(0, 0, 0, 0, qx > 0 ? kKeyRight : kKeyLeft);
    for (int32_t k = 0; k < std::abs(qy); ++k) Input(0, 0, 0, 0, qy > 0 ? kKeyDown : kKeyUp);
    Input(0, 0, 0, 0, kKeyTab);
  }
  // The handles as the output shows them: its overlay's grid, once the last one is in place.
  lw::SLWWarpGrid shown;
  cv::Point2d last;
  ASSERT_TRUE(rig->geometry().SurfaceToCamera(markers.back(), &last));
  ASSERT_TRUE(WaitUntil([&] {
    SLWDataSetHold hold(displaySet, false, session, kWait);
    SLWDxContent* layer = nullptr;
    if (displaySet->ReadLocked(session, kChannelCalibStateBEdit, &layer) != 1 || layer == nullptr ||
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

}  // namespace
}  // namespace LWRunTimeEnvironement
