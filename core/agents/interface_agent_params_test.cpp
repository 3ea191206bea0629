#include "core/agents/interface_agent_params.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

// Points the parameters at a process-wide record for one test and restores the defaults after.
class ContentCacheSource {
 public:
  explicit ContentCacheSource(const lw::SLWContentCacheParam* source) {
    SetContentCacheOptionsSource(source);
  }
  ~ContentCacheSource() { SetContentCacheOptionsSource(nullptr); }
};

bool SameBytes(const lw::SLWContentCacheParam& a, const lw::SLWContentCacheParam& b) {
  return a.bUseIfAvailable == b.bUseIfAvailable && a.qFramesMin == b.qFramesMin &&
         a.qContentCandidates == b.qContentCandidates && a.fDelayTimeGet == b.fDelayTimeGet &&
         a.fMaxFrameDifference == b.fMaxFrameDifference &&
         a.bNotifyInterFrames == b.bNotifyInterFrames;
}

void ExpectClearedView(const SLWInitialView& view) {
  EXPECT_EQ(view.fFlags, 0u);
  EXPECT_EQ(view.tMode, 0);
  EXPECT_EQ(view.iDisplay, -1);
  for (int32_t w : view.iWords) EXPECT_EQ(w, 0);
}

void ScribbleView(SLWInitialView& view) {
  view.fFlags = 5;
  view.tMode = 3;
  view.iDisplay = 2;
  view.iWords[5] = 480;
}

TEST(InterfaceAgentParamsTest, TypesAndDefaults) {
  CLWIAP_DxDisplay dx;
  EXPECT_EQ(dx.paramType, 19);
  ExpectClearedView(dx.view);
  EXPECT_EQ(dx.iDeviceMode, 2);
  EXPECT_EQ(dx.pExternalDevice, nullptr);
  EXPECT_EQ(dx.iOutputOption, 0);
  EXPECT_EQ(dx.bQuietAbsResource, 0);
  EXPECT_EQ(dx.bReuseExisting, 1);
  const lw::SLWDxDisplayParam dxDefaults;
  EXPECT_EQ(std::memcmp(&dx.dxParam, &dxDefaults, sizeof(dxDefaults)), 0);

  CLWIAP_ImgDisplay img;
  EXPECT_EQ(img.paramType, 20);
  ExpectClearedView(img.view);
  EXPECT_EQ(img.bReuseExisting, 1);

  CLWIAP_DSHCamera cam;
  EXPECT_EQ(cam.paramType, 21);
  EXPECT_EQ(cam.vDevices.Count(), 0);
  EXPECT_EQ(cam.vDevices.capacity, 5u);
  EXPECT_EQ(cam.idViewAgent, -1);
  EXPECT_EQ(cam.idImageCtrlSet, -1);
  EXPECT_EQ(cam.bReuseExisting, 1);
  EXPECT_EQ(cam.iCaptureOption, 0);
  EXPECT_EQ(cam.bUseContentCache, 0);

  EXPECT_EQ(CLWIAP_OSInfo().paramType, 22);

  CLWIAP_GUITransceiver relay;
  EXPECT_EQ(relay.paramType, 23);
  EXPECT_EQ(relay.hwndFrontend, nullptr);
  EXPECT_EQ(relay.tInteraction, 44);
  EXPECT_EQ(relay.vEntries.Count(), 0);
  EXPECT_EQ(relay.vEntries.capacity, 5u);

  CLWIAP_ImgDesktopGrab grab;
  EXPECT_EQ(grab.paramType, 24);
  ExpectClearedView(grab.view);
  EXPECT_EQ(grab.iGrabSource, -1);
  EXPECT_EQ(grab.bReuseExisting, 1);
  EXPECT_EQ(grab.bUseContentCache, 0);

  CLWIAP_FileLoader loader;
  EXPECT_EQ(loader.paramType, 25);
  EXPECT_EQ(loader.idContentSet, -1);
  EXPECT_EQ(loader.idNotifySet, -1);
  EXPECT_EQ(loader.bUseContentCache, 0);

  // Without a process-wide record the content-cache block holds the built-in options.
  for (const lw::SLWContentCacheParam* c :
       {&cam.contentCache, &grab.contentCache, &loader.contentCache}) {
    EXPECT_EQ(c->bUseIfAvailable, 0);
    EXPECT_EQ(c->qFramesMin, 6);
    EXPECT_EQ(c->qContentCandidates, 3);
    EXPECT_EQ(c->fDelayTimeGet, 2.0);
    EXPECT_EQ(c->fMaxFrameDifference, 0.6);
    EXPECT_EQ(c->bNotifyInterFrames, 0);
  }
}

