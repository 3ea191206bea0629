// The camera's capture graph on recorded V4L2 answers: the mode values of building and of
// SetMode over several modes, the stored properties and the option overrides applied on the
// first run, the state transfer into a device information, and the device's loss reaching the
// graph's window once as event 31.
#include <gtest/gtest.h>

#include "core/input/dsh_camera.h"
#include "core/input/dsh_camera_test_support.h"
#include "platform/capture/v4l2_device.h"
#include "platform/capture/v4l2_recorded_test_support.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

namespace cap = lwos::capture;
using cap::testing::Control;
using cap::testing::RecordedV4l2;

// The fixture uses this record twice, its path for the camera and the whole of it for the
// backend's device list, so the two agree.
cap::CaptureDeviceInfo Node() {
  cap::CaptureDeviceInfo info;
  info.path = u"@device:pnp:\\\\?\\usb#vid_046d&pid_0825#recorded#{65e8773d}\\global";
  info.friendlyName = "Recorded camera";
  info.node = "/dev/video-recorded";
  info.backend = cap::kV4l2Backend;
  return info;
}

// Runs the real camera code against a scripted driver. Tests fill desc, call Build, and then check
// both the camera's own fields and what reached the driver.
class RecordedCamera : public testing::CameraOnDevice<> {
 protected:
  void SetUp() override {
    // Four modes in all, deliberately not in the order the camera sorts them into, so a mode index
    // checked below is an index into the sorted list and not into this one.
    driver.formats = {
        {cap::kFormatYuyv, {{640, 480, {{1, 30}}}, {320, 240, {{1, 60}}}}},
        {cap::kFormatMjpeg, {{1280, 720, {{1, 30}}}}},
        {cap::kFormatBgr24, {{320, 240, {{1, 15}}}}},
    };
    // The last two numbers are the default, 128, and the current value, 100. They differ from each
    // other and from the 120 stored in a later test, so a check can tell which one was applied.
    driver.controls[cap::kCtrlBrightness] = Control(cap::kCtrlBrightness, 0, 255, 1, 128, 100);
    driver.controls[cap::kCtrlExposureAbsolute] =
        Control(cap::kCtrlExposureAbsolute, 1, 10000, 1, 156, 156);
    // Exposure starts at 3, an automatic mode, which lets the tests observe the switch to manual.
    driver.controls[cap::kCtrlExposureAuto] = Control(cap::kCtrlExposureAuto, 0, 3, 1, 3, 3);
    driver.controls[cap::kCtrlHFlip] = Control(cap::kCtrlHFlip, 0, 1, 1, 0, 0);
    Prepare(Node().path, std::make_shared<cap::V4l2Backend>(driver.Calls(), std::vector{Node()}));
  }

  RecordedV4l2 driver;
};

