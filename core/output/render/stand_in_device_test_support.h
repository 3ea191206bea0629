#pragma once
// The stand-in render device of the output tests (counts live devices and presents, can be told
// to fail, to be lost or to refuse its resets) and the fixture that makes outputs with it over
// two displays. Include after GoogleTest.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sched.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/agents/data_sets/resource_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_output_test_support.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement::output_testing {

inline constexpr uint32_t kWait = 5000;

// The stand-in device: counts live devices, can be told to fail, keeps the colours cleared.
inline std::atomic<int> gLiveDevices{0};
inline std::atomic<bool> gFailDevice{false};
inline std::atomic<uint32_t> gLastClear{0};
inline std::atomic<int> gPresents{0};
// The cooperative level the stand-in reports, whether its resets succeed, and how often each
// was asked.
inline std::atomic<int32_t> gLevel{lw::kDeviceUsable};
inline std::atomic<bool> gResetFails{false};
inline std::atomic<int> gLevelChecks{0};
inline std::atomic<int> gResets{0};

class StandInDevice : public lw::IDxOutputDevice {
 public:
  ~StandInDevice() override { Release(); }
  int CreateForWindow(lwos::HWND window, int32_t, int32_t, int32_t, int* error) override {
    if (gFailDevice || window == nullptr) {
      *error = lw::kErrDxDeviceNotUsable;
      return -1;
    }
    Make();
    return 1;
  }
  int CreateFromExternal(void* device, int32_t, lwos::HWND* window, int* error) override {
    if (device == nullptr) {
      *error = lw::kErrDxDeviceNotUsable;
      return -1;
    }
    *window = static_cast<lwos::HWND>(device);
    Make();
    return 1;
  }
  void Release() override {
    if (exists_) --gLiveDevices;
    exists_ = false;
  }
  bool Exists() const override { return exists_; }
  int32_t NonPow2Textures() const override { return 1; }
  void CapabilityWords(int32_t words[5]) const override {
    for (int i = 0; i < 5; ++i) words[i] = 10 + i;
  }
  int CheckDeviceLost() override { return exists_ ? 1 : 0; }
  int32_t CooperativeLevel() override {
    ++gLevelChecks;
    return exists_ ? gLevel.load() : lw::kDeviceLostCode;
  }
  int ResetDevice(int32_t, int32_t) override {
    ++gResets;
    if (gResetFails) return -1;
    gLevel = lw::kDeviceUsable;
    return 1;
  }
  int ClearAndBeginScene(uint32_t argb) override {
    gLastClear = argb;
    return 1;
  }
  int EndScene() override { return 1; }
  int Present() override {
    ++gPresents;
    return 1;
  }
  int RasterStatus(int32_t* inBlank) override {
    *inBlank = (++raster_ % 4) == 0 ? 1 : 0;
    return 1;
  }

 private:
  void Make() {
    if (!exists_) ++gLiveDevices;
    exists_ = true;
  }
  bool exists_ = false;
  int raster_ = 0;
};

inline std::unique_ptr<lw::IDxOutputDevice> MakeStandIn() {
  return std::make_unique<StandInDevice>();
}

template <size_t N>
inline void SetText(char16_t (&target)[N], const std::string& text) {
  for (size_t i = 0; i < text.size() && i + 1 < N; ++i) target[i] = static_cast<char16_t>(text[i]);
}

inline SLWOutputWindowDef* DisplayNode(const std::string& path, int32_t x, int32_t y, int32_t w,
                                       int32_t h) {
  auto* node = new SLWOutputWindowDef();
  SetText(node->uidStr, path);
  node->bPresent = 1;
  node->rDimX = x;
  node->rDimY = y;
  node->rDimW = w;
  node->rDimH = h;
  return node;
}

class DxDisplayAgentTest : public output_testing::DxOutputTest {
 protected:
  void SetUp() override {
    gLiveDevices = 0;
    gFailDevice = false;
    gPresents = 0;
    gLevel = lw::kDeviceUsable;
    gResetFails = false;
    gLevelChecks = 0;
    gResets = 0;
    SLWDisplayResourceList list;
    ListDisplays(&list);
    StartOutputs(&MakeStandIn, &list);
  }
  // The displays of the fixture: display 0 at (0, 0) of 200 x 150, display 1 at (200, 0) of
  // 160 x 120.
  virtual void ListDisplays(SLWDisplayResourceList* list) {
    list->PushBack(DisplayNode("\\\\.\\DISPLAY1", 0, 0, 200, 150));
    list->PushBack(DisplayNode("\\\\.\\DISPLAY2", 200, 0, 160, 120));
  }
  void TearDown() override {
    StopOutputs([] { EXPECT_EQ(gLiveDevices, 0) << "every device was let go"; });
  }

