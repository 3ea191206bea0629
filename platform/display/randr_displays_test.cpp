// The XRandR back-end against an X server of the test's own: one wide screen that the test
// divides into three monitors and gives EDIDs and modes through XRandR calls, as a desktop of
// several displays would have them. Only mode and property changes send RandR events.
#include "platform/display/randr_displays.h"

// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/display_identity.h"
#include "platform/display/edid_test_support.h"
#include "platform/display/randr_test_support.h"
#include "platform/display/x_server_test_support.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lwos::display {
namespace {

// Upper bound in milliseconds for each wait on the server or on a pumping wait; the waits end as
// soon as their event arrives.
constexpr int kTimeoutMs = 10000;

using test::OwnXServer;
using test::PlantTestEdid;
using test::SetTestMonitor;

TEST(DisplayModes, RefreshNeverDividesByZero) {
  struct Case {
    uint64_t clock;
    uint32_t hTotal, vTotal, flags, milliHz;
  };
  // The first row works out as 154000000 / (2080 * 1235) = 59.950 Hz. The interlaced row gives
  // 74250000 / (2200 * 1125) = 30 frames, doubled to 60000 mHz; the double-scanned one gives
  // 59.940 Hz, halved to 29970 mHz. The last three rows set the clock and each total to 0 in turn,
  // and each must yield 0.
  const Case cases[] = {
      {154000000, 2080, 1235, 0, 59950},
      {74250000, 2200, 1125, kModeInterlace, 60000},  // 1080i: two fields per frame
      {25175000, 800, 525, kModeDoubleScan, 29970},
      {0, 2080, 1235, 0, 0},
      {154000000, 0, 1235, 0, 0},
      {154000000, 2080, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModeRefreshMilliHz(c.clock, c.hTotal, c.vTotal, c.flags), c.milliHz) << c.clock;
  }
}

TEST(DisplayModes, ChooseModeBySizeAndRefresh) {
  // The four zeros in each row are dot clock, totals and flags, so a refresh can only come from
  // the stored millihertz value, the last number before the preferred flag.
  std::vector<DisplayMode> modes(4);
  modes[0] = {1, "a", 1920, 1080, 0, 0, 0, 0, 50000, false};
  modes[1] = {2, "b", 1920, 1080, 0, 0, 0, 0, 60000, false};
  modes[2] = {3, "c", 1920, 1080, 0, 0, 0, 0, 60000, true};
  modes[3] = {4, "d", 1280, 720, 0, 0, 0, 0, 0, false};
  EXPECT_EQ(ChooseMode(modes, 1920, 1080, 0)->id, 3u);  // highest refresh, preferred first
  // 50 is in hertz and has to match the stored 50000 mHz, although faster modes of the same size
  // exist.
  EXPECT_EQ(ChooseMode(modes, 1920, 1080, 50)->id, 1u);
  // The size exists but not at 75 Hz: the answer is null, not the nearest refresh.
  EXPECT_EQ(ChooseMode(modes, 1920, 1080, 75), nullptr);
  // An unknown refresh of 0 does not hide a mode when the caller accepts any refresh.
  EXPECT_EQ(ChooseMode(modes, 1280, 720, 0)->id, 4u);
  EXPECT_EQ(ChooseMode(modes, 800, 600, 0), nullptr);
  DisplayDevice device;
  EXPECT_EQ(PreferredMode(device), nullptr);
  device.modes = {modes[3], modes[0]};
  EXPECT_EQ(PreferredMode(device)->id, 1u);  // none preferred: the largest
  device.modes.push_back(modes[2]);
  // The added mode is as large as modes[0] and comes last in the list, so only its preferred flag
  // can make it win.
  EXPECT_EQ(PreferredMode(device)->id, 3u);
}

// Each test gets a server of its own and a second client connection, x_, through which it changes
// the server's state. The RandrDisplays under test opens a separate connection, so it learns of
// those changes only by reading the lists or through events.
class RandrDisplaysTest : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves SetUp early; GoogleTest then skips the test body but still runs
  // TearDown, which is why x_ starts as null and is checked there.
  void SetUp() override {
    ASSERT_FALSE(server_.name().empty()) << "Xvfb did not start";
    x_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(x_, nullptr);
    root_ = DefaultRootWindow(x_);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root_);
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    ASSERT_GE(resources->ncrtc, 1);
    output_ = resources->outputs[0];
    crtc_ = resources->crtcs[0];
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(x_, resources, crtc_);
    ASSERT_NE(crtc, nullptr);
    // The mode that the CRTC starts with, kept so that tests can recognise a return to it after
    // they have switched modes or turned the CRTC off.
    wideMode_ = crtc->mode;
    XRRFreeCrtcInfo(crtc);
    XRRFreeScreenResources(resources);
  }
  void TearDown() override {
    // x_ is also null after a test that closed the connection itself. The server is a member of
    // the fixture and outlives this call, so the connection is closed while its server still
    // exists.
    if (x_ != nullptr) XCloseDisplay(x_);
  }

  void SetMonitor(const char* name, int x, bool withOutput, bool primary = false,
                  int width = 1920) {
    // Output 0 makes a monitor without outputs of its own, which is how the tests get a mere piece
    // of the wide CRTC.
    SetTestMonitor(x_, root_, name, x, withOutput ? output_ : 0, primary, width);
  }
  // Three monitors side by side, the first with the output; and one of size 0, which is none.
  void ThreeMonitors() {
    SetMonitor("Left", 0, true, true);
    SetMonitor("Middle", 1920, false);
    SetMonitor("Right", 3840, false);
    SetMonitor("Empty", 0, false, false, 0);
    // Xlib buffers requests, and the server keeps no order between two connections. The round trip
    // makes sure that the monitors exist before a RandrDisplays opened afterwards reads the lists.
    XSync(x_, False);
  }
  void PlantEdid(const std::vector<uint8_t>& edid) { PlantTestEdid(x_, output_, edid); }
  // Creates a mode and offers it on the fixture's output; returns the server's id for it, which
  // tests compare with the ids in the snapshot. A total of 0 gives a mode without usable timing.
  RRMode AddMode(const char* name, unsigned w, unsigned h, unsigned long clock, unsigned hTotal,
                 unsigned vTotal) {
    XRRModeInfo* info = XRRAllocModeInfo(name, static_cast<int>(std::strlen(name)));
    info->width = w;
    info->height = h;
    info->dotClock = clock;
    // The sync pulse has to lie between the visible size and the total: for 1920 of 2080 it runs
    // from 1968 to 2000, and vertically for 1200 of 1235 from 1203 to 1209. With a total of 0 the
    // pulse is 0 as well.
    info->hSyncStart = hTotal == 0 ? 0 : w + 48;
    info->hSyncEnd = hTotal == 0 ? 0 : w + 80;
    info->hTotal = hTotal;
    info->vSyncStart = vTotal == 0 ? 0 : h + 3;
    info->vSyncEnd = vTotal == 0 ? 0 : h + 9;
    info->vTotal = vTotal;
    const RRMode mode = XRRCreateMode(x_, root_, info);
    XRRFreeModeInfo(info);
    // A created mode belongs to the screen only; no output lists it until it is added there.
    XRRAddOutputMode(x_, output_, mode);
    XSync(x_, False);
    return mode;
  }
  // Runs the back-end's event step until its change callback ran, or the time-out.
  bool WaitForChange(RandrDisplays* displays, int* changes) {
    // Compared with the count on entry, so changes counted earlier do not end the wait. The
    // counter must be the one that the installed change callback increments.
    const int before = *changes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (*changes == before && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{displays->ConnectionFd(), POLLIN, 0};
      poll(&fd, 1, 100);  // events Xlib has read ahead are not on the descriptor
      displays->ProcessEvents();
    }
    return *changes > before;
  }
  // Reads whatever events are still due after both connections' round trips.
  void Settle(RandrDisplays* displays) {
    // The round trip makes the server finish the test's requests first, so that the events they
    // cause have been generated before ProcessEvents looks for them.
    XSync(x_, False);
    displays->ProcessEvents();
  }

  OwnXServer server_;
  Display* x_ = nullptr;
  Window root_ = 0;
  // Resource ids are the server's, not a connection's, so these values can be compared directly
  // with the ids that RandrDisplays reads over its own connection.
  RROutput output_ = 0;
  RRCrtc crtc_ = 0;
  RRMode wideMode_ = 0;
};