// The same table is run twice: through Build, which keeps the requested value in Mode(), and
// through SetMode, which replaces it by the index chosen.
TEST_F(RecordedCamera, ModeValuesChooseAmongTheOrderedModes) {
  // Ordered: MJPG 1280 x 720 and BGR 320 x 240 (24 bits), then YUY2 640 x 480 and 320 x 240.
  struct Case {
    // In the rows below, -1 and -5 take the first mode and -2 the last. -3 follows the preferred
    // format: 17 gives index 2, the larger YUY2 mode, and 47 gives index 0. An index past the end,
    // 9, ends at the last mode, 3.
    int32_t mode;
    int32_t prefFormat;
    // Checked only after SetMode; the Build loop recognises the mode by its width and pixel
    // format.
    int32_t chosen;
    uint32_t width;
    uint32_t fourcc;
  };
  const Case cases[] = {
      {-1, 47, 0, 1280, cap::kFormatMjpeg}, {-5, 47, 0, 1280, cap::kFormatMjpeg},
      {-2, 47, 3, 320, cap::kFormatYuyv},   {-3, 17, 2, 640, cap::kFormatYuyv},
      {-3, 47, 0, 1280, cap::kFormatMjpeg}, {1, 47, 1, 320, cap::kFormatBgr24},
      {9, 47, 3, 320, cap::kFormatYuyv},
  };
  for (const Case& c : cases) {
    desc.info.iMode = c.mode;
    desc.info.tPrefCaptFormat = c.prefFormat;
    ASSERT_EQ(Build(), 1) << c.mode;
    ASSERT_EQ(camera.modes.count, 4);
    EXPECT_EQ(camera.Mode(), c.mode >= 0 ? c.mode : c.mode) << "the value is kept";
    EXPECT_EQ(driver.lastFormat.width, c.width) << c.mode;
    EXPECT_EQ(driver.lastFormat.pixelformat, c.fourcc) << c.mode;
    // Compressed and 16-bit modes are grabbed as 24-bit RGB.
    EXPECT_EQ(camera.sourceDesc.BitPerPx, 24) << c.mode;
    camera.Teardown();
  }
  // One build serves the whole second loop, so each SetMode starts from the mode the previous row
  // left.
  desc.info.iMode = -1;
  ASSERT_EQ(Build(), 1);
  int err = -1;
  for (const Case& c : cases) {
    // A built camera takes the preference from its own field, so changing desc here would not
    // reach it.
    camera.prefFormat = c.prefFormat;
    ASSERT_EQ(camera.SetMode(c.mode, &err), 1) << c.mode;
    EXPECT_EQ(camera.Mode(), c.chosen) << c.mode;
    EXPECT_EQ(driver.lastFormat.width, c.width) << c.mode;
  }
  lw::SLWExtDSHInputDevInitParam rgba;
  rgba.bPackedToRGBA = 2;
  camera.Teardown();
  ASSERT_EQ(Build(rgba), 1);
  EXPECT_EQ(camera.sourceDesc.BitPerPx, 32);

  // The class 2 family gets a smart tee and a decompressor in front of the grabber, and 32-bit
  // frames.
  camera.Teardown();
  desc.deviceClass = 2;
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(camera.sourceDesc.BitPerPx, 32);
  EXPECT_NE(camera.Capabilities() & kCapDeviceClass2, 0);
  std::vector<std::string> names;
  // The names are compared as a whole list, so an extra filter or a different order fails too.
  for (const SLWGraphFilterEntry& e : graph.filters) names.push_back(e.name);
  const std::vector<std::string> expected = {"Recorded camera", "_SMART_TEE",
                                             "_AVI_DECOMPRESSOR_STD", "_IMG_GRAB", "_RND_NULL"};
  EXPECT_EQ(names, expected);
  camera.Teardown();
  EXPECT_TRUE(graph.filters.empty()) << "the camera's filters leave the graph";
}

TEST_F(RecordedCamera, StoredPropertiesAreAppliedOnTheFirstRunWithTheDefaultForARefusedValue) {
  lw::SLWDSHParam& stored = desc.info.dsh;
  stored.bFilled = 1;
  stored.procAmp[0] = {1, 0, 300, 120, 2};  // out of range: the stored default instead
  // The value is an exponent of two in seconds: -5 is 1/32 s, or 31.25 ms. V4L2 counts absolute
  // exposure in units of 100 microseconds, hence the 313 expected after the run.
  stored.camCtrl[4] = {1, 4, -5, -6, 2};
  stored.camCtrl[5] = {1, 99, 1, 1, 2};  // a property number out of range
  stored.fVideoCtrlModesAvailable = 1;
  // Mode bit 1 shows up in the driver as the horizontal flip control.
  stored.fVideoCtrlModesSet = 1;
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(camera.PropsFilled(), 1);
  EXPECT_EQ(driver.controls[cap::kCtrlBrightness].value, 100) << "nothing before the run";
  ASSERT_EQ(camera.Run(), 1);
  camera.Stop();
  EXPECT_EQ(driver.controls[cap::kCtrlBrightness].value, 120);
  EXPECT_EQ(driver.controls[cap::kCtrlExposureAbsolute].value, 313);
  EXPECT_EQ(driver.controls[cap::kCtrlExposureAuto].value, cap::kExposureManual);
  EXPECT_EQ(driver.controls[cap::kCtrlHFlip].value, 1);
  EXPECT_EQ(camera.props.procAmp[0].value, 120);
  EXPECT_EQ(camera.props.camCtrl[4].currentFlags, lw::kCameraPropManual);

  // The state goes back into a device information with the properties as they are now.
  lw::SLWCaptureDeviceInfo info;
  ASSERT_EQ(camera.ReadDeviceInfo(&info), 1);
  EXPECT_EQ(info.dsh.bFilled, 1);
  // The value read back from the device is reported, not the 300 that was asked for and refused.
  EXPECT_EQ(info.dsh.procAmp[0].actV, 120);
  EXPECT_EQ(info.dsh.camCtrl[4].actV, -5);
  EXPECT_EQ(info.mode.tImage, 37) << "the MJPG mode in use";
  EXPECT_EQ(info.mode.bSupported, 1);
  EXPECT_EQ(info.iMode, kModeUnset);
  EXPECT_EQ(info.mode.iDevMode, camera.modes.count) << "an unset mode indexes no mode";
}

