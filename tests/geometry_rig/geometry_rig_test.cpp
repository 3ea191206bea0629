// The geometry step's line method end to end: made through the scheduler's creator under a
// session data set, it shows its patterns on a display output on the test's X server (which
// answers its rectangle and renders its maps on the GPU, message 32), and a camera agent of the
// test delivers frames of what the output's content record shows, seen through the virtual
// rig: one projector on a wall, its response, light fall-off and vignetting, and the camera's
// lens, exposure and (on the harder rig) noise and distortion. The camera-to-projector map is
// checked against the rig's truth: where each camera pixel's ray meets the screen, and which
// projector pixel lights that point.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/agents/data_set_hold.h"
#include "core/agents/registry_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "core/runtime/records/option_records.h"
#include "core/steps/devices/auto_threshold_step.h"
#include "core/steps/frame/session_slots.h"
#include "core/steps/geometry/geometry_test_support.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/os/clock.h"
#include "platform/rig/rig_render.h"
#include "platform/rig/virtual_rig.h"

namespace LWRunTimeEnvironement {
namespace {

using output_testing::kWait;

constexpr int32_t kProjectorWidth = 160;  // display 1 of the output fixture
constexpr int32_t kProjectorHeight = 120;
constexpr int32_t kCameraWidth = 128;
constexpr int32_t kCameraHeight = 96;
constexpr int32_t kSlotProjectorMap = 3;
constexpr float kLevel = 0.8f;

// One projector throwing a 2000 x 1500 mm image onto a wall from 3 m, a camera 4.2 m away that
// sees all of it and the wall around it.
lwos::rig::RigModel WallRig(bool harder) {
  lwos::rig::RigModel model;
  lwos::rig::ProjectorModel p;
  p.name = "projector";
  p.pose.position = {0, 0, 3000};
  p.pose.target = {0, 0, 0};
  p.intrinsics.width = kProjectorWidth;
  p.intrinsics.height = kProjectorHeight;
  p.intrinsics.fx = p.intrinsics.fy = 240;
  p.vignetting = harder ? 0.3 : 0.1;
  model.projectors.push_back(p);
  model.screen.width = 4000;
  model.screen.height = 3000;
  model.camera.pose.position = {100, 200, 4200};
  model.camera.pose.target = {0, 0, 0};
  model.camera.intrinsics.width = kCameraWidth;
  model.camera.intrinsics.height = kCameraHeight;
  model.camera.intrinsics.fx = model.camera.intrinsics.fy = 180;
  if (harder) {
    model.camera.readNoise = 1.5;
    model.camera.shotNoise = 1.5;
    model.camera.intrinsics.distortion = {-0.08, 0.01, 0, 0, 0};
  }
  return model;
}

class GeometryRigTest : public output_testing::DxDisplayAgentTest,
                        public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DxDisplayAgentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(RegisterStepClasses(), 1);
    // The triangles that fill the maps' holes span a few pixels of these small maps (the option
    // is relative to a map's size; its default suits full-size cameras); no agent reads it yet.
    edgeOption = lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize;
    lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize = 0.05f;
    lw::SetDxOutputDeviceMaker(nullptr);  // the GL device on the output window
    output = MakeOutput(false);
    ASSERT_NE(output, nullptr);
    display = output->pOwnLink->pDataSet;
    std::string why;
    rig = lwos::rig::VirtualRig::Create(WallRig(GetParam()), &why);
    ASSERT_NE(rig, nullptr) << why;
    renderer = std::make_unique<lwos::rig::RigRenderer>(
        rig->model(), std::shared_ptr<const lwos::rig::RigGeometry>(rig, &rig->geometry()));