TEST_F(RandrDisplaysTest, ThreeMonitorsEnumerateWithTheirIdentities) {
  ThreeMonitors();
  RandrDisplays displays;
  ASSERT_TRUE(displays.Open(server_.name().c_str()));
  {
    // No EDID yet: the monitors are named as Windows names monitors without one.
    const DisplaySnapshot& s = displays.Snapshot();
    ASSERT_EQ(s.devices.size(), 3u);
    for (const DisplayDevice& device : s.devices) {
      EXPECT_EQ(device.hardwareId, kDefaultMonitorId);
    }
    EXPECT_EQ(s.devices[0].monitorDeviceId,
              u"MONITOR\\Default_Monitor\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000");
  }
  int changes = 0;
  displays.SetChangeCallback([&](const DisplaySnapshot&) { ++changes; });
  // Planted after Open on purpose: the new identity can reach the snapshot only through the
  // property's change event, as nothing here calls Refresh.
  PlantEdid(test::MakeEdid("ABC", 0x1234, "Wall Left", "SN-1"));
  ASSERT_TRUE(WaitForChange(&displays, &changes)) << "no change event after the EDID changed";

  const DisplaySnapshot& s = displays.Snapshot();
  ASSERT_TRUE(s.valid);
  ASSERT_EQ(s.devices.size(), 3u);
  EXPECT_EQ(s.screenWidth, 5760);
  const char* names[] = {"Left", "Middle", "Right"};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const DisplayDevice& device = s.devices[i];
    EXPECT_EQ(device.number, i + 1);
    EXPECT_EQ(device.deviceName, DisplayDeviceName(i + 1));
    EXPECT_EQ(device.monitorName, names[i]);
    EXPECT_EQ(device.bounds.left, static_cast<int32_t>(1920 * i));
    EXPECT_EQ(device.Width(), 1920);
    EXPECT_EQ(device.Height(), 1200);
    EXPECT_EQ(device.primary, i == 0);
    // All three centres (x = 960, 2880 and 4800) lie in the one 5760 pixel wide CRTC, so the
    // pieces resolve to the same output as the monitor that owns it.
    EXPECT_EQ(device.outputId, output_);  // own output, or the output of the CRTC it is part of
    EXPECT_EQ(device.ownsOutput, i == 0);
    EXPECT_EQ(device.hardwareId, "ABC1234");
    EXPECT_EQ(device.edidInfo.modelName, "Wall Left");
    // The shared EDID gives all three the same hardware id; the instances 0, 1 and 2 are what
    // keeps their device ids apart.
    EXPECT_EQ(device.instance, i);
    EXPECT_EQ(device.monitorDeviceId, MonitorDeviceId("ABC1234", i));
    EXPECT_EQ(device.currentMode.width, 1920u);
  }
  // The monitor with the output has its CRTC's modes; the pieces only their size.
  EXPECT_EQ(s.devices[0].crtcId, crtc_);
  EXPECT_EQ(s.devices[1].modes.size(), 1u);
  EXPECT_EQ(s.Primary(), &s.devices[0]);
  const RECT box = s.Bounds();
  EXPECT_EQ(box.right, 5760);
  EXPECT_EQ(box.bottom, 1200);
}

