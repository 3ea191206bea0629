// The 3D-model calibration session on the virtual rig: a run of the core's markers on the rig's
// box-corner screen, the real camera agent on the rig's camera, the real display output as the
// camera's view and the real marker measurement. The user's part comes from the test as the
// front end and the output's window would bring it: the device selection's choice (a stand-in
// selection that leaves the choice in the session's lists), a click and for each marker a
// Shift+click, arrow keys and Tab in the view, the pose asked for in the measurement's dialog,
// then Next. The camera pose the session stores in the core's device store is held against the
// rig's camera, and read back from the devices file it wrote. Joined to the treatment: each
// display's pose estimated from its camera measurement through the pose read back, the displays
// treated onto the box corner's model and held against the rig's truth. Needs an X server (the
// output's window).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/api/requests/gui_service.h"
#include "core/api/startup/frontend_object.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/formats/pose_estimation.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/input/dsh_camera_agent.h"
#include "core/output/display/content_board_data_set.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/sessions/model/model_calib_session.h"
#include "core/steps/devices/auto_bright_step.h"
#include "core/steps/helper/calib_dev_conc_step.h"
#include "core/steps/model/intrinsic_prj_calib_step.h"
#include "core/steps/model/model_measure_step.h"
#include "core/steps/model/model_rig_test_support.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/wait_until_test_support.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_camera.h"
#include "platform/rig/rig_test_support.h"
// Last: it brings the X headers, whose macros clash with names of the headers above.
#include "core/sessions/model/model_rig_session_test_support.h"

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
    for (int32_t i = 0; i < displays->count && i < displaysChosen; ++i) (*displays)[i].iWord1 = 1;
    (*cameras)[0].iWords[session_devices::kCameraSelected] = 1;
    const lw::SLW3DCalibSetup run{mode, 1, static_cast<int32_t>(kMarkers.size())};
    sessionSet->WriteLocked(this, kChannelModeSize, &run);
    return 0;
  }

 public:
  // The calibration mode chosen, and how many of the listed displays (from the first).
  static int32_t mode;
  static int32_t displaysChosen;
};
CLWDataSet* ChosenDevices::sessionSet = nullptr;
int32_t ChosenDevices::mode = CLWSA_3DModelCalib::kModeMarkerRun;
int32_t ChosenDevices::displaysChosen = 1;

class ModelCalibRigTest : public ModelRigSessionTest {
 protected:
  lwos::rig::RigModel RigToBuild() override { return CameraOnTheBoxCorner(); }