    camera = std::make_unique<testing_support::TestAgent>(kRoleInterfaceAgent, 23);
    CLWAgentCreateParam cameraParam;
    ASSERT_TRUE(testing_support::PrepareParam(&cameraParam, &runtime, "IA_CAMERA", kWait));
    ASSERT_EQ(camera->Create(&cameraParam), 1);
    ASSERT_EQ(camera->Start(nullptr), 1);
    ASSERT_EQ(camera->StartThread(), 1);
    ASSERT_EQ(ActivateWait(camera.get(), AM_ACTIVATE_WAIT), 1);
    cameraSet = Register<CLWDS_DSHCamera>("IA_CAMERA", camera.get());
    sessionSet = Register<CLWDS_SingleCalib>("SA_MULTICALIB_1", scheduler.get());
    lw::SLWImageDesc frame;
    ASSERT_EQ(lw::SLWImageDesc::Set(&frame, "camera", kCameraWidth, kCameraHeight, lw::LW_PF_BGR24,
                                    1, 0, 0, 0),
              1);
    {
      SLWDataSetHold hold(cameraSet, true, camera.get(), kWait);
      ASSERT_EQ(cameraSet->WriteChannel(44, &frame, camera.get()), 1);
    }
    WriteSessionRecords();
  }
  void TearDown() override {
    stop = true;
    if (cameraThread.joinable()) cameraThread.join();
    if (scheduler) scheduler->processAgents.StopAll(kWait);
    int error = 0;
    for (CLWDataSet* set :
         {static_cast<CLWDataSet*>(sessionSet), static_cast<CLWDataSet*>(cameraSet)}) {
      if (set == nullptr) continue;
      CLWDataSet* removed = nullptr;
      runtime.dataSetRegistry.RemoveById(set->entityId, &removed, kWait, &error);
      delete removed;
    }
    if (camera) CLWAgent::Stop(camera.get(), kWait, &error);
    DxDisplayAgentTest::TearDown();
    UnregisterAgentClass("CLWPA_EstimateGeom");
    lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize = edgeOption;
  }
  template <typename Set>
  Set* Register(const char* name, CLWAgent* owner) {
    return registry_testing::RegisterDataSet<Set>(&runtime, name, owner);
  }