TEST_F(RandrDisplaysTest, ModeChangeDeliversOneChangeEvent) {
  SetMonitor("Left", 0, true, true);
  XSync(x_, False);
  RandrDisplays displays;
  ASSERT_TRUE(displays.Open(server_.name().c_str()));
  int changes = 0;
  displays.SetChangeCallback([&](const DisplaySnapshot&) { ++changes; });
  const RRMode mode = AddMode("1920x1200_60", 1920, 1200, 154000000, 2080, 1235);
  // A mode whose clock and totals are 0 is listed with refresh 0, nothing divides by it.
  AddMode("broken", 1280, 720, 0, 0, 0);
  WaitForChange(&displays, &changes);  // the added modes' notifies
  Settle(&displays);
  // Adding modes sends notifies of its own; starting again from 0 leaves only the mode change
  // below to be counted.
  changes = 0;

  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root_);
  ASSERT_EQ(
      XRRSetCrtcConfig(x_, resources, crtc_, CurrentTime, 0, 0, mode, RR_Rotate_0, &output_, 1),
      RRSetConfigSuccess);
  XRRFreeScreenResources(resources);
  XSync(x_, False);
  ASSERT_TRUE(WaitForChange(&displays, &changes)) << "no change event after the mode change";
  // Gives a surplus event the chance to raise the count; checked right after WaitForChange, a
  // count of 1 would prove less.
  Settle(&displays);
  EXPECT_EQ(changes, 1) << "one mode change is one change event";

  const DisplayDevice* device = displays.Snapshot().FindDevice(1);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->currentMode.id, mode);
  // The mode runs at 59950 mHz, and (59950 + 500) / 1000 rounds to 60.
  EXPECT_EQ(device->currentMode.RefreshHz(), 60u);
  const DisplayMode* broken = ChooseMode(device->modes, 1280, 720, 0);
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->refreshMilliHz, 0u);
}