TEST_F(RecordedCamera, OverridesMakeAutomaticPropertiesManualAndForceVideoControlBits) {
  lw::SLWExtDSHInputDevInitParam options;
  options.bDisableCameraAutomatism = 1;
  // With no override bit the video-control step is skipped, although the set flag is 1.
  options.CameraVideoControlOverrideFlag = 0;
  options.CameraVideoControlSetFlag = 1;
  ASSERT_EQ(Build(options), 1);
  ASSERT_EQ(camera.Run(), 1);
  camera.Stop();
  EXPECT_EQ(driver.controls[cap::kCtrlExposureAuto].value, cap::kExposureManual);
  // An exposure of 156 units is 15.6 ms, close to 2 to the power -6 s (15.625 ms), so setting the
  // rounded exponent manually gives 156 again.
  EXPECT_EQ(driver.controls[cap::kCtrlExposureAbsolute].value, 156) << "at its current value";
  EXPECT_EQ(driver.controls[cap::kCtrlHFlip].value, 0) << "no override flag, no change";

  camera.Teardown();
  // The driver keeps its controls across Teardown. Without this reset exposure would still be
  // manual from the first half, and the check for kept automatism would fail.
  driver.controls[cap::kCtrlExposureAuto].value = 3;
  options.bDisableCameraAutomatism = 0;
  // The set flag is still 1 from above, so starting from mode 0 the wanted mode is (0 & ~1) | 1 =
  // 1.
  options.CameraVideoControlOverrideFlag = 1;
  ASSERT_EQ(Build(options), 1);
  ASSERT_EQ(camera.Run(), 1);
  camera.Stop();
  EXPECT_EQ(driver.controls[cap::kCtrlExposureAuto].value, 3) << "automatism kept";
  EXPECT_EQ(driver.controls[cap::kCtrlHFlip].value, 1);
}

// Does no handling of its own, since the test takes the event from the message queue.
lwos::LRESULT Quiet(lwos::HWND window, uint32_t message, lwos::WPARAM w, lwos::LPARAM l) {
  return lwos::DefWindowProc(window, message, w, l);
}