  // The frame the camera takes while the projector shows picture (8-bit grey or BGR of the
  // projector's size; anything else is black).
  cv::Mat Frame(const lw::SLWImage* picture) {
    cv::Mat shown(kProjectorHeight, kProjectorWidth, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    const lw::SLWImageBuffer* plane =
        picture != nullptr ? lw::SLWImage::GetPlane(picture, 0) : nullptr;
    if (plane != nullptr && plane->data != nullptr && picture->desc.Width == kProjectorWidth &&
        picture->desc.Height == kProjectorHeight) {
      const bool grey = picture->desc.tImage == lw::LW_PF_GREY8;
      const cv::Mat source(kProjectorHeight, kProjectorWidth, grey ? CV_8UC1 : CV_8UC3, plane->data,
                           static_cast<size_t>(picture->desc.BytPerLn));
      cv::cvtColor(source, shown, grey ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
    }
    cv::Mat out;
    renderer->Render({shown}, rig->Settings(), frameNumber++, &out);
    return out;
  }

  void WriteSessionRecords() {
    // The threshold: half the signal of the pattern level over black at the camera's centre.
    const cv::Point centre(kCameraWidth / 2, kCameraHeight / 2);
    const auto grey = static_cast<uint8_t>(kLevel * 255.0f);
    const double lit =
        rig->renderer().PredictCode({{grey, grey, grey}}, rig->Settings(), centre)[1];
    const double dark = rig->renderer().PredictCode({{0, 0, 0}}, rig->Settings(), centre)[1];
    const auto threshold = static_cast<float>(0.5 * (lit - dark) / 255.0);
    lw::SLWAutoBrightParam bright;
    bright.fFullPrjBrightness = kLevel;
    const lw::SLWThresholdCtrl ctrl = geometry_testing::MeasuredThreshold(threshold);
    lw::SLWMethDesc method;
    method.SetDefaults();
    method.tCorrGeom = 1;
    CLWAgent* owner = scheduler.get();
    SLWDataSetHold hold(sessionSet, true, owner, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(owner, kChannelAutoBrightParam, &bright), 1);
    ASSERT_EQ(sessionSet->WriteLocked(owner, kChannelThresholdCtrl, &ctrl), 1);
    ASSERT_EQ(sessionSet->WriteLocked(owner, kChannelMethod, &method), 1);
    for (const auto& [slot, width, height, planes] :
         {std::array<int32_t, 4>{kSlotCameraMap, kCameraWidth, kCameraHeight, 4},
          std::array<int32_t, 4>{kSlotProjectorMap, kProjectorWidth, kProjectorHeight, 3}}) {
      lw::SLWImageDesc desc;
      ASSERT_EQ(
          lw::SLWImageDesc::Set(&desc, "map", width, height, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0),
          1);
      ASSERT_EQ(sessionSet->WriteLocked(owner, ImageSlotChannelNumber(slot, 2), &desc), 1);
    }
    // The dark reference in plane 0 of the camera map: a frame of black.
    const cv::Mat black = Frame(nullptr);
    float* reference = Plane(kSlotCameraMap, 0);
    ASSERT_NE(reference, nullptr);
    for (int32_t i = 0; i < kCameraHeight; ++i)
      for (int32_t j = 0; j < kCameraWidth; ++j)
        for (int c = 0; c < 3; ++c)
          reference[3 * (i * kCameraWidth + j) + c] = black.at<cv::Vec3b>(i, j)[c] / 255.0f;
  }
  // The floats of a plane of a session image; the caller holds the session data set.
  float* Plane(int32_t slot, int32_t index) {
    CLWAgent* owner = scheduler.get();
    lw::SLWImageBuffer* plane = nullptr;
    if (sessionSet->WriteLocked(owner, ImageSlotChannelNumber(slot, 3), &index) != 1 ||
        sessionSet->ReadLocked(owner, ImageSlotChannelNumber(slot, 1), &plane) != 1 ||
        plane == nullptr) {
      return nullptr;
    }
    plane->state = 1;
    return reinterpret_cast<float*>(plane->data);
  }

  // Each frame shows what the output's content record holds when it is taken, under the camera
  // data set's exclusive hold, which waits while the step still works on the previous frame.
  void StartCamera() {
    cameraThread = std::thread([this] {
      while (!stop.load()) {
        if (cameraSet->Lock(true, camera.get(), kWait) != 1) continue;
        TakeFrame();
        CLWDataSet::UnlockAndNotify(camera.get(), cameraSet, nullptr, true);
      }
    });
  }
  // A frame is stamped with the moment it reads what the output shows, on the clock the output
  // stamps its presents with, as a camera driver stamps its buffer: a made-up count would lie
  // hours before every present on a machine up that long, and the step would take no frame
  // until enough frames had pushed the count past the clock.
  void TakeFrame() {
    cv::Mat frame;
    uint32_t exposedAt = 0;
    {
      SLWDataSetHold hold(display, false, camera.get(), kWait);
      exposedAt = lwos::GetTickCount();
      SLWDxContent* record = nullptr;
      display->ReadChannel(kChannelCalibStateAAddress, &record, camera.get());
      frame = Frame(record != nullptr && record->tSource == kContentSourcePlanes ? &record->image
                                                                                 : nullptr);
    }
    lw::SLWImageBuffer* plane = nullptr;
    cameraSet->ReadChannel(42, &plane, camera.get());
    if (plane == nullptr || plane->data == nullptr) return;
    const uint32_t stride = plane->size / kCameraHeight;
    for (int32_t y = 0; y < kCameraHeight; ++y)
      std::memcpy(plane->data + y * stride, frame.ptr(y), kCameraWidth * 3);
    plane->state = 1;
    plane->fillTick = exposedAt;
    plane->fillInterval = 33;
  }
  int32_t WaitForEnd(CLWAgent* step) {
    const auto param = reinterpret_cast<intptr_t>(step);
    const auto isEnd = [param](const loop_testing::Handled& e) {
      return (e.code == AM_CHILD_DONE || e.code == AM_CHILD_FAILED) && e.parameter == param;
    };
    // A whole measuring step, not one message: its bound is the rig steps' own.
    constexpr uint32_t kStepEndWait = 120000;  // ms; only reached when something is broken
    if (!scheduler->log.WaitForEntry(isEnd, kStepEndWait)) return -1;
    for (const auto& e : scheduler->log.Entries()) {
      if (isEnd(e)) return e.code;
    }
    return -1;
  }

  CLWIA_DxDisplay* output = nullptr;
  CLWDataSet* display = nullptr;
  std::shared_ptr<lwos::rig::VirtualRig> rig;
  std::unique_ptr<lwos::rig::RigRenderer> renderer;
  uint64_t frameNumber = 0;
  std::unique_ptr<testing_support::TestAgent> camera;
  CLWDS_DSHCamera* cameraSet = nullptr;
  CLWDS_SingleCalib* sessionSet = nullptr;
  std::thread cameraThread;
  std::atomic<bool> stop{false};
  float edgeOption = lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize;
};

TEST_P(GeometryRigTest, TheLineMethodsMapMatchesTheRigsTruth) {
  const bool harder = GetParam();
  StartCamera();
  CLWAgent* step = nullptr;
  int error = 0;
  ASSERT_EQ(
      scheduler->CreateEstimateGeomAgent("PA_GEOMETRICS_SC", cameraSet->entityId, display->entityId,
                                         sessionSet->entityId, -1, 0, &step, &error),
      1)
      << error;
  const SLWAgentLinkEntry start{scheduler.get(), step, scheduler.get(), 2, AM_TICK, 0, 1};
  ASSERT_EQ(scheduler->processAgents.startMessages.PushBack(start), 1);
  ASSERT_EQ(scheduler->processAgents.StartAll(kWait), 1);
  ASSERT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  stop = true;
  cameraThread.join();

  const lwos::rig::RigGeometry& g = rig->geometry();
  SLWDataSetHold hold(sessionSet, true, scheduler.get(), kWait);
  const float* c2p = Plane(kSlotCameraMap, 3);
  ASSERT_NE(c2p, nullptr);
  const geometry_testing::MapScore score = geometry_testing::ScoreCameraMap(
      c2p, kCameraWidth, kCameraHeight, kProjectorWidth, kProjectorHeight, true,
      [&](int32_t j, int32_t i, geometry_testing::ProjectorPoint* point) {
        return geometry_testing::RigSeenAt(g, j, i, point);
      });
  std::printf(
      "%s rig, line method: camera-to-projector %.3f projector px RMS, %.3f max over %d "
      "camera pixels, %d without a coordinate\n",
      harder ? "harder" : "default", score.rms, score.worst, score.counted, score.missing);
  EXPECT_GT(score.counted, 3000);
  EXPECT_LE(score.missing, score.counted / 200);
  EXPECT_LT(score.rms, harder ? 1.0 : 0.5);

  // The projector-to-camera map the output filled: each projector pixel the camera sees points
  // at camera pixels that see it (the splat truncates, so within a pixel or two).
  const float* p2c = Plane(kSlotProjectorMap, 0);
  ASSERT_NE(p2c, nullptr);
  int seen = 0, far = 0;
  for (int32_t y = 3; y < kProjectorHeight - 3; ++y) {
    for (int32_t x = 3; x < kProjectorWidth - 3; ++x) {
      const float* p = p2c + 3 * (y * kProjectorWidth + x);
      if (p[2] < 0.5f) continue;
      ++seen;
      const cv::Point2d camera(p[0] * kCameraWidth, p[1] * kCameraHeight);
      const cv::Vec3d direction = g.camera().Ray(camera);
      double t = 0.0;
      cv::Vec3d normal;
      cv::Point2d back;
      far += !g.screen().Intersect(g.camera().position(), direction, 0.0, &t, &normal) ||
                     !g.SurfaceToProjector(0, g.camera().position() + t * direction, &back) ||
                     std::hypot(back.x - x, back.y - y) > 3.0
                 ? 1
                 : 0;
    }
  }
  EXPECT_GT(seen, (kProjectorWidth - 6) * (kProjectorHeight - 6) * 9 / 10);
  EXPECT_LE(far, seen / 100);
  // A Direct3D output's result grid: a regular 2 x 2 grid.
  lw::SLWWarpGrid grid;
  ASSERT_EQ(sessionSet->ReadLocked(scheduler.get(), kChannelWarpGrid, &grid), 1);
  EXPECT_EQ(grid.tPtTopo, lw::kGridTopoRegular);
  EXPECT_EQ(grid.points.Count(), 4);
}

INSTANTIATE_TEST_SUITE_P(DefaultAndHarder, GeometryRigTest, ::testing::Values(false, true));

}  // namespace
}  // namespace LWRunTimeEnvironement