TEST(InterfaceAgentParamsTest, ContentCacheBlockFollowsTheProcessWideOptions) {
  lw::SLWContentCacheParam options;
  options.bUseIfAvailable = 1;
  options.qFramesMin = 12;
  options.fDelayTimeGet = 4.5;
  ContentCacheSource source(&options);

  CLWIAP_DSHCamera cam;
  CLWIAP_ImgDesktopGrab grab;
  CLWIAP_FileLoader loader;
  EXPECT_TRUE(SameBytes(cam.contentCache, options));
  EXPECT_TRUE(SameBytes(grab.contentCache, options));
  EXPECT_TRUE(SameBytes(loader.contentCache, options));

  // A reset takes the options as they are then (the options file may have changed them).
  options.qContentCandidates = 9;
  cam.contentCache.qFramesMin = 1;
  cam.Reset(false);
  grab.Reset(false);
  loader.Reset(true);
  EXPECT_TRUE(SameBytes(cam.contentCache, options));
  EXPECT_TRUE(SameBytes(grab.contentCache, options));
  EXPECT_TRUE(SameBytes(loader.contentCache, options));
}

TEST(InterfaceAgentParamsTest, ResetRestoresOwnFieldsAndWithTheFullFlagTheBasePart) {
  CLWIAP_DxDisplay dx;
  ASSERT_TRUE(dx.SetName("DX_Projektor_1007"));
  dx.entityId = 1007;
  dx.fControllerFlags = 3;
  ScribbleView(dx.view);
  dx.iDeviceMode = 0;
  dx.pExternalDevice = &dx;
  dx.iOutputOption = 4;
  dx.bQuietAbsResource = 1;
  dx.bReuseExisting = 0;
  dx.dxParam.bgColor[0] = 0.5f;
  dx.dxParam.qBackBuffer = 3;
  dx.Reset(false);
  ExpectClearedView(dx.view);
  EXPECT_EQ(dx.iDeviceMode, 2);
  EXPECT_EQ(dx.pExternalDevice, nullptr);
  EXPECT_EQ(dx.iOutputOption, 0);
  EXPECT_EQ(dx.bQuietAbsResource, 0);
  EXPECT_EQ(dx.bReuseExisting, 1);
  const lw::SLWDxDisplayParam dxDefaults;
  EXPECT_EQ(std::memcmp(&dx.dxParam, &dxDefaults, sizeof(dxDefaults)), 0);
  EXPECT_EQ(dx.entityId, 1007);
  EXPECT_EQ(dx.fControllerFlags, 3);
  dx.Reset(true);
  EXPECT_EQ(dx.entityId, -1);
  EXPECT_EQ(dx.fControllerFlags, 0);
  EXPECT_STREQ(dx.name, "");

  CLWIAP_DSHCamera cam;
  lw::SLWCaptureDevice device;
  device.iDeviceId = 4;
  for (int i = 0; i < 6; ++i) ASSERT_EQ(cam.vDevices.PushBack(device), 1);
  const uint32_t room = cam.vDevices.capacity;
  cam.idViewAgent = cam.idImageCtrlSet = 5;
  cam.bReuseExisting = 0;
  cam.iCaptureOption = cam.bUseContentCache = 1;
  cam.Reset(false);
  EXPECT_EQ(cam.vDevices.Count(), 0);
  EXPECT_EQ(cam.vDevices.capacity, room) << "the device list is only emptied";
  EXPECT_EQ(cam.idViewAgent, -1);
  EXPECT_EQ(cam.idImageCtrlSet, -1);
  EXPECT_EQ(cam.bReuseExisting, 1);
  EXPECT_EQ(cam.iCaptureOption, 0);
  EXPECT_EQ(cam.bUseContentCache, 0);

  CLWIAP_GUITransceiver relay;
  relay.hwndFrontend = reinterpret_cast<lwos::HWND>(&relay);
  relay.tInteraction = 3;
  ASSERT_EQ(relay.vEntries.PushBack(SLWGuiDataEntry{}), 1);
  relay.Reset(false);
  EXPECT_EQ(relay.hwndFrontend, nullptr);
  EXPECT_EQ(relay.tInteraction, 44);
  EXPECT_EQ(relay.vEntries.Count(), 0);

  CLWIAP_ImgDesktopGrab grab;
  ScribbleView(grab.view);
  grab.iGrabSource = 2;
  grab.bReuseExisting = 0;
  grab.Reset(false);
  ExpectClearedView(grab.view);
  EXPECT_EQ(grab.iGrabSource, -1);
  EXPECT_EQ(grab.bReuseExisting, 1);

  CLWIAP_ImgDisplay img;
  ScribbleView(img.view);
  img.bReuseExisting = 0;
  img.Reset(false);
  ExpectClearedView(img.view);
  EXPECT_EQ(img.bReuseExisting, 1);

  CLWIAP_FileLoader loader;
  loader.idContentSet = loader.idNotifySet = 3;
  loader.Reset(false);
  EXPECT_EQ(loader.idContentSet, -1);
  EXPECT_EQ(loader.idNotifySet, -1);
}

TEST(InterfaceAgentParamsTest, ReuseNeedsTheFlagAndForDisplaysTheViewFlag) {
  struct Case {
    int32_t bReuse;
    uint32_t viewFlags;
    bool display;  // image display and Direct3D output
    bool grab;     // desktop grabber
  };
  const Case cases[] = {
      {1, 0x0, false, true}, {1, 0x1, true, true}, {0, 0x1, false, false},
      {1, 0x4, false, true}, {1, 0x5, true, true},
  };
  for (const Case& c : cases) {
    CLWIAP_DxDisplay dx;
    CLWIAP_ImgDisplay img;
    CLWIAP_ImgDesktopGrab grab;
    dx.bReuseExisting = img.bReuseExisting = grab.bReuseExisting = c.bReuse;
    dx.view.fFlags = img.view.fFlags = grab.view.fFlags = c.viewFlags;
    dx.view.iDisplay = img.view.iDisplay = grab.view.iDisplay = 3;
    EXPECT_EQ(dx.WantsReuse(), c.display) << c.bReuse << "/" << c.viewFlags;
    EXPECT_EQ(img.WantsReuse(), c.display) << c.bReuse << "/" << c.viewFlags;
    EXPECT_EQ(grab.WantsReuse(), c.grab) << c.bReuse << "/" << c.viewFlags;
    EXPECT_EQ(dx.ResourceNumber(), 3);
    EXPECT_EQ(img.ResourceNumber(), 3);
    EXPECT_EQ(grab.ResourceNumber(), 3);
  }
}

TEST(InterfaceAgentParamsTest, CameraReuseNeedsAListedDevice) {
  CLWIAP_DSHCamera cam;
  EXPECT_EQ(cam.CheckReuse(), -1);
  EXPECT_EQ(cam.error, lw::kErrBadArgument);
  cam.error = 0;
  cam.bReuseExisting = 0;
  EXPECT_EQ(cam.CheckReuse(), 1) << "without reuse no device is needed up front";
  cam.bReuseExisting = 1;
  ASSERT_EQ(cam.vDevices.PushBack(lw::SLWCaptureDevice{}), 1);
  EXPECT_EQ(cam.CheckReuse(), 1);
  EXPECT_EQ(cam.error, 0);
}