  void SetUp() override {
    ModelRigSessionTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    cameraBackend = std::make_shared<lwos::rig::RigCameraBackend>(rig);
    lwos::capture::RegisterCaptureBackend(cameraBackend);
    // The real camera and measurement; the selection as the user answers it.
    int error = 0;
    for (const char* name : {"CLWIA_DSHCamera", "CLWPA_3DModelMeasure", "CLWPA_3DCalibDevSel"}) {
      UnregisterAgentClass(name);
    }
    ASSERT_EQ(RegisterDSHCameraAgent(&error), 1) << error;
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_3DModelMeasure", &CLWPA_3DModelMeasure::Make, nullptr,
                                       &error),
              1);
    ASSERT_EQ(
        RegisterAgentConstructor("CLWPA_3DCalibDevSel", &ChosenDevices::Make, nullptr, &error), 1);
    ListRigDevices();
    for (size_t i = 0; i < kMarkers.size(); ++i) {
      lw::SLW3DMarker m;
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
    markerFolder = folder + "/";
    std::snprintf(runtime.frontend.hostFolder, sizeof runtime.frontend.hostFolder, "%s",
                  markerFolder.c_str());
  }
  void TearDown() override {
    if (rig == nullptr) return;
    RemoveSession();
    calib = nullptr;
    ModelRigSessionTest::TearDown();
    for (const char* name : {"CLWPA_3DModelMeasure", "CLWPA_3DCalibDevSel"})
      UnregisterAgentClass(name);
    runtime.frontend.markers.Release();
    ChosenDevices::sessionSet = nullptr;
    ChosenDevices::mode = CLWSA_3DModelCalib::kModeMarkerRun;
    ChosenDevices::displaysChosen = 1;
    if (cameraBackend != nullptr) lwos::capture::UnregisterCaptureBackend(cameraBackend.get());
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

  void StartCalibration() {
    CLWSAP_3DModelCalib param;
    param.fRunFlags = kRunFrontend | kRunInteractive;
    param.tOutputMode = 2;
    calib = StartSessionAgent<CLWSA_3DModelCalib>(
        &param,
        [this](CLWSA_3DModelCalib* made) {
          ChosenDevices::sessionSet = made->pOwnDs;
          made->markerFolder = markerFolder;
        },
        "SA_3DMODELCALIB");
    ASSERT_NE(calib, nullptr);
  }
  std::string CalibWhere() {
    const auto shown = ReadOwn<SLWCommandPair>(kChannelCommandCode);
    return "step " + std::to_string(calib->LoadStep()) + " exit " +
           std::to_string(calib->exitCode) + " message " + std::to_string(shown.code) + "/" +
           std::to_string(shown.kind);
  }

  // Waits for a condition the session's work makes true; the bound is only reached when broken.
  template <typename Check>
  static bool WaitUntil(Check check) {
    return lwos::testing_support::WaitUntil(check, std::chrono::seconds(120),
                                            std::chrono::milliseconds(10));
  }

  // The measurement's dialog as the front end sees it, on the session's step relay.
  CLWDS_GUIData* StepDialog() { return static_cast<CLWDS_GUIData*>(calib->dsGui); }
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

  // The user's run: the handles on the markers, the pose asked for, Next; the session ends with
  // success. *seconds from the start to the end; *camera the name the pose is stored under.
  void CalibrateByTheUser(double* seconds, std::string* camera) {
    const auto started = std::chrono::steady_clock::now();
    StartCalibration();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                    CLWPA_3DModelMeasure::kInteraction, 120000))
        << CalibWhere();
    ASSERT_EQ(calib->vDisplays.size(), 1u) << "the camera's view";
    auto* view = static_cast<CLWIA_DxDisplay*>(calib->vDisplays.front().agent);
    CLWDataSet* viewSet = calib->vDisplays.front().dataSet;
    const lwos::rig::Intrinsics& in = rig->model().camera.intrinsics;
    // The view shows the camera's frames.
    ASSERT_TRUE(WaitUntil([&] {
      SLWDataSetHold hold(viewSet, false, frontend.get(), kWait);
      SLWDxContent* content = nullptr;
      return viewSet->ReadLocked(frontend.get(), kChannelCalibStateAAddress, &content) == 1 &&
             content != nullptr && content->image.desc.Width == in.width &&
             content->image.desc.Height == in.height && content->tSource != 0;
    })) << CalibWhere();
    // The handles laid out for every marker of the run.
    ASSERT_TRUE(WaitUntil([&] {
      SLWDataSetHold hold(viewSet, false, frontend.get(), kWait);
      SLWDxContent* layer = nullptr;
      return viewSet->ReadLocked(frontend.get(), kChannelCalibStateBAddress, &layer) == 1 &&
             layer != nullptr &&
             layer->grid.points.count == static_cast<int32_t>(kMarkers.size());
    })) << CalibWhere();
    step_testing::PlaceHandlesOnTheMarkers(
        rig->geometry(), kMarkers, in.width, in.height,
        [&](int32_t x, int32_t y, int32_t action, int32_t modifiers, int32_t key) {
          step_testing::ViewInput(view, x, y, action, modifiers, key);
        });
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitUntil([&] {
      return step_testing::LastHandleShown(rig->geometry(), in, kMarkers, viewSet,
                                           frontend.get());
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
    Answer(calib->agentGui, LW_NOTIFY_NEXT);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << CalibWhere();
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(calib->vCameras.empty());
    *camera = calib->vCameras.front().name;
  }

  // The camera's pose as a core that reads the devices file the session wrote gets it.
  void ReadBackPose(const std::string& camera, lw::SLWPoseRecord* read) {
    const lwos::rig::Intrinsics& in = rig->model().camera.intrinsics;
    lw::SLWFrontendObject reader;
    reader.InitFolders();
    std::snprintf(reader.hostFolder, sizeof reader.hostFolder, "%s", runtime.frontend.hostFolder);
    std::snprintf(reader.dataFolder, sizeof reader.dataFolder, "%s", runtime.frontend.dataFolder);
    reader.commonAppDataFolder = runtime.frontend.commonAppDataFolder;
    int err = 0;
    ASSERT_EQ(reader.ReadDevicesFile(kWait, false, &err), 1) << err;
    ASSERT_EQ(
        reader.GetDevicePose(read, 2, in.width, in.height, camera.c_str(), nullptr, &err, kWait),
        1)
        << err;
  }

  std::shared_ptr<lwos::capture::CaptureBackend> cameraBackend;
  int32_t cameraId = -1;
  std::string markerFolder;
  CLWSA_3DModelCalib* calib = nullptr;
};