TEST_F(RecordedCamera, TheDevicesLossReachesTheGraphWindowOnce) {
  lwos::WNDCLASS c{};
  c.lpfnWndProc = &Quiet;
  c.lpszClassName = "recorded camera events";
  lwos::RegisterClass(&c);
  lwos::HWND window = lwos::CreateWindowEx(0, c.lpszClassName, "", 0, 0, 0, 0, 0,
                                           lwos::HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The window is registered before the camera runs, so the loss has somewhere to go when it
  // happens.
  ASSERT_EQ(SetGraphNotifyWindow(&graph, window), 1);
  ASSERT_EQ(Build(), 1);
  // ENODEV is the error a driver gives once its device is gone. It is queued before Run so that
  // the running capture meets it.
  driver.Push({ENODEV});
  ASSERT_EQ(camera.Run(), 1);
  lwos::MSG msg{};
  // GetMessage blocks until a message in this range arrives and returns a positive value for it,
  // so no sleep or polling is needed.
  ASSERT_GT(lwos::GetMessage(&msg, window, kGraphNotifyMessage, kGraphNotifyMessage), 0);
  EXPECT_EQ(msg.wParam, static_cast<lwos::WPARAM>(kGraphEventDeviceLost));
  EXPECT_EQ(msg.lParam, 0);
  camera.Stop();
  // Looked at only after Stop, when a second notification would already be in the queue.
  EXPECT_FALSE(lwos::PeekMessage(&msg, window, kGraphNotifyMessage, kGraphNotifyMessage, 1));
  camera.Teardown();
  lwos::DestroyWindow(window);
}

// Exercises the graph functions without a camera. The steps build on each other: the filters, pins
// and reference count left by one check are the starting point of the next.
TEST(GraphRecord, FilterNamesKindsConnectionsAndReferences) {
  SLWDSHGraph graph;
  int err = 0;
  SLWGraphFilterDef def;
  EXPECT_EQ(ConnectFilters(&graph, nullptr, nullptr, &err), 0);
  EXPECT_EQ(err, 48);
  ASSERT_EQ(CreateGraph(&graph, &err), 1);
  // Creating an existing graph succeeds but reports 41 and adds a reference, which is why two
  // UnrefGraph calls are needed at the end.
  EXPECT_EQ(CreateGraph(&graph, &err), 1);
  EXPECT_EQ(err, 41);
  EXPECT_EQ(graph.refCount, 2);

  int owner = 0;
  CLWGraphFilter* grabber = nullptr;
  CLWGraphFilter* renderer = nullptr;
  ASSERT_EQ(MakeFilterDef(&def, kFilterGrabber, nullptr), 1);
  EXPECT_STREQ(def.name, "_IMG_GRAB");
  def.owner = &owner;
  def.result = &grabber;
  ASSERT_EQ(CreateFilter(&def, &graph), 1);
  ASSERT_NE(grabber, nullptr);
  EXPECT_NE(grabber->grabber, nullptr);
  CLWGraphFilter* again = nullptr;
  // The definition is otherwise unchanged, so the name is already in the graph. A separate result
  // pointer shows that a refused creation hands out no filter and leaves the first one alone.
  def.result = &again;
  EXPECT_EQ(CreateFilter(&def, &graph), 0);
  EXPECT_EQ(def.err, 77);
  EXPECT_EQ(again, nullptr);
  for (const int32_t kind : {kFilterFileSource, kFilterAudioRenderer}) {
    ASSERT_EQ(MakeFilterDef(&def, kind, u"clip.avi"), 1);
    def.owner = &owner;
    def.result = &again;
    EXPECT_EQ(CreateFilter(&def, &graph), 0) << kind;
    EXPECT_EQ(def.err, 13) << "not registered";
  }
  EXPECT_EQ(MakeFilterDef(&def, 7, nullptr), 0);
  MakeFilterDef(&def, kFilterNullRenderer, nullptr);
  def.owner = &owner;
  def.result = &renderer;
  ASSERT_EQ(CreateFilter(&def, &graph), 1);
  EXPECT_EQ(ConnectFilters(&graph, renderer, grabber, &err), -1);
  EXPECT_EQ(err, 21) << "the renderer has no output";
  SLWGraphPin pin;
  // FindPin has three answers here: 1 for a free pin, 0 when there is none or it is taken, and -1
  // for a direction that does not exist.
  EXPECT_EQ(FindPin(renderer, kPinOutput, &pin), 0) << "a renderer has no output";
  EXPECT_EQ(FindPin(renderer, 2, &pin), -1);
  ASSERT_EQ(FindPin(grabber, kPinOutput, &pin), 1);
  EXPECT_EQ(ConnectPin(&graph, SLWGraphPin{grabber, kPinInput}, renderer, &err), -1);
  EXPECT_EQ(err, 21) << "an input pin connects nothing";
  EXPECT_EQ(ConnectPin(&graph, pin, nullptr, &err), -1);
  EXPECT_EQ(err, 5);
  // Uses the grabber's output pin found above; the failed attempts in between must not have used
  // it up.
  EXPECT_EQ(ConnectPin(&graph, pin, renderer, &err), 1);
  EXPECT_EQ(grabber->downstream, renderer);
  EXPECT_EQ(FindPin(renderer, kPinInput, &pin), 0) << "taken";
  EXPECT_EQ(ConnectFilters(&graph, grabber, renderer, &err), -1);
  EXPECT_EQ(err, 21) << "pins taken";
  EXPECT_EQ(RemoveFilters(&graph, "_IMG_GRAB", nullptr, &err), 1);
  EXPECT_EQ(renderer->upstream, nullptr) << "disconnected first";
  // Removing a name that is no longer there returns 0 with error 21, not -1.
  EXPECT_EQ(RemoveFilters(&graph, "_IMG_GRAB", nullptr, &err), 0);
  EXPECT_EQ(err, 21);
  // The first release only lowers the count, and the graph stays in state 1. The second drops the
  // last reference and also empties the filter list, which still held the renderer.
  UnrefGraph(&graph);
  EXPECT_EQ(graph.state, 1);
  UnrefGraph(&graph);
  EXPECT_EQ(graph.state, 0);
  EXPECT_TRUE(graph.filters.empty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement
