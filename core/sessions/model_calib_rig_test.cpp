// The 3D-model calibration session on the virtual rig: a run of the core's markers on the rig's
// box-corner screen, the real camera agent on the rig's camera, the real display output as the
// camera's view and the real marker measurement. The user's part comes from the test as the
// front end and the output's window would bring it: the device selection's choice (a stand-in
// selection that leaves the choice in the session's lists), a click and for each marker a
// Shift+click, arrow keys and Tab in the view, the pose asked for in the measurement's dialog,
// then Next. The camera pose the session stores in the core's device store is held against the
// rig's camera, and read back from the devices file it wrote. Needs an X server (the output's
// window).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/api/requests/gui_service.h"
#include "core/api/startup/frontend_object.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/input/dsh_camera_agent.h"
#include "core/output/content_board_data_set.h"
#include "core/output/output_data_set_classes.h"
#include "core/sessions/calib_session_test_support.h"
#include "core/sessions/model_calib_session.h"
#include "core/steps/model_measure_step.h"
#include "core/steps/model_rig_test_support.h"
#include "platform/gfx/x11_window.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_camera.h"
#include "platform/rig/rig_test_support.h"

#include <X11/Xlib.h>

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

constexpr char kLensName[] = "Rig camera lens";
constexpr char kCameraName[] = "Rig camera";

// The rig's camera on the box corner, its image of the size of the session's view (640 x 480),
// so that the view shows it pixel for pixel.
lwos::rig::RigModel CameraOnTheBoxCorner() {
  lwos::rig::RigModel model = step_testing::CameraOnTheBoxCorner();
  model.camera.intrinsics.width = 640;
  model.camera.intrinsics.height = 480;
  model.camera.intrinsics.fx = model.camera.intrinsics.fy = 570;
  return model;
}

const std::vector<cv::Vec3d> kMarkers = step_testing::BoxCornerMarkers();

// The device selection as the user answers it: the first display and the first camera, a run of
// every marker from the first.
class ChosenDevices : public CLWStepAgent {
 public:
  ChosenDevices() : CLWStepAgent(30) {}
  static CLWAgent* Make() { return new ChosenDevices; }
  int OnCreate(CLWParam*) override {
    BeginCycles();
    return 1;
  }
  static CLWDataSet* sessionSet;

 protected:
  int OnCycle(int*) override {
    SLWDataSetHold hold(sessionSet, true, this, kWait);
    lw::SLWSessionDeviceArray* displays = nullptr;
    lw::SLWSessionOutputArray* cameras = nullptr;
    sessionSet->ReadLocked(this, kChannelDeviceEntriesAddress, &displays);
    sessionSet->ReadLocked(this, kChannelOutputEntriesAddress, &cameras);
    if (displays == nullptr || cameras == nullptr || displays->count < 1 || cameras->count < 1)
      return -1;
    (*displays)[0].iWord1 = 1;
    (*cameras)[0].iWords[session_devices::kCameraSelected] = 1;
    const lw::SLWModeSize run{CLWSA_3DModelCalib::kModeMarkerRun, 1,
                              static_cast<int32_t>(kMarkers.size())};
    sessionSet->WriteLocked(this, kChannelModeSize, &run);
    return 0;
  }
};
CLWDataSet* ChosenDevices::sessionSet = nullptr;