TEST_F(ModelCalibRigTest, TheUsersHandlesOnTheMarkersGiveTheStoredCameraPoseOfTheRig) {
  double seconds = 0;
  std::string camera;
  CalibrateByTheUser(&seconds, &camera);
  if (HasFatalFailure()) return;

  // The pose the session stored for the camera, and the devices file it wrote.
  const lwos::rig::Intrinsics& in = rig->model().camera.intrinsics;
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
  lw::SLWPoseRecord read{};
  ReadBackPose(camera, &read);
  if (HasFatalFailure()) return;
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

// The calibration joined to the treatment: both of the rig's projectors light the box corner's
// back wall (the plane the display pose estimation lays the camera's rays on), the camera
// calibrated against the markers of both walls.
class ModelCalibTreatRigTest : public ModelCalibRigTest {
 protected:
  lwos::rig::RigModel RigToBuild() override {
    lwos::rig::RigModel model = CameraOnTheBoxCorner();
    lwos::rig::ProjectorModel& p = model.projectors[1];
    p.pose.position = {100, -50, 3000};
    p.pose.target = {100, 0, 0};
    p.intrinsics.shiftX = 0;
    return model;
  }

  // Where the camera sees each pixel of projector k, as fractions of its image, with a validity:
  // what the camera measurement of the display gives (taken here from the rig), read at the
  // pixel corners the pose record counts from.
  void CameraMeasurement(size_t k, lw::SLWImage* map) {
    const lwos::rig::Intrinsics& in = rig->model().projectors[k].intrinsics;
    const lwos::rig::Intrinsics& camera = rig->model().camera.intrinsics;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "", in.width, in.height, 6, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(map, &desc, 1), 1);
    lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(map, 0);
    for (int32_t y = 0; y < in.height; ++y) {
      auto* row = reinterpret_cast<float*>(plane->data + static_cast<size_t>(y) * desc.BytPerLn);
      for (int32_t x = 0; x < in.width; ++x) {
        cv::Vec3d lit;
        cv::Point2d seen;
        float* p = row + 3 * x;
        p[0] = p[1] = p[2] = 0;
        if (!rig->geometry().ProjectorPixelToSurface(k, {x - 0.5, y - 0.5}, &lit) ||
            !rig->geometry().SurfaceToCamera(lit, &seen)) {
          continue;
        }
        p[0] = static_cast<float>((seen.x + 0.5) / camera.width);
        p[1] = static_cast<float>((seen.y + 0.5) / camera.height);
        p[2] = 1;
      }
    }
  }
};

