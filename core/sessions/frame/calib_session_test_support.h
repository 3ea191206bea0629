#pragma once
// What the calibration session tests share: a script of what each stand-in step agent ends with
// (registered under the step classes' names; the geometry stand-in leaves maps as the geometry
// step does, the device selection stand-in the choice a test gives), stand-in display output
// and camera agents with the output and camera data sets, and a runtime with the real resource
// and calibration stores. Include after GoogleTest.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_test_support.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/sessions/frame/session_test_support.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement::session_testing {

using registry_testing::kWait;

inline constexpr int32_t kCameraW = 80;
inline constexpr int32_t kCameraH = 60;
inline constexpr int32_t kDisplayW = 64;
inline constexpr int32_t kDisplayH = 48;
inline constexpr int32_t kAgentMsgCaptureRecord = 38;

// What each stand-in step ends with, by its base name, in the order the steps run.
struct Script {
  std::mutex mutex;
  std::map<std::string, std::vector<int32_t>> outcomes;
  std::map<std::string, int> runs;
  CLWDataSet* session = nullptr;
  std::function<void()> afterGeometry;
  // While set, the multi-projector colour step goes on cycling and never ends by itself: a run
  // that is stopped then is stopped mid-run, however fast the other steps were.
  std::atomic<bool> holdColour{false};
  // What the multi-projector device selection leaves in the session's data set (unset: its
  // lists' choice stays).
  std::function<void(CLWDataSet* session, CLWAgent* step)> chooseMulti;
  int32_t Take(const std::string& step) {
    std::lock_guard<std::mutex> lock(mutex);
    const int run = runs[step]++;
    const auto& list = outcomes[step];
    return run < static_cast<int>(list.size()) ? list[run] : 0;
  }
  int Runs(const std::string& step) {
    std::lock_guard<std::mutex> lock(mutex);
    return runs[step];
  }
};
inline Script* gScript = nullptr;

// Fills the session's camera map (slot 2) and projector map (slot 3) as a geometry step would: a
// projector pixel (x, y) is seen at camera position (0.1 + 0.8 x / W, 0.1 + 0.8 y / H).
inline void WriteMeasuredMaps(CLWDataSet* session, CLWAgent* step) {
  SLWDataSetHold hold(session, true, step, kWait);
  lw::SLWImageDesc desc;
  session->ReadLocked(step, ImageSlotChannelNumber(3, 2), &desc);
  for (int32_t plane = 0; plane < desc.tDesired; ++plane) {
    session->WriteLocked(step, ImageSlotChannelNumber(3, 3), &plane);
    lw::SLWImageBuffer* buffer = nullptr;
    session->ReadLocked(step, ImageSlotChannelNumber(3, 1), &buffer);
    if (buffer == nullptr || plane != 0) continue;
    for (int32_t y = 0; y < desc.Height; ++y) {
      auto* p = reinterpret_cast<float*>(buffer->data + static_cast<size_t>(y) * desc.BytPerLn);
      for (int32_t x = 0; x < desc.Width; ++x, p += 3) {
        p[0] = 0.1f + 0.8f * static_cast<float>(x) / static_cast<float>(desc.Width);
        p[1] = 0.1f + 0.8f * static_cast<float>(y) / static_cast<float>(desc.Height);
        p[2] = 1.0f;
      }
    }
    buffer->state = 1;
  }
  lw::SLWImageDesc cameraDesc;
  session->ReadLocked(step, ImageSlotChannelNumber(2, 2), &cameraDesc);
  const int32_t plane = 3;
  session->WriteLocked(step, ImageSlotChannelNumber(2, 3), &plane);
  lw::SLWImageBuffer* buffer = nullptr;
  session->ReadLocked(step, ImageSlotChannelNumber(2, 1), &buffer);
  if (buffer == nullptr) return;
  for (int32_t y = 0; y < cameraDesc.Height; ++y) {
    auto* p = reinterpret_cast<float*>(buffer->data + static_cast<size_t>(y) * cameraDesc.BytPerLn);
    for (int32_t x = 0; x < cameraDesc.Width; ++x, p += 3) {
      const float u = static_cast<float>(x) / static_cast<float>(cameraDesc.Width);
      const float v = static_cast<float>(y) / static_cast<float>(cameraDesc.Height);
      const bool seen = u >= 0.1f && u < 0.9f && v >= 0.1f && v < 0.9f;
      p[0] = seen ? (u - 0.1f) / 0.8f : 0.0f;
      p[1] = seen ? (v - 0.1f) / 0.8f : 0.0f;
      p[2] = seen ? 1.0f : 0.0f;
    }
  }
  buffer->state = 1;
}