class ModelCalibRigTest : public CalibSessionTest {
 protected:
  void SetUp() override {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) GTEST_SKIP() << "no X server (DISPLAY)";
    XCloseDisplay(d);
    rig = lwos::rig::test::MakeRig(CameraOnTheBoxCorner());
    ASSERT_NE(rig, nullptr);
    lwos::rig::ActivateRig(rig);
    cameraBackend = std::make_shared<lwos::rig::RigCameraBackend>(rig);
    lwos::capture::RegisterCaptureBackend(cameraBackend);
    lwos::gfx::InstallX11Windows();
    ASSERT_EQ(lw::RegisterOutputDataSetClasses(), 1);
    CalibSessionTest::SetUp();
    if (HasFatalFailure()) return;
    runtime.frontend.instanceHandle = reinterpret_cast<lwos::HINSTANCE>(1);
    AddShared<CLWDS_ImgCntBoard>(kDataSetNameImgCntBoard);
    // The real display output, camera and measurement; the selection as the user answers it.
    int error = 0;
    for (const char* name :
         {"CLWIA_DxDisplay", "CLWIA_DSHCamera", "CLWPA_3DModelMeasure", "CLWPA_3DCalibDevSel"}) {
      UnregisterAgentClass(name);
    }
    ASSERT_EQ(RegisterDxDisplayAgent(&error), 1) << error;
    ASSERT_EQ(RegisterDSHCameraAgent(&error), 1) << error;
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_3DModelMeasure", &CLWPA_3DModelMeasure::Make, nullptr,
                                       &error),
              1);
    ASSERT_EQ(
        RegisterAgentConstructor("CLWPA_3DCalibDevSel", &ChosenDevices::Make, nullptr, &error), 1);
    ListRigDevices();
    for (size_t i = 0; i < kMarkers.size(); ++i) {
      lw::SLWMarkerDef m;
      m.id = static_cast<int32_t>(i + 1);
      m.x = static_cast<float>(kMarkers[i][0]);
      m.y = static_cast<float>(kMarkers[i][1]);
      m.z = static_cast<float>(kMarkers[i][2]);
      ASSERT_EQ(runtime.frontend.markers.markers.PushBack(m), 1);
    }
    // The camera's lens, chosen for it in the front end's capture settings.
    const lw::SLWIntrinsicParameter lens = step_testing::CameraLens(rig->model().camera.intrinsics);
    ASSERT_EQ(runtime.frontend.SetDeviceIntrinsics(lens, kLensName, 2, nullptr, kWait), 1);
    auto* service = AddShared<CLWDS_GUIService>(kGuiServiceName);
    {
      SLWDataSetHold hold(service, true, idle, kWait);
      SLWCustomResourceList* custom = nullptr;
      ASSERT_EQ(service->ReadLocked(idle, kChannelCustomResourcesAddress, &custom), 1);
      int32_t index = -1;
      ASSERT_EQ(custom->FindOrAdd(0, &index, cameraId), 1);
      std::snprintf(custom->vEntries[index].info.extParamSetName,
                    sizeof custom->vEntries[index].info.extParamSetName, "%s", kLensName);
      custom->vEntries[index].fParam |= 0x2;
    }
    char pattern[] = "/tmp/model_calib_rig_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    std::snprintf(runtime.frontend.hostFolder, sizeof runtime.frontend.hostFolder, "%s",
                  folder.c_str());
  }
  void TearDown() override {
    if (rig == nullptr) return;
    RemoveSession();
    CalibSessionTest::TearDown();
    for (const char* name : {"CLWPA_3DModelMeasure", "CLWPA_3DCalibDevSel"})
      UnregisterAgentClass(name);
    runtime.frontend.markers.Release();
    ChosenDevices::sessionSet = nullptr;
    lwos::capture::UnregisterCaptureBackend(cameraBackend.get());
    lwos::rig::DeactivateRig();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  void ListRigDevices() {
    SLWDisplayResourceList displays;
    step_testing::RigDisplayResources(*rig, &displays);
    SLWCaptureResourceList cameras;
    step_testing::RigCameraResources(*cameraBackend, &cameras);
    // The camera's name as the device lists it, which its store record takes.
    for (size_t k = 0; k < std::size(kCameraName) - 1; ++k) {
      cameras.head->plain.name[k] = static_cast<char16_t>(kCameraName[k]);
      cameras.head->plain.displayName[k] = static_cast<char16_t>(kCameraName[k]);
    }
    SLWDataSetHold hold(resources, true, idle, kWait);
    ASSERT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &displays), 1);
    ASSERT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &cameras), 1);
    SLWDeviceInfoArray listed;
    ASSERT_EQ(resources->ReadLocked(idle, kChannelCaptureResources, &listed), 1);
    ASSERT_EQ(listed.count, 1);
    cameraId = listed.data[0].resID;
  }

  void Start() {
    CLWSAP_3DModelCalib param;
    param.fRunFlags = kRunFrontend | kRunInteractive;
    param.tOutputMode = 2;
    session = StartSessionAgent<CLWSA_3DModelCalib>(
        &param,
        [this](CLWSA_3DModelCalib* made) {
          ChosenDevices::sessionSet = made->pOwnDs;
          made->markerFolder = folder;
        },
        "SA_3DMODELCALIB");
    ASSERT_NE(session, nullptr);
  }
  std::string Where() {
    const auto shown = ReadOwn<SLWCommandPair>(kChannelCommandCode);
    return "step " + std::to_string(session->LoadStep()) + " exit " +
           std::to_string(session->exitCode) + " message " + std::to_string(shown.code) + "/" +
           std::to_string(shown.kind);
  }

  // Waits for a condition the session's work makes true; the bound is only reached when broken.
  template <typename Check>
  static bool WaitUntil(Check check) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!check()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The measurement's dialog as the front end sees it, on the session's step relay.
  CLWDS_GUIData* StepDialog() { return static_cast<CLWDS_GUIData*>(session->dsGui); }
  bool FrontendReads(int32_t index, lw::SLWUMA_GUICtrlData* block) {
    block->Free();
    CLWDS_GUIData* gui = StepDialog();
    SLWDataSetHold hold(gui, false, frontend.get(), kWait);
    SLWGuiMemberAccess access{index, block, kOriginFrontend};
    return gui->ReadChannel(kChannelGuiMember, &access, frontend.get()) == 1;
  }
  // The dialog's command as the front end sends it: the first word of member 0's init block.
  void Command(int32_t word) {
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 41, &word, sizeof word), 1);
    CLWDS_GUIData* gui = StepDialog();
    ASSERT_EQ(gui->Lock(true, frontend.get(), kWait), 1);
    SLWGuiMemberAccess access{0, &block, kOriginFrontend};
    EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, &access, frontend.get()), 1);
    const int32_t open = LW_NOTIFY_OPEN;
    gui->WriteChannel(kChannelGuiNotify, &open, frontend.get());
    CLWDataSet::UnlockAndNotify(frontend.get(), gui, nullptr, true);
    block.Free();
  }

  std::shared_ptr<lwos::rig::VirtualRig> rig;
  std::shared_ptr<lwos::capture::CaptureBackend> cameraBackend;
  int32_t cameraId = -1;
  std::string folder;
  CLWSA_3DModelCalib* session = nullptr;
};