TEST_F(ModelCalibTreatRigTest, TheCalibratedCameraPoseReadBackMapsTheMeasuredDisplaysOntoTheModel) {
  double calibrated = 0;
  std::string camera;
  CalibrateByTheUser(&calibrated, &camera);
  if (HasFatalFailure()) return;
  lw::SLWPoseRecord cameraPose{};
  ReadBackPose(camera, &cameraPose);
  if (HasFatalFailure()) return;
  RemoveSession();
  calib = nullptr;

  // Each display's pose from its camera measurement through the camera pose read back, with its
  // projector's lens, as the calibration's pose pass estimates it; into the display's pose file.
  std::string poseFiles[2];
  for (size_t k = 0; k < 2; ++k) {
    lw::SLWImage measured, displacement;
    CameraMeasurement(k, &measured);
    if (HasFatalFailure()) return;
    const lwos::rig::Intrinsics& in = rig->model().projectors[k].intrinsics;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "", in.width + 1, in.height + 1, 6, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&displacement, &desc, 1), 1);
    const lw::SLWIntrinsicParameter lens = step_testing::CameraLens(in);
    lw::SLWPoseRecord pose{};
    ASSERT_EQ(lw::ComputeDisplacementMap(nullptr, &lens, &pose, &displacement, &cameraPose,
                                         &measured, 0, nullptr),
              1)
        << k;
    const lw::SLWPoseRecord truth = step_testing::ProjectorPose(rig->geometry(), k);
    const cv::Vec3d eye(pose.vEyePoint[0], pose.vEyePoint[1], pose.vEyePoint[2]);
    const cv::Vec3d trueEye(truth.vEyePoint[0], truth.vEyePoint[1], truth.vEyePoint[2]);
    std::printf("[ figures  ] display %zu's pose from the read-back camera pose: eye %.2f mm, view "
                "%.4f deg from the rig's projector\n",
                k + 1, cv::norm(eye - trueEye),
                step_testing::AngleDegrees(
                    {pose.vViewDir[0], pose.vViewDir[1], pose.vViewDir[2]},
                    {truth.vViewDir[0], truth.vViewDir[1], truth.vViewDir[2]}));
    poseFiles[k] = WritePoseFile(static_cast<int32_t>(k), kCreated, &pose);
  }

  double seconds = 0;
  ASSERT_NO_FATAL_FAILURE(TreatOnTheBoxCorner(poseFiles, &seconds));
  std::printf("[ figures  ] the calibration took %.1f s\n", calibrated);
  ExpectMappedAsTheRigLightsIt("calibrated camera pose through the treatment", poseFiles,
                               seconds);
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
}

// The projector mode after the user's marker run: both of the rig's projectors thrown at the box
// corner's back wall (the plane the intrinsic calibration lays its boards on) from above or below
// and the side, about 28 degrees off the wall's normal, so that one pose's boards fix the lens.
class ModelCalibProjectorRigTest : public ModelCalibRigTest {
 protected:
  // The real concordance, brightness and intrinsic steps (for the projector run: the marker run
  // keeps the stand-ins' concordance over the camera).
  static constexpr std::pair<const char*, CLWAgent* (*)()> kSteps[] = {
      {"CLWPA_CalibDevConc", &CLWPA_CalibDevConc::Make},
      {"CLWPA_AutoBright", &CLWPA_AutoBright::Make},
      {"CLWPA_IntrinsicPrjCalib", &CLWPA_IntrinsicPrjCalib::Make}};
  void UseTheRealSteps() {
    int error = 0;
    for (const auto& [name, make] : kSteps) {
      UnregisterAgentClass(name);
      ASSERT_EQ(RegisterAgentConstructor(name, make, nullptr, &error), 1) << name << ": " << error;
    }
  }
  void TearDown() override {
    if (rig != nullptr) {
      for (const auto& step : kSteps) UnregisterAgentClass(step.first);
    }
    ModelCalibRigTest::TearDown();
  }

  lwos::rig::RigModel RigToBuild() override {
    lwos::rig::RigModel model = CameraOnTheBoxCorner();
    model.projectors[0].pose.position = {-2100, 700, 2500};
    model.projectors[0].pose.target = {-900, 0, 0};
    model.projectors[1].pose.position = {1200, -600, 2600};
    model.projectors[1].pose.target = {0, 0, 0};
    model.projectors[1].intrinsics.shiftX = 0;
    for (lwos::rig::ProjectorModel& p : model.projectors) p.vignetting = 0;
    return model;
  }