// The dot grid the geometry step leaves in slot 5: projector positions with the camera positions
// they were seen at, as the projector map above has them.
inline void WriteExternalGrid(CLWDataSet* session, CLWAgent* step) {
  constexpr int32_t kNodes = 5;
  SLWDataSetHold hold(session, true, step, kWait);
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, kNodes, kNodes, lw::LW_PF_WARP_GRID, 1, 0, 0, 0);
  session->WriteLocked(step, ImageSlotChannelNumber(5, 2), &desc);
  const int32_t plane = 0;
  session->WriteLocked(step, ImageSlotChannelNumber(5, 3), &plane);
  lw::SLWImageBuffer* buffer = nullptr;
  session->ReadLocked(step, ImageSlotChannelNumber(5, 1), &buffer);
  if (buffer == nullptr) return;
  for (int32_t r = 0; r < kNodes; ++r) {
    auto* row =
        reinterpret_cast<lw::SLWGridEntry*>(buffer->data + static_cast<size_t>(r) * desc.BytPerLn);
    for (int32_t c = 0; c < kNodes; ++c) {
      const float u = static_cast<float>(c) / (kNodes - 1);
      const float v = static_cast<float>(r) / (kNodes - 1);
      lw::InitGridEntry(&row[c]);
      row[c].fUse = 1;
      row[c].Position = {u, v, 0.0f};
      row[c].Texture = {0.1f + 0.8f * u, 0.1f + 0.8f * v, 1.0f};
    }
  }
  buffer->state = 1;
  // A measured grid of topology 3 or less: the session stores a regular 2 x 2 grid instead.
  lw::SLWWarpGrid grid;
  lw::SLWWarpGrid::InitRegular(&grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3);
  session->WriteLocked(step, kChannelWarpGrid, &grid);
}

// What the device selection leaves: the second display and the first camera of the lists.
inline void ChooseDevices(CLWDataSet* session, CLWAgent* step) {
  SLWDataSetHold hold(session, true, step, kWait);
  lw::SLWSessionDeviceArray* displays = nullptr;
  lw::SLWSessionOutputArray* cameras = nullptr;
  session->ReadLocked(step, kChannelDeviceEntriesAddress, &displays);
  session->ReadLocked(step, kChannelOutputEntriesAddress, &cameras);
  if (displays == nullptr || cameras == nullptr || displays->count < 2 || cameras->count < 1)
    return;
  lw::SLWSessionEntryArray selection;
  selection.PushBack(
      lw::SLWSessionEntry{{(*displays)[1].device.resID, (*cameras)[0].iWords[4], -1, 0}});
  session->WriteLocked(step, kChannelSessionEntries, &selection);
}

// The stand-in step agents alive (each runs its own thread while it lives).
inline std::atomic<int> gLiveSteps{0};

class ScriptedStep : public CLWStepAgent {
 public:
  ScriptedStep() : CLWStepAgent(30) { ++gLiveSteps; }
  ~ScriptedStep() override { --gLiveSteps; }
  static CLWAgent* Make() { return new ScriptedStep; }
  int OnCreate(CLWParam*) override {
    BeginCycles();
    return 1;
  }

 protected:
  int OnCycle(int* error) override {
    const std::string base = BaseName();
    if (base == "PA_COLOR_MC" && gScript->holdColour.load()) return 1;
    const int32_t outcome = gScript->Take(base);
    if (outcome == 0 && base == "PA_CALIBDEVSEL_SC") ChooseDevices(gScript->session, this);
    if (outcome == 0 && base == "PA_CALIBDEVSEL_MC" && gScript->chooseMulti) {
      gScript->chooseMulti(gScript->session, this);
    }
    if (outcome == 0 && (base == "PA_GEOMETRICS_SC" || base == "PA_GEOMETRICS_MC")) {
      WriteMeasuredMaps(gScript->session, this);
      WriteExternalGrid(gScript->session, this);
      if (gScript->afterGeometry) gScript->afterGeometry();
    }
    if (outcome == 0) return 0;
    *error = outcome;
    return -1;
  }