TEST_F(RandrDisplaysTest, StagedChangesCommitInOneBatch) {
  ThreeMonitors();
  RandrDisplays displays;
  ASSERT_TRUE(displays.Open(server_.name().c_str()));
  const RRMode narrow = AddMode("1920x1200_60", 1920, 1200, 154000000, 2080, 1235);
  Settle(&displays);
  // The mode was added after Open. An explicit read puts it into the lists whether or not its
  // events have arrived yet, and staging below looks modes up there.
  ASSERT_TRUE(displays.Refresh());

  EXPECT_EQ(displays.StageMode(9, {1920, 1200}), DISP_CHANGE_BADPARAM);
  EXPECT_EQ(displays.StageMode(1, {1000, 1000}), DISP_CHANGE_BADMODE);
  // A piece of a CRTC keeps its size; asking for it stages nothing.
  EXPECT_EQ(displays.StageMode(2, {1280, 1024}), DISP_CHANGE_BADMODE);
  EXPECT_EQ(displays.StageMode(2, {1920, 1200}), DISP_CHANGE_SUCCESSFUL);
  // Also shows that the refused requests above left nothing behind.
  EXPECT_FALSE(displays.HasStaged());

  ASSERT_EQ(displays.StageMode(1, {1920, 1200, 60}), DISP_CHANGE_SUCCESSFUL);
  // Becoming primary needs no output of its own: device 2 is a piece whose modes cannot be set,
  // yet it can be staged here, in the same batch as device 1's mode.
  ASSERT_EQ(displays.StagePrimary(2), DISP_CHANGE_SUCCESSFUL);
  ASSERT_EQ(displays.CommitStaged(), DISP_CHANGE_SUCCESSFUL);
  EXPECT_FALSE(displays.HasStaged());
  const DisplaySnapshot& s = displays.Snapshot();
  ASSERT_NE(s.FindCrtc(crtc_), nullptr);
  EXPECT_EQ(s.FindCrtc(crtc_)->modeId, narrow);
  EXPECT_EQ(s.screenWidth, 1920);  // the screen is the box of its CRTCs
  ASSERT_NE(s.FindDevice(2), nullptr);
  EXPECT_TRUE(s.FindDevice(2)->primary);
  EXPECT_FALSE(s.FindDevice(1)->primary);

  // The size is looked up among the output's modes, not in the monitor's 1920 pixel width, so the
  // full 5760 can be staged. The commit must now enlarge the screen again.
  ASSERT_EQ(displays.StageMode(1, {5760, 1200}), DISP_CHANGE_SUCCESSFUL);
  ASSERT_EQ(displays.CommitStaged(), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(displays.Snapshot().FindCrtc(crtc_)->modeId, wideMode_);
  EXPECT_EQ(displays.Snapshot().screenWidth, 5760);
}

TEST_F(RandrDisplaysTest, OutputWithoutCrtcGetsAFreeOne) {
  ThreeMonitors();
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root_);
  // Mode None without outputs turns the CRTC off. The monitors set by the client stay, so the
  // first one now owns an output that nothing drives.
  ASSERT_EQ(
      XRRSetCrtcConfig(x_, resources, crtc_, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0),
      RRSetConfigSuccess);
  XRRFreeScreenResources(resources);
  PlantEdid(test::MakeEdid("ABC", 0x1234, "Wall Left", "SN-1"));
  RandrDisplays displays;
  ASSERT_TRUE(displays.Open(server_.name().c_str()));
  const DisplayDevice* device = displays.Snapshot().FindDevice(1);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->outputId, output_);
  EXPECT_EQ(device->crtcId, 0u);
  EXPECT_EQ(device->currentMode.id, 0u);  // its size, no mode of the server
  EXPECT_EQ(device->currentMode.width, 1920u);
  EXPECT_EQ(device->currentMode.refreshMilliHz, 0u);
  EXPECT_EQ(device->hardwareId, "ABC1234");  // its own output's EDID, CRTC or not
  // The pieces of the screen have no CRTC to take an identity from.
  EXPECT_EQ(displays.Snapshot().FindDevice(2)->hardwareId, kDefaultMonitorId);

  // The device has no CRTC to reuse, so the commit has to find a free one that can drive the
  // output; the one turned off above is expected.
  ASSERT_EQ(displays.StageMode(1, {5760, 1200}), DISP_CHANGE_SUCCESSFUL);
  ASSERT_EQ(displays.CommitStaged(), DISP_CHANGE_SUCCESSFUL);
  // Looked up again because the commit re-reads the lists, which can replace the devices that the
  // old pointer referred to.
  device = displays.Snapshot().FindDevice(1);
  EXPECT_EQ(device->crtcId, crtc_);
  EXPECT_EQ(displays.Snapshot().FindCrtc(crtc_)->modeId, wideMode_);
}