TEST_F(ModelCalibRigTest, TheUsersHandlesOnTheMarkersGiveTheStoredCameraPoseOfTheRig) {
  const auto started = std::chrono::steady_clock::now();
  Start();
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_3DModelMeasure::kInteraction, 120000))
      << Where();
  ASSERT_EQ(session->vDisplays.size(), 1u) << "the camera's view";
  auto* view = static_cast<CLWIA_DxDisplay*>(session->vDisplays.front().agent);
  CLWDataSet* viewSet = session->vDisplays.front().dataSet;
  const lwos::rig::Intrinsics& in = rig->model().camera.intrinsics;
  // The view shows the camera's frames.
  ASSERT_TRUE(WaitUntil([&] {
    SLWDataSetHold hold(viewSet, false, frontend.get(), kWait);
    SLWDxContent* content = nullptr;
    return viewSet->ReadLocked(frontend.get(), kChannelCalibStateAEdit, &content) == 1 &&
           content != nullptr && content->image.desc.Width == in.width &&
           content->image.desc.Height == in.height && content->tSource != 0;
  })) << Where();
  // The handles laid out for every marker of the run.
  ASSERT_TRUE(WaitUntil([&] {
    SLWDataSetHold hold(viewSet, false, frontend.get(), kWait);
    SLWDxContent* layer = nullptr;
    return viewSet->ReadLocked(frontend.get(), kChannelCalibStateBEdit, &layer) == 1 &&
           layer != nullptr && layer->grid.points.count == static_cast<int32_t>(kMarkers.size());
  })) << Where();
  step_testing::PlaceHandlesOnTheMarkers(
      rig->geometry(), kMarkers, in.width, in.height,
      [&](int32_t x, int32_t y, int32_t action, int32_t modifiers, int32_t key) {
        step_testing::ViewInput(view, x, y, action, modifiers, key);
      });
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitUntil([&] {
    return step_testing::LastHandleShown(rig->geometry(), in, kMarkers, viewSet, frontend.get());
  })) << "the handles as the view shows them";
  Command(CLWPA_3DModelMeasure::kCommandPose);
  lw::SLWUMA_GUICtrlData shown;
  ASSERT_TRUE(WaitUntil([&] {
    int32_t posed = 0;
    if (!FrontendReads(1, &shown) || shown.initBuffer == nullptr || shown.initSize < 4)
      return false;
    std::memcpy(&posed, shown.initBuffer, 4);
    return posed == 1;
  })) << "the dialog shows the pose";
  shown.Free();
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // The pose the session stored for the camera, and the devices file it wrote.
  ASSERT_FALSE(session->vCameras.empty());
  const std::string camera = session->vCameras.front().name;
  lw::SLWPoseRecord pose{};
  int err = 0;
  ASSERT_EQ(runtime.frontend.GetDevicePose(&pose, 2, in.width, in.height, camera.c_str(), nullptr,
                                           &err, kWait),
            1)
      << camera << ": " << err;
  const step_testing::CameraPoseErrors errors =
      step_testing::CameraPoseAgainstRig(pose, rig->geometry());
  std::printf(
      "[ figures  ] 3D-model calibration session, %zu markers placed by the user: the stored "
      "camera pose's eye %.2f mm from the rig's, view %.4f deg, image x %.4f deg, image y %.4f "
      "deg; %.1f s from the start to the session's end\n",
      kMarkers.size(), errors.eye, errors.view, errors.x, errors.y, seconds);
  step_testing::ExpectNearTheRigsCamera(errors);

  // The devices file the session wrote gives a core that reads it the same pose.
  lw::SLWFrontendObject reader;
  reader.InitFolders();
  std::snprintf(reader.hostFolder, sizeof reader.hostFolder, "%s", runtime.frontend.hostFolder);
  std::snprintf(reader.dataFolder, sizeof reader.dataFolder, "%s", runtime.frontend.dataFolder);
  reader.commonAppDataFolder = runtime.frontend.commonAppDataFolder;
  ASSERT_EQ(reader.ReadDevicesFile(kWait, false, &err), 1) << err;
  lw::SLWPoseRecord read{};
  ASSERT_EQ(
      reader.GetDevicePose(&read, 2, in.width, in.height, camera.c_str(), nullptr, &err, kWait), 1)
      << err;
  const step_testing::CameraPoseErrors reread =
      step_testing::CameraPoseAgainstRig(read, rig->geometry());
  std::printf(
      "[ figures  ] read back from the devices file: eye %.2f mm from the rig's, view "
      "%.4f deg\n",
      reread.eye, reread.view);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(read.vEyePoint[k], pose.vEyePoint[k], 0.01) << k;
    EXPECT_NEAR(read.vViewDir[k], pose.vViewDir[k], 1e-5) << k;
    EXPECT_NEAR(read.vDevX[k], pose.vDevX[k], 1e-5) << k;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
