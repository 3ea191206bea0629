#pragma once
// The fixture of the steps' tests on the virtual rig: besides the session and its relay
// (step_test_support.h), a small noise-free rig made active (two projectors side by side on a
// wall, one camera), the real display output on the rig's second projector (its frames reach
// the rig) and the real camera agent on the rig's camera, streaming into its data set as the
// single calibration starts it. Tests run their steps on these data sets and compare what the
// steps wrote with the rig's ground truth. Needs an X server (the output's window).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/agents/agent_factory.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/resource_access.h"
#include "core/api/displays/os_info_agent.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/input/dsh_camera_agent.h"
#include "core/output/display/content_board_data_set.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/runtime/records/pose_record.h"
#include "core/steps/frame/step_test_support.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/gfx/x11_window.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_camera.h"
#include "platform/rig/rig_test_support.h"

namespace LWRunTimeEnvironement::step_testing {

// The default rig at a quarter of its sizes: projectors of 480 x 270, a camera of 480 x 270,
// without noise, ten frames a second, with the default rig's frame of latency.
inline lwos::rig::RigModel SmallNoiseFreeRig() {
  lwos::rig::RigModel model = lwos::rig::DefaultRig();
  for (lwos::rig::ProjectorModel& p : model.projectors) {
    p.intrinsics.width = 480;
    p.intrinsics.height = 270;
    p.intrinsics.fx = p.intrinsics.fy = 720;
  }
  model.camera.intrinsics.width = 480;
  model.camera.intrinsics.height = 270;
  model.camera.intrinsics.fx = model.camera.intrinsics.fy = 425;
  model.camera.readNoise = model.camera.shotNoise = 0;
  model.camera.fps = 10;
  return model;
}

// The harder rig: the small rig's projectors on a cylinder section, the second at 40% of its
// peak, seen by a camera with barrel distortion (k1 -0.2) and noise.
inline lwos::rig::RigModel SmallHarderRig() {
  return lwos::rig::MakeHarder(SmallNoiseFreeRig(), 1);
}

// The rig camera's lens as the calibration's intrinsic parameters.
inline lw::SLWIntrinsicParameter CameraLens(const lwos::rig::Intrinsics& in) {
  lw::SLWIntrinsicParameter lens{};
  lens.width = in.width;
  lens.height = in.height;
  lens.vFocalLength[0] = static_cast<float>(in.fx);
  lens.vFocalLength[1] = static_cast<float>(in.fy);
  lens.vPrincipalPoint[0] = static_cast<float>(in.cx());
  lens.vPrincipalPoint[1] = static_cast<float>(in.cy());
  return lens;
}

// The rig's displays as the root scheduler lists them: side by side from the origin, each of its
// projector's size, named by the system's display paths DISPLAY1, DISPLAY2, ...
inline void RigDisplayResources(const lwos::rig::VirtualRig& rig,
                                SLWDisplayResourceList* displays) {
  int32_t x = 0;
  for (size_t i = 0; i < rig.projectorCount(); ++i) {
    const lwos::rig::Intrinsics& in = rig.model().projectors[i].intrinsics;
    auto* node = new SLWOutputWindowDef();
    const std::string path = "\\\\.\\DISPLAY" + std::to_string(i + 1);
    for (size_t k = 0; k < path.size(); ++k) node->uidStr[k] = static_cast<char16_t>(path[k]);
    node->bPresent = 1;
    node->rDimX = x;
    node->rDimY = 0;
    node->rDimW = in.width;
    node->rDimH = in.height;
    x += in.width;
    displays->PushBack(node);
  }
}

// The rig's camera as the root scheduler lists it.
inline void RigCameraResources(lwos::capture::CaptureBackend& backend,
                               SLWCaptureResourceList* cameras) {
  lw::SLWCameraDeviceDesc desc;
  DescribeCaptureDevice(backend.Devices()[0], 0, &desc);
  auto node = std::make_unique<SLWCaptureResource>();
  std::memcpy(node->plain.devicePath, desc.path, sizeof node->plain.devicePath);
  node->plain.iSysEnum = desc.index;
  node->plain.tDevClass = desc.deviceClass;
  node->plain.iWords[0] = desc.bus;
  node->plain.iWords[1] = desc.kind;
  node->plain.bPresent = 1;
  node->plain.props = desc.props;
  node->device.info = desc.info;
  EXPECT_EQ(node->modes.Assign(desc.modes), 1);
  cameras->PushBack(node.release());
}

template <typename SessionSet = CLWDS_SingleCalib>
class RigStepFixture : public StepFixture<SessionSet> {
 protected:
  using Base = StepFixture<SessionSet>;
  using Base::runtime;
  using Base::session;

  // The rig's projector the output shows on.
  static constexpr size_t kProjector = 1;

  void SetUp() override { SetUpRig(harder ? SmallHarderRig() : SmallNoiseFreeRig()); }
  void SetUpRig(const lwos::rig::RigModel& model) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) GTEST_SKIP() << "no X server (DISPLAY)";
    XCloseDisplay(d);
    rig = lwos::rig::test::MakeRig(model);
    ASSERT_NE(rig, nullptr);
    lwos::rig::ActivateRig(rig);
    cameraBackend = std::make_shared<lwos::rig::RigCameraBackend>(rig);
    lwos::capture::RegisterCaptureBackend(cameraBackend);
    lwos::gfx::InstallX11Windows();
    ASSERT_EQ(RegisterStepClasses(), 1);
    ASSERT_EQ(lw::RegisterOutputDataSetClasses(), 1);
    Base::SetUp();
    runtime.frontend.instanceHandle = reinterpret_cast<lwos::HINSTANCE>(1);
    int error = -1;
    ASSERT_EQ(RegisterDxDisplayAgent(&error), 1) << error;
    ASSERT_EQ(RegisterDSHCameraAgent(&error), 1) << error;
    AddDataSet(&resources, kDataSetNameLimitedResources);
    AddDataSet(&compounds, kDataSetNameAbstractResources);
    AddDataSet(&board, kDataSetNameImgCntBoard);
    AddDataSet(&mediaCtrl, "SA_SINGLECALIB_IMGCTRL");
    ListDevices();
    if (!withDeviceAgents) return;
    StartOutput();
    StartCamera();
  }
  void TearDown() override {
    if (rig == nullptr) return;
    session->processAgents.StopAll(kWait);
    int error = -1;
    runtime.deviceAgentRegistry.StopAll(kWait, &error);
    Base::TearDown();
    for (const char* name : {"SA_SINGLECALIB_IMGCTRL", kDataSetNameImgCntBoard,
                             kDataSetNameAbstractResources, kDataSetNameLimitedResources}) {
      CLWDataSet* removed = nullptr;
      runtime.dataSetRegistry.RemoveByName(name, &removed, kWait, &error);
    }
    for (const char* name : {"CLWIA_DxDisplay", "CLWIA_DSHCamera", "CLWPA_CalibHelper",
                             "CLWPA_CalibDevSel", "CLWPA_AutoBright", "CLWPA_CalibDevConc",
                             "CLWPA_AutoThreshold", "CLWPA_EstimateGeom", "CLWPA_EstimateColor"}) {
      UnregisterAgentClass(name);
    }
    lwos::capture::UnregisterCaptureBackend(cameraBackend.get());
    lwos::rig::DeactivateRig();
  }

  // Waits for the step's end report as StepFixture::WaitForEnd does, longer: the camera agent
  // streams about one frame a second outside its bursts.
  int32_t WaitForRigStepEnd(CLWAgent* step, uint32_t wait = kRigStepWait) {
    const auto param = reinterpret_cast<intptr_t>(step);
    session->log.WaitForEntry(
        [param](const loop_testing::Handled& e) {
          return (e.code == AM_CHILD_DONE || e.code == AM_CHILD_FAILED) && e.parameter == param;
        },
        wait);
    return Base::WaitForEnd(step);
  }
  static constexpr uint32_t kRigStepWait = 120000;  // ms; only reached when something is broken

  void AddDataSet(CLWDataSet* dataSet, const char* name) {
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam(name, &param, session), 1);
    ASSERT_EQ(dataSet->Create(&param), 1) << param.error;
    int error = -1;
    ASSERT_EQ(runtime.dataSetRegistry.Add(dataSet, kWait, &error), 1) << error;
  }

  // The rig's displays (side by side from the origin) and its camera, as the root scheduler
  // lists them, with their resource numbers.
  void ListDevices() {
    SLWDisplayResourceList displays;
    RigDisplayResources(*rig, &displays);
    SLWCaptureResourceList cameras;
    RigCameraResources(*cameraBackend, &cameras);
    SLWDataSetHold hold(&resources, true, session, kWait);
    ASSERT_EQ(resources.WriteLocked(session, kChannelDisplayResources, &displays), 1);
    ASSERT_EQ(resources.WriteLocked(session, kChannelCaptureResources, &cameras), 1);
    SLWDeviceInfoArray listed;
    ASSERT_EQ(resources.ReadLocked(session, kChannelDisplayResources, &listed), 1);
    ASSERT_EQ(listed.count, static_cast<int32_t>(rig->projectorCount()));
    displayId = listed.data[kProjector].resID;
    SLWDeviceInfoArray listedCameras;
    ASSERT_EQ(resources.ReadLocked(session, kChannelCaptureResources, &listedCameras), 1);
    ASSERT_EQ(listedCameras.count, 1);
    cameraId = listedCameras.data[0].resID;
  }

  // The output on the rig's projector, claiming its display, shown, black.
  void StartOutput() {
    CLWIAP_DxDisplay p;
    p.view.fFlags = lw::kViewClaimDisplay;
    p.view.tMode = static_cast<int32_t>(lw::kShowVisible | lw::kShowMeasureRefresh);
    p.view.iDisplay = displayId;
    p.dxParam.bgColorPacked = 0xFF000000u;
    int32_t id = -2;
    int error = -1;
    ASSERT_EQ(session->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    output = static_cast<CLWIA_DxDisplay*>(runtime.deviceAgentRegistry.FindById(id, kWait, &error));
    ASSERT_NE(output, nullptr);
    CLWDataSet* set = nullptr;
    runtime.dataSetRegistry.FindByName(output->name, &set, kWait, nullptr);
    displaySet = set;
    ASSERT_NE(displaySet, nullptr);
    ASSERT_GE(rig->PresentCount(kProjector), 1u) << "the output presents into the rig";
  }

  // The camera agent on the rig's camera, streaming into its data set (the single
  // calibration's capture start: the request {0, 0, 1, 0, 0}, then a step).
  void StartCamera() {
    // The latency factor the camera agent reads from the front end when it starts.
    lw::SLWExtDSHInputDevInitParam pacing;
    ASSERT_EQ(runtime.frontend.GetExtDSHInputDevInitParam(&pacing, nullptr, kWait), 1);
    pacing.fImgLatency = cameraPacing;
    ASSERT_EQ(runtime.frontend.SetExtDSHInputDevInitParam(pacing, nullptr, kWait), 1);
    CLWIAP_DSHCamera p;
    p.bReuseExisting = 0;
    p.idImageCtrlSet = mediaCtrl.entityId;
    p.iCaptureOption = 2;
    lw::SLWCaptureDevice* device = p.vDevices.AddNew();
    ASSERT_NE(device, nullptr);
    device->iDeviceId = cameraId;
    device->bDeviceInfoValid = 1;
    device->iInputIndex = -1;
    int32_t id = -2;
    int error = -1;
    ASSERT_EQ(session->CreateDSHCameraAgent(&p, &resources, &id, &error), 1) << error;
    camera = runtime.deviceAgentRegistry.FindById(id, kWait, &error);
    ASSERT_NE(camera, nullptr);
    CLWDataSet* set = nullptr;
    runtime.dataSetRegistry.FindByName(camera->name, &set, kWait, nullptr);
    cameraSet = set;
    ASSERT_NE(cameraSet, nullptr);
    {
      SLWDataSetHold hold(cameraSet, true, session, kWait);
      lw::SLWCaptureRequest on;
      constexpr int32_t kCaptureOn[5] = {0, 0, 1, 0, 0};
      static_assert(sizeof(kCaptureOn) <= sizeof(on));
      std::memcpy(static_cast<void*>(&on), kCaptureOn, sizeof(kCaptureOn));
      const int32_t none = -1;
      const int32_t media = mediaCtrl.entityId;
      cameraSet->WriteLocked(session, kChannelCaptureRequest, &on);
      cameraSet->WriteLocked(session, kChannelCameraWordA, &none);
      cameraSet->WriteLocked(session, kChannelCameraWordB, &media);
      hold.Unlock(true);
    }
    ASSERT_EQ(CLWAgent::SendRequest(camera, AM_STEP, nullptr, kWait), 1);
    // The latency the concordance step measures and hands the camera: the rig's, plus four
    // frame times.
    if (!tellLatency) return;
    const lwos::rig::CameraModel& c = rig->model().camera;
    uint32_t latency = (c.latencyFrames + 4) * 1000 / c.fps;
    ASSERT_EQ(CLWAgent::SendRequest(camera, AM_SET_TIMEOUT, &latency, kWait), 1);
  }

  // The rig's noise-free grey code (0..1) at a camera pixel with the projector at grey g.
  double Code(int x, int y, int g) const {
    const uint8_t v = static_cast<uint8_t>(g);
    const cv::Vec3d c =
        rig->renderer().PredictCode({{0, 0, 0}, {v, v, v}}, rig->Settings(), {x, y});
    return (c[0] + c[1] + c[2]) / (3.0 * 255.0);
  }
  // The rig's black (its grey code with the projector dark) as the session's camera map, one
  // plane of float grey. The caller holds the session data set.
  void WriteBlackCameraMap() {
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    float* dark = Base::LayFloatGreySlot(kSlotCameraMap, cam.width, cam.height);
    ASSERT_NE(dark, nullptr);
    for (int y = 0; y < cam.height; ++y)
      for (int x = 0; x < cam.width; ++x)
        dark[y * cam.width + x] = static_cast<float>(Code(x, y, 0));
  }

  bool harder = false;  // set before SetUp: the harder rig
  // Set before SetUp: the camera agent takes a frame every this much of the latency it is told
  // (the core's default, 1: every 500 ms; 0.1 gets each of the rig camera's frames soon after it
  // is made, for a step that takes only frames exposed after its picture was presented).
  float cameraPacing = 1.0f;
  bool tellLatency = true;       // set before SetUp: the camera is told the rig's latency
  bool withDeviceAgents = true;  // set before SetUp: the output and the camera agent started
  std::shared_ptr<lwos::rig::VirtualRig> rig;
  std::shared_ptr<lwos::capture::CaptureBackend> cameraBackend;
  CLWDS_LimitedResources resources;
  CLWDS_AbstractResources compounds;
  CLWDS_ImgCntBoard board;
  CLWDS_ImgMediaCtrl mediaCtrl;
  int32_t displayId = -1;
  int32_t cameraId = -1;
  CLWIA_DxDisplay* output = nullptr;
  CLWDataSet* displaySet = nullptr;
  CLWAgent* camera = nullptr;
  CLWDataSet* cameraSet = nullptr;
};

}  // namespace LWRunTimeEnvironement::step_testing
