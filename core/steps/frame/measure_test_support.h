#pragma once
// The fixture of the measuring steps' tests: besides the session and its relay
// (step_test_support.h), display data sets standing in for output agents and a camera data set
// whose camera is the test's: each frame shows what the camera sees of the displays' levels at
// the moment it is taken, through a response the test sets. A frame is taken under the camera
// data set's exclusive hold, which waits while the step still works on the previous frame, so a
// level the step shows in that work is in the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/steps/frame/step_test_support.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement::step_testing {

inline constexpr int32_t kCameraWidth = 96;
inline constexpr int32_t kCameraHeight = 64;
inline constexpr uint32_t kFrameInterval = 3;  // ms, the frames' duration stamp

template <typename SessionSet>
class MeasureFixture : public StepFixture<SessionSet> {
 protected:
  using Base = StepFixture<SessionSet>;
  using Base::runtime;
  using Base::session;
  using Base::sessionSet;

  // The camera's value (0..1) at a pixel for the level (0..1) of each display.
  using Response = std::function<float(const std::vector<float>& levels, int32_t x, int32_t y)>;

  void SetUp() override {
    ASSERT_EQ(RegisterStepClasses(), 1);
    Base::SetUp();
    camera = Base::MakeAgent(&runtime, "IA_CAMERA", kRoleInterfaceAgent, 23);
    ASSERT_EQ(camera->Start(nullptr), 1);
    ASSERT_EQ(camera->StartThread(), 1);
    Base::Activate(camera.get());
    cameraSet = Register<CLWDS_DSHCamera>("IA_CAMERA", camera.get());
    lw::SLWImageDesc frame;
    ASSERT_EQ(lw::SLWImageDesc::Set(&frame, "camera", kCameraWidth, kCameraHeight, lw::LW_PF_BGR24,
                                    1, 0, 0, 0),
              1);
    SLWDataSetHold hold(cameraSet, true, camera.get(), kWait);
    ASSERT_EQ(cameraSet->WriteChannel(44, &frame, camera.get()), 1);
  }
  void TearDown() override {
    StopCamera();
    session->processAgents.StopAll(kWait);
    std::vector<CLWDataSet*> sets(displaySets.begin(), displaySets.end());
    sets.push_back(cameraSet);
    for (CLWDataSet* set : sets) {
      CLWDataSet* removed = nullptr;
      int error = 0;
      runtime.dataSetRegistry.RemoveById(set->entityId, &removed, kWait, &error);
      delete removed;
    }
    int error = 0;
    CLWAgent::Stop(camera.get(), kWait, &error);
    for (auto& display : displays) CLWAgent::Stop(display.get(), kWait, &error);
    Base::TearDown();
    for (const char* name :
         {"CLWPA_CalibHelper", "CLWPA_CalibDevSel", "CLWPA_AutoBright", "CLWPA_CalibDevConc",
          "CLWPA_AutoThreshold", "CLWPA_EstimateGeom", "CLWPA_EstimateColor"}) {
      UnregisterAgentClass(name);
    }
  }
  template <typename Set>
  Set* Register(const char* name, CLWAgent* owner) {
    return registry_testing::RegisterDataSet<Set>(&runtime, name, owner);
  }
  // A display data set with its agent, which answers the output-rectangle request with
  // displayWidth x displayHeight.
  CLWDS_DxDisplay* AddDisplay(const char* name) {
    displays.push_back(Base::MakeAgent(&runtime, name, kRoleInterfaceAgent, 24));
    testing_support::TestAgent* agent = displays.back().get();
    agent->handler = [this](int*, int32_t*, int32_t code, intptr_t parameter) {
      if (code != 27 || parameter == 0) return 1;
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      const int32_t rect[4] = {0, 0, displayWidth, displayHeight};
      std::memcpy(completion->payload, rect, sizeof rect);
      return 1;
    };
    EXPECT_EQ(agent->Start(nullptr), 1);
    EXPECT_EQ(agent->StartThread(), 1);
    Base::Activate(agent);
    displaySets.push_back(Register<CLWDS_DxDisplay>(name, displays.back().get()));
    return displaySets.back();
  }