  // The intrinsic step's status as its dialog shows it: state, views, the lens.
  struct IntrinsicStatus {
    int32_t state = -1;
    int32_t views = 0;
    lw::SLWIntrinsicParameter result{};
    double error = 0;
  };
  IntrinsicStatus ReadIntrinsicStatus() {
    IntrinsicStatus s;
    CLWDataSet* own = nullptr;
    if (runtime.dataSetRegistry.FindByName("PA_INTRINSICCALIB_3DC", &own, kWait, nullptr) != 1 ||
        own == nullptr) {
      return s;
    }
    SLWDataSetHold hold(own, false, frontend.get(), kWait);
    lw::SLWIntrinsicPrjSetup setup;
    if (own->ReadLocked(frontend.get(), kChannelIntrinsicSetup, &setup) != 1) return s;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&setup);
    std::memcpy(&s.state, bytes, 4);
    std::memcpy(&s.views, bytes + 4, 4);
    std::memcpy(&s.result, bytes + 8 + 4 * 16, sizeof s.result);
    std::memcpy(&s.error, bytes + 120, sizeof s.error);
    return s;
  }
  // The intrinsic dialog's command (capture or compute), as the front end sends it in member 0.
  void IntrinsicCommand(int32_t word) {
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 47, nullptr, 0), 1);
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, sizeof word, &word), 1);
    CLWDS_GUIData* gui = StepDialog();
    ASSERT_EQ(gui->Lock(true, frontend.get(), kWait), 1);
    SLWGuiMemberAccess access{0, &block, kOriginFrontend};
    EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, &access, frontend.get()), 1);
    const int32_t open = LW_NOTIFY_OPEN;
    gui->WriteChannel(kChannelGuiNotify, &open, frontend.get());
    CLWDataSet::UnlockAndNotify(frontend.get(), gui, nullptr, true);
    block.Free();
  }

  // The boards captured once more, after the capture asked for (the dialog shows as the step
  // opens it, before the step waits for its commands: the user asks again until it runs).
  void Capture(int32_t views) {
    bool capturing = false;
    for (int i = 0; i < 60 && !capturing; ++i) {
      IntrinsicCommand(CLWPA_IntrinsicPrjCalib::kCommandCapture);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!capturing && std::chrono::steady_clock::now() < until) {
        const IntrinsicStatus s = ReadIntrinsicStatus();
        capturing = s.state == 1 || s.views >= views;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    ASSERT_TRUE(capturing) << "the capture never started";
    ASSERT_TRUE(WaitUntil([&] {
      const IntrinsicStatus s = ReadIntrinsicStatus();
      return s.state == 0 && s.views == views;
    })) << "views "
        << ReadIntrinsicStatus().views << " of " << views;
  }

  // The user's part in a display's run (the nth of the session, from 1): for the first, the
  // concordance dialog answered with Next (later displays skip it); in the intrinsic dialog the
  // boards captured from the projector's place and, the projector moved between captures, from
  // two more; the lens computed; Next.
  void CalibrateTheProjector(size_t projector, size_t nth, const std::vector<lwos::rig::Pose>& moves,
                             IntrinsicStatus* found) {
    if (nth == 1) {
      ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                      CLWPA_CalibDevConc::kInteractionConcordance, 120000))
          << CalibWhere();
      Answer(calib->agentGui, LW_NOTIFY_NEXT);
    }
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, nth,
                                    CLWPA_IntrinsicPrjCalib::kInteraction, 120000))
        << CalibWhere();
    ASSERT_NO_FATAL_FAILURE(Capture(3));
    for (size_t i = 0; i < moves.size(); ++i) {
      std::string fault;
      ASSERT_TRUE(rig->MoveProjector(projector, moves[i], &fault)) << fault;
      ASSERT_NO_FATAL_FAILURE(Capture(static_cast<int32_t>(3 * (i + 2))));
    }
    IntrinsicCommand(CLWPA_IntrinsicPrjCalib::kCommandCompute);
    ASSERT_TRUE(WaitUntil([&] {
      const IntrinsicStatus s = ReadIntrinsicStatus();
      return s.state == 0 && s.result.width > 0;
    })) << "no lens computed";
    *found = ReadIntrinsicStatus();
    Answer(calib->agentGui, LW_NOTIFY_NEXT);
  }
};