TEST_F(RandrDisplaysTest, UnattachedOutputIsADeviceToAttach) {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root_);
  ASSERT_EQ(
      XRRSetCrtcConfig(x_, resources, crtc_, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0),
      RRSetConfigSuccess);
  XRRFreeScreenResources(resources);
  XSync(x_, False);
  RandrDisplays displays;
  ASSERT_TRUE(displays.Open(server_.name().c_str()));
  const DisplaySnapshot& s = displays.Snapshot();
  // No client monitor was set and the CRTC is off, so the connected output itself becomes the only
  // device, number 1, with no size and no primary role.
  ASSERT_EQ(s.devices.size(), 1u);
  EXPECT_FALSE(s.devices[0].attached);
  EXPECT_EQ(s.devices[0].currentMode.width, 0u);
  EXPECT_EQ(s.Primary(), nullptr);
  const DisplayMode* preferred = PreferredMode(s.devices[0]);
  ASSERT_NE(preferred, nullptr);
  EXPECT_EQ(preferred->width, 5760u);
  // The fields are width, height, refresh (0 for any) and bits per pixel. The size is valid, so
  // the refusal comes from the 8 bits alone; the screen has 32.
  EXPECT_EQ(displays.StageMode(1, {5760, 1200, 0, 8}), DISP_CHANGE_BADMODE) << "one depth only";

  // Attached left of where the primary would be: the arrangement starts at the origin.
  DisplayModeRequest request{5760, 1200};
  request.setPosition = true;
  // The display would span -5760 to 0. The commit shifts the arrangement by 5760, so its left edge
  // is expected at 0 below.
  request.x = -5760;
  ASSERT_EQ(displays.StageMode(1, request), DISP_CHANGE_SUCCESSFUL);
  ASSERT_EQ(displays.CommitStaged(), DISP_CHANGE_SUCCESSFUL);
  ASSERT_EQ(s.devices.size(), 1u);
  EXPECT_TRUE(s.devices[0].attached);
  EXPECT_EQ(s.devices[0].bounds.left, 0);
  EXPECT_EQ(s.devices[0].crtcId, crtc_);
  EXPECT_EQ(s.devices[0].currentMode.id, wideMode_);
  EXPECT_EQ(s.bitsPerPixel, 32u);
}

// A hidden window hears the change as the system's display-change broadcast.
int gDisplayChanges = 0;
LPARAM gDisplayChangeSize = 0;
// Counts and records the broadcast, then passes every message on to the default handling. The
// results go to globals because a plain window procedure carries no state of the test.
LRESULT CountingDisplayChanges(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DISPLAYCHANGE) {
    ++gDisplayChanges;
    gDisplayChangeSize = lParam;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(RandrDisplaysTest, PumpingWaitsDeliverChanges) {
  SetMonitor("Left", 0, true, true);
  XSync(x_, False);
  RandrDisplays displays;
  ASSERT_TRUE(displays.Open(server_.name().c_str()));
  HANDLE changed = CreateEvent(true, false);
  WNDCLASS c{};
  c.lpfnWndProc = &CountingDisplayChanges;
  c.lpszClassName = "display change test";
  ASSERT_NE(RegisterClass(&c), 0);
  HWND window =
      CreateWindowEx(0, c.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The message is posted before the event is set, so once the wait below returns, the broadcast
  // is already in the window's queue.
  displays.SetChangeCallback([&](const DisplaySnapshot& snapshot) {
    BroadcastDisplayChange(snapshot);
    SetEvent(changed);
  });
  ASSERT_TRUE(displays.AttachToThisThread());
  // One attachment at a time: a second call is refused while the first one stands.
  EXPECT_FALSE(displays.AttachToThisThread());
  PlantEdid(test::MakeEdid("XYZ", 0x00FF, "Dome", "7"));
  // The test never calls ProcessEvents itself, so a signalled event proves that the wait ran the
  // callback. The posted message is pending too, but the handle has the lower index and decides
  // the result.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &changed, false, kTimeoutMs, QS_ALLINPUT), WAIT_OBJECT_0)
      << "the pumping wait did not deliver the change";
  // The product code is written as four hex digits with leading zeros: 0x00FF becomes 00FF.
  EXPECT_EQ(displays.Snapshot().devices.at(0).hardwareId, "XYZ00FF");
  MSG message;
  while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
  EXPECT_EQ(gDisplayChanges, 1);
  // Width in the low word and height in the high word: 1200 * 65536 + 1920 = 78645120.
  EXPECT_EQ(gDisplayChangeSize, LPARAM{1920 | (1200 << 16)});
  // Closed first, so that the thread's waits no longer run a callback that uses the window and the
  // event released below.
  displays.Close();
  DestroyWindow(window);
  CloseHandle(changed);
}

TEST_F(RandrDisplaysTest, LostConnectionKeepsTheLastLists) {
  ThreeMonitors();
  RandrDisplays displays;
  ASSERT_TRUE(displays.Open(server_.name().c_str()));
  ASSERT_TRUE(displays.AttachToThisThread());
  ASSERT_EQ(displays.Snapshot().devices.size(), 3u);
  // The test's own connection goes before the server does, since Xlib treats a vanished server as
  // a fatal I/O error on a connection still in use. The null keeps TearDown from closing it twice.
  XCloseDisplay(x_);
  x_ = nullptr;
  server_.Stop();

  pollfd fd{displays.ConnectionFd(), POLLIN, 0};
  // The closed socket counts as ready, so poll returns 1 although no event will come;
  // ProcessEvents then finds the loss and reports no change.
  ASSERT_EQ(poll(&fd, 1, kTimeoutMs), 1) << "the connection did not report the server's end";
  EXPECT_EQ(displays.ProcessEvents(), 0);
  EXPECT_TRUE(displays.ConnectionLost());
  EXPECT_FALSE(displays.Refresh());
  // Staging only consults the kept lists and so still succeeds; the commit is the step that needs
  // the server.
  EXPECT_EQ(displays.StageMode(1, {5760, 1200}), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(displays.CommitStaged(), DISP_CHANGE_FAILED);
  const DisplaySnapshot& s = displays.Snapshot();
  EXPECT_TRUE(s.valid);
  ASSERT_EQ(s.devices.size(), 3u);
  EXPECT_EQ(s.devices[2].monitorName, "Right");
  // A pumping wait no longer watches the dead connection.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 50, QS_ALLINPUT), WAIT_TIMEOUT);
  displays.Close();
  EXPECT_EQ(displays.Snapshot().devices.size(), 3u);
}

}  // namespace
}  // namespace lwos::display