 private:
  std::string BaseName() const {
    std::string full = name;
    for (const char* base :
         {"PA_CALIBDEVSEL_SC", "PA_CALIBHELPER_SC", "PA_DEVCONC_SC", "PA_AUTOBRIGHT_SC",
          "PA_THRESHOLD_SC", "PA_GEOMETRICS_SC", "PA_COLOR_SC", "PA_LWCORR_SC", "PA_CALIBDEVSEL_MC",
          "PA_PRECALIB_PARAM_MC", "PA_DEVCONC_MC", "PA_AUTOBRIGHT_MC", "PA_THRESHOLD_MC",
          "PA_BUBBLEINSPECT_MC", "PA_GEOMETRICS_MC", "PA_COLOR_MC", "PA_LWCORR_MC",
          "PA_MANUALMP_MC"}) {
      if (full.rfind(base, 0) == 0) return base;
    }
    return full;
  }
};

// The capture mode the stand-in camera names in its capture record (38) when a test sets one;
// unset, the record asked for comes back as it was.
inline constexpr int32_t kNoStandInCaptureMode = -100;
inline std::atomic<int32_t> gStandInCaptureMode{kNoStandInCaptureMode};

// The display output and the camera as far as the session meets them: their data sets, the
// output rectangle (27), the capture record (38), the input data set (28) and the capture start
// (23).
template <typename OwnSet, int32_t Type>
class DeviceStandIn : public testing_support::TestAgent {
 public:
  DeviceStandIn() : TestAgent(kRoleInterfaceAgent, Type) {
    handler = [this](int*, int32_t* result, int32_t code, intptr_t parameter) {
      return Handle(result, code, parameter);
    };
  }
  static CLWAgent* Make() { return new DeviceStandIn; }
  int Create(CLWParam* param) override {
    if (TestAgent::Create(param) != 1) return -1;
    auto* own = new OwnSet;
    CLWDataSetCreateParam ownParam;
    if (InitDataSetParam(name, &ownParam, this) != 1 || own->Create(&ownParam) != 1) {
      delete own;
      return -1;
    }
    if constexpr (std::is_same_v<OwnSet, CLWDS_DSHCamera>) {
      lw::SLWImageDesc::Set(&own->image.desc, nullptr, kCameraW, kCameraH, 1, 1, 0, 0, 0);
    }
    int error = 0;
    SLWNotifyParam notify;
    return links.Connect(&error, own, &notify, kLinkPlain) == 1 ? 1 : -1;
  }
  static int32_t Rect(int32_t i) { return i == 2 ? kDisplayW : i == 3 ? kDisplayH : 0; }

 private:
  int Handle(int32_t* result, int32_t code, intptr_t parameter) {
    auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
    if (code == kAgentMsgClientRect && completion != nullptr && completion->payload != nullptr) {
      auto* rect = static_cast<int32_t*>(completion->payload);
      for (int32_t i = 0; i < 4; ++i) rect[i] = Rect(i);
    }
    if (code == kAgentMsgContentInfo && completion != nullptr && completion->payload != nullptr) {
      auto* info = static_cast<SLWDisplayContentInfo*>(completion->payload);
      for (int32_t i = 0; i < 4; ++i) info->rect[i] = Rect(i);
    }
    const int32_t captureMode = gStandInCaptureMode.load();
    if (code == kAgentMsgCaptureRecord && captureMode != kNoStandInCaptureMode &&
        completion != nullptr && completion->payload != nullptr) {
      static_cast<lw::SLWCaptureDeviceInfo*>(completion->payload)->iMode = captureMode;
    }
    if (code == kAgentMsgUciId && completion != nullptr && completion->payload != nullptr) {
      *static_cast<int32_t*>(completion->payload) = -1;
      *result = -1;
      return 1;
    }
    *result = 1;
    return 1;
  }
};
using DisplayStandIn = DeviceStandIn<CLWDS_DxDisplay, 3>;
using CameraStandIn = DeviceStandIn<CLWDS_DSHCamera, 5>;

inline const char* const kStepClasses[] = {
    "CLWPA_CalibDevSel",   "CLWPA_CalibHelper",   "CLWPA_CalibDevConc",
    "CLWPA_AutoBright",    "CLWPA_AutoThreshold", "CLWPA_EstimateGeom",
    "CLWPA_EstimateColor", "CLWPA_LWCorrection",  "CLWPA_BubbleInspect"};

class CalibSessionTest : public SessionRuntimeTest {
 protected:
  void SetUp() override {
    gScript = &script;
    int error = 0;
    ASSERT_EQ(RegisterSessionClasses(), 1);
    for (const char* step : kStepClasses) {
      ASSERT_EQ(RegisterAgentConstructor(step, &ScriptedStep::Make, nullptr, &error), 1) << step;
    }
    // A core started earlier in this process leaves the real output's class registered.
    UnregisterAgentClass("CLWIA_DxDisplay");
    ASSERT_EQ(RegisterAgentConstructor("CLWIA_DxDisplay", &DisplayStandIn::Make, nullptr, &error),
              1);
    ASSERT_EQ(RegisterAgentConstructor("CLWIA_DSHCamera", &CameraStandIn::Make, nullptr, &error),
              1);
    StartRuntime();
    resources = AddShared<CLWDS_LimitedResources>(kDataSetNameLimitedResources);
    compounds = AddShared<CLWDS_AbstractResources>(kDataSetNameAbstractResources);
    AddShared<testing::TestDataSet>(kDataSetNameInternManage);
    FillResources(2, 1);
  }
  void TearDown() override {
    StopRuntime();
    for (const char* step : kStepClasses) UnregisterAgentClass(step);
    UnregisterAgentClass("CLWIA_DxDisplay");
    UnregisterAgentClass("CLWIA_DSHCamera");
    gScript = nullptr;
  }

  // Displays DISPLAY0.. (side by side, each of kDisplayWidth x kDisplayHeight; on monitors
  // firstMonitor, firstMonitor + 1, .. when it is given) and cameras, all usable; the store numbers
  // them in that order.
  static constexpr int32_t kDisplayWidth = 320, kDisplayHeight = 180;
  void FillResources(int displays, int cameras, int32_t firstMonitor = 0) {
    SLWDataSetHold hold(resources, true, idle, kWait);
    SLWDisplayResourceList displayList;
    for (int i = 0; i < displays; ++i) {
      auto* node = new SLWOutputWindowDef();
      const std::u16string path = u"DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      std::memcpy(node->uidStr, path.data(), path.size() * 2);
      node->bPresent = 1;
      node->tDevClass = 1;
      if (firstMonitor != 0) node->firstWord = firstMonitor + i;
      node->rDimX = i * kDisplayWidth;
      node->rDimW = kDisplayWidth;
      node->rDimH = kDisplayHeight;
      displayList.PushBack(node);
    }
    ASSERT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &displayList), 1);
    SLWCaptureResourceList cameraList;
    for (int i = 0; i < cameras; ++i) {
      auto* camera = new SLWCaptureResource();
      std::memcpy(camera->plain.devicePath, u"CAMERA", 12);
      camera->plain.bPresent = 1;
      camera->plain.tDevClass = 2;
      cameraList.PushBack(camera);
    }
    ASSERT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &cameraList), 1);
  }

  void ClearRecords() {
    SLWDataSetHold hold(compounds, true, idle, kWait);
    const int32_t all = -1;
    compounds->WriteLocked(idle, kChannelRemoveCalibsOfResource, &all);
  }
  // Each calibration record in MANAGE_ABSRESOURCE, in its order, read under one hold.
  void ForEachStoredRecord(const std::function<void(const lw::SLWCalibData&)>& visit) {
    SLWDataSetHold hold(compounds, false, frontend.get(), kWait);
    for (int32_t index = 0;; ++index) {
      SLWCalibEntryAccess access{index, nullptr};
      if (compounds->ReadLocked(frontend.get(), kChannelCalibEntryAddress, &access) != 1 ||
          access.pRecord == nullptr) {
        return;
      }
      visit(*access.pRecord);
    }
  }
  // The calibration records in MANAGE_ABSRESOURCE.
  std::vector<lw::SLWCalibCompound> Stored() {
    SLWDataSetHold hold(compounds, false, frontend.get(), kWait);
    lw::SLWArray<lw::SLWCalibCompound> list;
    compounds->ReadLocked(frontend.get(), kChannelCalibCompounds, &list);
    return std::vector<lw::SLWCalibCompound>(list.data, list.data + list.count);
  }

  Script script;
  CLWDS_LimitedResources* resources = nullptr;
  CLWDS_AbstractResources* compounds = nullptr;
};

}  // namespace LWRunTimeEnvironement::session_testing