TEST(InterfaceAgentParamsTest, AnExternalDeviceMustBeUsedInMode0) {
  int device = 0;
  struct Case {
    uint32_t viewFlags;
    void* external;
    int32_t mode;
    bool usesExternal;
    int result;
  };
  const Case cases[] = {
      {0x4, &device, 0, true, 1},
      {0x4, &device, 2, true, -1},
      {0x4, nullptr, 2, false, 1},  // no device given: own window in mode 2
      {0x0, &device, 2, false, 1},  // device given without the flag: not used
  };
  for (const Case& c : cases) {
    CLWIAP_DxDisplay dx;
    dx.view.fFlags = c.viewFlags;
    dx.pExternalDevice = c.external;
    dx.iDeviceMode = c.mode;
    dx.error = 0;
    EXPECT_EQ(dx.UsesExternalDevice(), c.usesExternal);
    EXPECT_EQ(dx.CheckDeviceSetup(), c.result);
    EXPECT_EQ(dx.error, c.result == 1 ? 0 : lw::kErrNotSupported);
  }
}

lwos::LRESULT CALLBACK_PlainProc(lwos::HWND hwnd, uint32_t message, lwos::WPARAM wParam,
                                 lwos::LPARAM lParam) {
  return lwos::DefWindowProc(hwnd, message, wParam, lParam);
}

lwos::HWND MakeWindow() {
  static const bool registered = [] {
    lwos::WNDCLASS wc{};
    wc.lpfnWndProc = CALLBACK_PlainProc;
    wc.hInstance = lwos::GetModuleHandle(nullptr);
    wc.lpszClassName = "LwParamsTestWindow";
    return lwos::RegisterClass(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return lwos::CreateWindowEx(0, "LwParamsTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                              lwos::GetModuleHandle(nullptr), nullptr);
}

TEST(InterfaceAgentParamsTest, RelayWindowMustBeNoneOrALiveWindow) {
  CLWIAP_GUITransceiver relay;
  relay.error = 0;
  EXPECT_EQ(relay.CheckFields(), 1) << "no window";

  lwos::HWND window = MakeWindow();
  ASSERT_NE(window, nullptr);
  relay.hwndFrontend = window;
  EXPECT_EQ(relay.CheckFields(), 1);
  EXPECT_EQ(relay.error, 0);

  ASSERT_TRUE(lwos::DestroyWindow(window));
  EXPECT_EQ(relay.CheckFields(), -1) << "a destroyed window is no window";
  EXPECT_EQ(relay.error, lw::kErrBadArgument);

  relay.error = 0;
  relay.hwndFrontend = reinterpret_cast<lwos::HWND>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(relay.CheckFields(), -1);
  EXPECT_EQ(relay.error, lw::kErrBadArgument);
}

TEST(InterfaceAgentParamsTest, FileLoaderNeedsItsContentSet) {
  CLWIAP_FileLoader loader;
  loader.error = 0;
  EXPECT_EQ(loader.CheckFields(), -1);
  EXPECT_EQ(loader.error, lw::kErrBadArgument);
  loader.error = 0;
  loader.idContentSet = 12;
  EXPECT_EQ(loader.CheckFields(), 1) << "the notify set is optional";
  EXPECT_EQ(loader.error, 0);
}

TEST(InterfaceAgentParamsTest, AnAgentRefusesAnotherAgentsParameter) {
  CLWIAP_ImgDisplay img;
  EXPECT_EQ(AcceptParam<CLWIAP_DxDisplay>(&img), nullptr);
  EXPECT_EQ(img.error, lw::kErrWrongParameterType);
  CLWIAP_DxDisplay dx;
  dx.error = 0;
  EXPECT_EQ(AcceptParam<CLWIAP_DxDisplay>(&dx), &dx);
  EXPECT_EQ(dx.error, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