  CLWIA_DxDisplay* Output(int32_t id) {
    int error = 0;
    return static_cast<CLWIA_DxDisplay*>(runtime.deviceAgentRegistry.FindById(id, kWait, &error));
  }

  // The holder of the display in "MANAGE_RESOURCE", -1 when free.
  int32_t Holder(int32_t displayId) {
    SLWResourceAccess access;
    access.bAnswer = 1;
    access.tOperation = kResourceQueryHolder;
    access.iResource = displayId;
    EXPECT_EQ(resources.Lock(true, owner.get(), kWait), 1);
    resources.ReadLocked(owner.get(), kChannelDisplayResource, &access);
    CLWDataSet::UnlockAndNotify(owner.get(), &resources, nullptr, false);
    return access.idHolder;
  }

  static int32_t ActivateWait(CLWAgent* agent, int32_t code) { return Send(agent, code, nullptr); }
  // A synchronous request with payload; its result (-9 when it could not be sent). Its answer
  // also says that the agent handled everything posted to it before.
  static int32_t Send(CLWAgent* agent, int32_t code, void* payload) {
    lw::SLWCompletion completion;
    if (completion.Create(nullptr) != 1) return -9;
    completion.timeout = kWait;
    completion.payload = payload;
    if (CLWAgent::PostMessage(agent, code, reinterpret_cast<intptr_t>(&completion), nullptr,
                              kWait) != 1) {
      return -9;
    }
    return completion.result;
  }
  // An active output claiming display displayId (its window shown when visible) that shows
  // tCalibContent calibContent on the background colour, with fillThreads texture-fill
  // workers; null when it could not be made.
  CLWIA_DxDisplay* MakeClaimingOutput(int32_t displayId, bool visible, int32_t calibContent = 0,
                                      uint32_t background = 0, int32_t fillThreads = 0) {
    CLWIAP_DxDisplay p;
    Request(&p, lw::kViewClaimDisplay, visible ? lw::kShowVisible : 0, displayId);
    p.view.iWords[4] = calibContent;
    if (background != 0) p.dxParam.bgColorPacked = background;
    p.dxParam.qTexFillThreads = fillThreads;
    int32_t id = -2;
    int error = -1;
    EXPECT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    if (scheduler->LoadActivity() != kActivityActive) {
      EXPECT_EQ(ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT), 1);
    }
    return Output(id);
  }

  // An active output on display 1 (200, 0, 160 x 120), its window shown when visible.
  CLWIA_DxDisplay* MakeOutput(bool visible) {
    return MakeClaimingOutput(1, visible, 0, 0xFF112233u);
  }

  // A round trip through the agent's queue (the client-rectangle request): everything posted
  // before it has been handled when it returns 1.
  static int32_t Sync(CLWAgent* agent) {
    lw::SLWCompletion completion;
    if (completion.Create(nullptr) != 1) return -9;
    completion.timeout = kWait;
    int32_t rect[4];
    completion.payload = rect;
    if (CLWAgent::PostMessage(agent, kAgentMsgClientRect, reinterpret_cast<intptr_t>(&completion),
                              nullptr, kWait) != 1) {
      return -9;
    }
    return completion.result;
  }

  static void Request(CLWIAP_DxDisplay* p, uint32_t fWindow, uint32_t fShow, int32_t displayId) {
    p->view.fFlags = fWindow;
    p->view.tMode = static_cast<int32_t>(fShow);
    p->view.iDisplay = displayId;
  }
};

// What the X server shows at (x, y), as 0xRRGGBB.
inline uint32_t ScreenPixel(Display* d, int x, int y) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0xFFFFFFFFu;
  const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(image);
  return pixel;
}

// The screen pixel at (x, y) once it shows expected, or what it shows after 5 s. The swap of a
// frame reaches the X server on the GL connection, which another connection cannot sync with.
inline uint32_t ScreenPixelOnce(Display* d, int x, int y, uint32_t expected) {
  const uint64_t deadline = lwos::GetTickCount64() + 5000;
  uint32_t pixel = ScreenPixel(d, x, y);
  while (pixel != expected && lwos::GetTickCount64() < deadline) {
    XSync(d, False);
    sched_yield();
    pixel = ScreenPixel(d, x, y);
  }
  return pixel;
}

}  // namespace LWRunTimeEnvironement::output_testing