TEST_F(ModelCalibProjectorRigTest, TheProjectorRunAfterTheMarkerRunStoresBothProjectorsLenses) {
  double calibrated = 0;
  std::string camera;
  CalibrateByTheUser(&calibrated, &camera);
  if (HasFatalFailure()) return;
  RemoveSession();
  calib = nullptr;

  // The user's second run: the projector mode for both displays, with the camera the marker run
  // measured (the camera's pose is all the projector run knows of the wall).
  ASSERT_NO_FATAL_FAILURE(UseTheRealSteps());
  // The camera's lens, known under the camera's own name as well (the projector run measures
  // only with a camera whose lens is stored for it).
  const lw::SLWIntrinsicParameter lens = step_testing::CameraLens(rig->model().camera.intrinsics);
  ASSERT_EQ(runtime.frontend.SetDeviceIntrinsics(lens, camera.c_str(), 2, nullptr, kWait), 1);
  const auto started = std::chrono::steady_clock::now();
  ChosenDevices::mode = CLWSA_3DModelCalib::kModeProjectors;
  ChosenDevices::displaysChosen = 2;
  StartCalibration();
  if (HasFatalFailure()) return;
  // Each projector from two more places, about 30 degrees off the wall's normal the other way
  // round, the boards on the back wall and in the camera's view.
  const std::vector<lwos::rig::Pose> moves[2] = {
      {{{600, -900, 2600}, {-400, 100, 0}, {0, 1, 0}},
       {{-600, 1500, 2700}, {-500, -100, 0}, {0, 1, 0}}},
      {{{-900, 900, 2600}, {300, -100, 0}, {0, 1, 0}},
       {{900, 1400, 2700}, {200, -100, 0}, {0, 1, 0}}}};
  IntrinsicStatus found[2];
  for (size_t d = 0; d < 2; ++d) {
    ASSERT_NO_FATAL_FAILURE(CalibrateTheProjector(d, d + 1, moves[d], &found[d])) << "display " << d + 1;
  }
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << CalibWhere();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  for (size_t d = 0; d < 2; ++d) {
    const lwos::rig::Intrinsics& truth = rig->model().projectors[d].intrinsics;
    const lw::SLWIntrinsicParameter& r = found[d].result;
    // The picture's pixels over the projector's.
    const double sx = double(r.width) / truth.width, sy = double(r.height) / truth.height;
    std::printf(
        "[ figures  ] 3D-model calibration, projector mode after the marker run, display %zu: %d "
        "views of three projector poses, lens of %dx%d: fx %.2f fy %.2f cx %.2f cy %.2f (rig's "
        "projector %dx%d: %.2f %.2f %.2f %.2f; in the picture's pixels off %.2f%% %.2f%% %.2f%% "
        "%.2f%%), reprojection %.3f px; %.1f s for the projector run\n",
        d + 1, found[d].views, r.width, r.height, r.vFocalLength[0], r.vFocalLength[1],
        r.vPrincipalPoint[0], r.vPrincipalPoint[1], truth.width, truth.height, truth.fx, truth.fy,
        truth.cx(), truth.cy(), 100.0 * (r.vFocalLength[0] / (truth.fx * sx) - 1.0),
        100.0 * (r.vFocalLength[1] / (truth.fy * sy) - 1.0),
        100.0 * (r.vPrincipalPoint[0] / ((truth.cx() + 0.5) * sx - 0.5) - 1.0),
        100.0 * (r.vPrincipalPoint[1] / ((truth.cy() + 0.5) * sy - 0.5) - 1.0), found[d].error,
        seconds);
    // The camera's pose reached the intrinsic step: every board was laid on the wall and the
    // lens computed from them.
    EXPECT_EQ(found[d].views, 9) << "display " << d + 1;
    EXPECT_GT(r.vFocalLength[0], 0) << "display " << d + 1;
    // The display output the session makes for the display reports the session's view size to
    // the step, not the projector's, and the projector shows that picture stretched over its
    // image: the lens found is the projector's in the picture's pixels, its focal lengths
    // scaled by the two sizes' ratios.
    EXPECT_NEAR(r.vFocalLength[0], truth.fx * sx, 0.02 * truth.fx * sx) << "display " << d + 1;
    EXPECT_NEAR(r.vFocalLength[1], truth.fy * sy, 0.02 * truth.fy * sy) << "display " << d + 1;
    // Stored for the projector's display (named by its display path, the rig's displays having
    // no other name) at the size the step was given.
    const std::string display = "\\\\.\\DISPLAY" + std::to_string(d + 1);
    lw::SLWIntrinsicParameter stored{};
    int err = -1;
    EXPECT_EQ(runtime.frontend.GetDisplayIntrinsics(&stored, 0, display.c_str(), r.width,
                                                    r.height, nullptr, &err, kWait),
              1)
        << display << ": " << err;
    EXPECT_FLOAT_EQ(stored.vFocalLength[0], r.vFocalLength[0]) << display;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