  void StartCamera() {
    cameraThread = std::thread([this] {
      while (!stop.load()) {
        if (cameraSet->Lock(true, camera.get(), kWait) != 1) continue;
        {
          // The displays stay as the frame shows them until the frame is handed over, so that
          // a step that shows a level and then re-arms its camera link never takes a frame of
          // the level before.
          std::vector<std::unique_ptr<SLWDataSetHold>> held;
          for (size_t i = 0; i < displaySets.size(); ++i) {
            held.push_back(
                std::make_unique<SLWDataSetHold>(displaySets[i], false, displays[i].get(), kWait));
          }
          TakeFrame();
          CLWDataSet::UnlockAndNotify(camera.get(), cameraSet, nullptr, true);
        }
        // The camera's frame interval; nothing waits on it.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  void StopCamera() {
    stop = true;
    if (cameraThread.joinable()) cameraThread.join();
  }
  // The levels the displays show (their images' grey), noted when they change; the camera
  // holds the displays' data sets.
  std::vector<float> ShownLevels() {
    std::vector<float> levels;
    for (size_t i = 0; i < displaySets.size(); ++i) {
      CLWDS_DxDisplay* set = displaySets[i];
      SLWDxContent* record = nullptr;
      set->ReadChannel(kChannelCalibStateAAddress, &record, displays[i].get());
      uint8_t grey = 0;
      if (record != nullptr && record->tSource == kContentSourcePlanes &&
          record->image.planes.count > 0 && record->image.planes[0] != nullptr &&
          record->image.planes[0]->data != nullptr) {
        grey = record->image.planes[0]->data[0];
      }
      levels.push_back(grey / 255.0f);
    }
    std::lock_guard<std::mutex> lock(shownMutex);
    if (!levels.empty() && (shown.empty() || shown.back() != levels[0])) {
      shown.push_back(levels[0]);
      shownChanged.notify_all();
    }
    return levels;
  }
  // Waits until the camera saw display 0 show that grey byte; false after the time-out.
  bool WaitShown(uint8_t grey) {
    std::unique_lock<std::mutex> lock(shownMutex);
    return shownChanged.wait_for(lock, std::chrono::milliseconds(kWait), [&] {
      return !shown.empty() && std::lround(shown.back() * 255.0f) == grey;
    });
  }
  std::vector<float> Shown() {
    std::lock_guard<std::mutex> lock(shownMutex);
    return shown;
  }

  // The camera's value (0..1) at a pixel from the picture display 0 shows (null: none); used
  // instead of response when set.
  using PictureResponse = std::function<float(const lw::SLWImage* shown, int32_t x, int32_t y)>;
  PictureResponse pictureResponse;
  // The mean (0..1) of the pixels of an 8-bit grey picture (null: none) a camera pixel covers.
  static float Covered(const lw::SLWImage* shown, int32_t x, int32_t y) {
    if (shown == nullptr || shown->planes.count == 0 || shown->planes[0] == nullptr) return 0.0f;
    const lw::SLWImageDesc& d = shown->desc;
    const int32_t x0 = x * d.Width / kCameraWidth, x1 = (x + 1) * d.Width / kCameraWidth;
    const int32_t y0 = y * d.Height / kCameraHeight, y1 = (y + 1) * d.Height / kCameraHeight;
    float sum = 0.0f;
    for (int32_t yy = y0; yy < y1; ++yy)
      for (int32_t xx = x0; xx < x1; ++xx) sum += shown->planes[0]->data[yy * d.BytPerLn + xx];
    return sum / (255.0f * static_cast<float>((x1 - x0) * (y1 - y0)));
  }
  int32_t displayWidth = 256;
  int32_t displayHeight = 128;
  // Whether frames carry their duration; without it each is stamped with its time alone, as by a
  // camera that lays out its image afresh for every frame.
  bool stampDuration = true;

  std::unique_ptr<testing_support::TestAgent> camera;
  std::vector<std::unique_ptr<testing_support::TestAgent>> displays;
  CLWDS_DSHCamera* cameraSet = nullptr;
  std::vector<CLWDS_DxDisplay*> displaySets;
  Response response;

 private:
  void TakeFrame() {
    const std::vector<float> levels = ShownLevels();
    lw::SLWImageBuffer* plane = nullptr;
    cameraSet->ReadChannel(42, &plane, camera.get());
    if (plane == nullptr || plane->data == nullptr || (!response && !pictureResponse)) return;
    const lw::SLWImage* picture = nullptr;
    if (pictureResponse && !displaySets.empty()) {
      SLWDxContent* record = nullptr;
      displaySets[0]->ReadChannel(kChannelCalibStateAAddress, &record, displays[0].get());
      if (record != nullptr && record->tSource == kContentSourcePlanes) picture = &record->image;
    }
    const uint32_t stride = plane->size / kCameraHeight;
    for (int32_t y = 0; y < kCameraHeight; ++y) {
      for (int32_t x = 0; x < kCameraWidth; ++x) {
        const float value = std::clamp(
            pictureResponse ? pictureResponse(picture, x, y) : response(levels, x, y), 0.0f, 1.0f);
        const auto v = static_cast<uint8_t>(std::lround(value * 255.0f));
        uint8_t* pixel = plane->data + y * stride + x * 3;
        pixel[0] = pixel[1] = pixel[2] = v;
      }
    }
    plane->state = 1;
    tick += kFrameInterval;
    plane->fillTick = tick;
    plane->fillInterval = stampDuration ? kFrameInterval : 0;
  }

  std::thread cameraThread;
  std::atomic<bool> stop{false};
  std::mutex shownMutex;
  std::condition_variable shownChanged;
  std::vector<float> shown;
  uint32_t tick = 1000;
};

}  // namespace LWRunTimeEnvironement::step_testing
