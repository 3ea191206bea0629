// The core's displays end to end: an X server of the test's own with one wide screen divided
// into three monitors, an EDID on its output and an options file that splits the first display
// in two. After LWInit the limited-resources data set holds the displays with their names,
// identification strings, split cells and layout code; a mode change the test makes on the X
// server reaches the front end as a change of the output devices and the display list follows
// it. The OS-information agent answers its refresh requests, and a capture device's arrival or
// removal (injected as a udev event) refreshes the inputs after its pause.
// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/entity.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/process/library_startup.h"
#include "core/runtime/records/display_enumeration.h"
#include "platform/display/edid_test_support.h"
#include "platform/display/randr_test_support.h"
#include "platform/display/x_server_test_support.h"
#include "platform/os/device_monitor.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/utf_text.h"
#include "tests/core_library_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 20000;  // ms; only reached when something is broken
// FrontendProc keeps the word parameter of this message. The tests tell the kinds apart by it: 20
// for the output devices, 21 for the inputs.
constexpr uint32_t kDevicesChanged = 1030;

// The time is taken when the window procedure runs, not when the message was posted, so it
// includes any delay until the test thread pumps.
struct Posted {
  uintptr_t wParam;
  std::chrono::steady_clock::time_point when;
};
// Global because a window procedure is a plain function without access to the fixture. It outlives
// each test, so SetUp clears it, and it grows only while messages are dispatched.
std::vector<Posted> gDevicesChanged;

lwos::LRESULT FrontendProc(lwos::HWND hwnd, uint32_t message, lwos::WPARAM wParam,
                           lwos::LPARAM lParam) {
  if (message == kDevicesChanged) {
    gDevicesChanged.push_back({wParam, std::chrono::steady_clock::now()});
  }
  return lwos::DefWindowProc(hwnd, message, wParam, lParam);
}

// Reads a fixed-size text field up to its first zero. A field filled to the end has no terminator,
// and the bound n then stops the scan, giving all n characters.
std::u16string Field(const char16_t* text, size_t n) {
  size_t i = 0;
  while (i < n && text[i] != 0) ++i;
  return std::u16string(text, i);
}

// Every test starts a whole core against an X server of its own. The server, monitors, EDID and
// options file must be in place before LWInit, because the tests expect the first published lists
// to show them already.
class CoreDisplays : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp skips the test body but still runs TearDown, which is why the
    // members start as null or false and are checked there.
    ASSERT_FALSE(server_.name().empty()) << "Xvfb did not start";
    x_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(x_, nullptr);
    root_ = DefaultRootWindow(x_);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root_);
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    // The identifiers are plain numbers naming objects in the server, so the copies stay valid
    // after the resource record is freed.
    output_ = resources->outputs[0];
    crtc_ = resources->crtcs[0];
    XRRFreeScreenResources(resources);
    // Three monitors side by side, the first with the output; only the first is primary.
    const char* names[] = {"Left", "Middle", "Right"};
    // The left edges come out as 0, 1920 and 3840, the positions the display list is later
    // compared with.
    for (int i = 0; i < 3; ++i) {
      lwos::display::test::SetTestMonitor(x_, root_, names[i], 1920 * i, i == 0 ? output_ : 0,
                                          i == 0);
    }
    // Vendor "ABC" and product 0x1234 come back as "ABC1234" in the names and identification
    // strings. The second and third displays are expected to carry this identity too, although
    // only the first monitor was given the output.
    lwos::display::test::PlantTestEdid(
        x_, output_, lwos::display::test::MakeEdid("ABC", 0x1234, "Wall Left", "SN-1"));
    // Set before the library starts, so that a connection opened by the default display name
    // reaches this server. The final 1 overwrites the name that an earlier test in the same
    // process left behind.
    setenv("DISPLAY", server_.name().c_str(), 1);

    setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
    lw::InitLibraryState();
    ASSERT_EQ(lw::RegisterOutputDataSetClasses(), 1);
    runtime_ = lw::GlobalCoreRuntime;
    ASSERT_NE(runtime_, nullptr);
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/lw-core-displays-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    // The closing slash is needed, since the options file name is appended to this text directly.
    const std::string data = base_ + "/data/";
    std::filesystem::create_directories(data);
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before LWInit runs. One horizontal split turns the 1920-wide display into two cells of
    // 960.
    std::ofstream(data + "Lumacore.ini")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><RuntimeOptions>"
           "<OutputDevices><ExtDisplay iAdapter=\"0\" qHoriSplit=\"1\"/></OutputDevices>"
           "</RuntimeOptions></Lumacore></Orvane>\n";

    lwos::WNDCLASS wc{};
    wc.lpfnWndProc = &FrontendProc;
    wc.hInstance = lwos::GetModuleHandle(nullptr);
    wc.lpszClassName = "LWDisplayTestFrontend";
    ASSERT_NE(lwos::RegisterClass(&wc), 0);
    // The window belongs to the test thread, so device-change messages queue up until the test
    // pumps them. Nothing is counted before that.
    frontend_ = lwos::CreateWindowEx(0, wc.lpszClassName, "front end", 0, 0, 0, 0, 0, nullptr,
                                     nullptr, wc.hInstance, nullptr);
    ASSERT_NE(frontend_, nullptr);
    gDevicesChanged.clear();

    SLWAppFrontendData start = lw::testing_support::FrontendStart(frontend_, data);
    ASSERT_EQ(LWInit(&start), 0);
    // Set only once LWInit has succeeded, so that TearDown never terminates a core that did not
    // start.
    started_ = true;
    // The idle scheduler serves as the agent in whose name the tests lock, read and write data
    // sets. The OS-information agent is the one Request addresses.
    idle_ = runtime_->agentRegistry.FindByName("IDLE", kWait, nullptr);
    osInfo_ = runtime_->deviceAgentRegistry.FindByName("IA_OS_INFO", kWait, nullptr);
    ASSERT_NE(idle_, nullptr);
    ASSERT_NE(osInfo_, nullptr);
  }
  // Also runs after a SetUp that stopped halfway. The core ends first, while its front-end window
  // and the X server still exist. An empty base_ makes remove_all do nothing, and the error code
  // keeps it from throwing.
  void TearDown() override {
    if (started_) LWTerminate(0xFFFFFFFFu);
    if (frontend_ != nullptr) lwos::DestroyWindow(frontend_);
    lwos::UnregisterClass("LWDisplayTestFrontend", lwos::GetModuleHandle(nullptr));
    if (x_ != nullptr) XCloseDisplay(x_);
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

  // The lookup's result code is dropped; a null pointer is the sign that nothing was found, so
  // callers check it before use.
  CLWDataSet* DataSet(const char* name) {
    CLWDataSet* found = nullptr;
    runtime_->dataSetRegistry.FindByName(name, &found, kWait, nullptr);
    return found;
  }
  // The displays of channel 16 and the layout code of channel 5, read under a shared hold.
  bool ReadDisplays(SLWDeviceInfoArray* displays, int32_t* layout) {
    CLWDataSet* resources = DataSet(kDataSetNameLimitedResources);
    if (resources == nullptr || resources->Lock(false, idle_, kWait) != 1) return false;
    // A failed first read skips the second, but both outcomes reach the unlock below. Only a lock
    // that was not obtained returns early, with nothing to release.
    const bool read = resources->ReadLocked(idle_, kChannelDisplayResources, displays) == 1 &&
                      resources->ReadLocked(idle_, kChannelResourceDefault, layout) == 1;
    CLWDataSet::UnlockAndNotify(idle_, resources, nullptr, false);
    return read;
  }
  // Pumps the test thread's messages until done() or the time-out.
  bool PumpUntil(const std::function<bool()>& done) {
    // The condition is tested before the clock, so one that already holds returns true without
    // pumping any message.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The 20 ms limit makes done() run again even when no message arrives. Conditions such as
      // the content of a data set or what the listener heard need this, as no window message need
      // announce them.
      lwos::MsgWaitForMultipleObjects(0, nullptr, false, 20, lwos::QS_ALLINPUT);
      lwos::MSG msg{};
      while (lwos::PeekMessage(&msg, nullptr, 0, 0, lwos::PM_REMOVE)) lwos::DispatchMessage(&msg);
    }
    return true;
  }
  // Counts only messages already dispatched, so pump the queue before relying on a count of zero
  // or one.
  size_t CountChanges(uintptr_t which) const {
    size_t n = 0;
    for (const Posted& p : gDevicesChanged) n += p.wParam == which ? 1 : 0;
    return n;
  }
  // A synchronous refresh request to the OS-information agent with that payload word.
  int32_t Request(int32_t what, int32_t code = 40) {
    // The agent gets the address of this completion, which in turn points at the parameter; both
    // live on this stack frame. The results -100 and -101 mark a failure to create or post, apart
    // from the agent's own answer.
    lw::SLWCompletion completion;
    if (completion.Create(nullptr) != 1) return -100;
    completion.payload = &what;
    completion.timeout = kWait;
    int error = 0;
    if (CLWAgent::PostMessage(osInfo_, code, reinterpret_cast<intptr_t>(&completion), &error,
                              kWait) != 1) {
      return -101;
    }
    return completion.result;
  }

  // Members are built before SetUp and destroyed after TearDown, so the server object outlasts
  // both the core and the test's own connection.
  lwos::display::test::OwnXServer server_;
  // Separate from any connection the core opens. A test that closes it early sets it to null, so
  // that TearDown does not close it twice.
  Display* x_ = nullptr;
  Window root_ = 0;
  RROutput output_ = 0;
  RRCrtc crtc_ = 0;
  lw::SLWCoreRuntime* runtime_ = nullptr;
  std::string base_;
  lwos::HWND frontend_ = nullptr;
  bool started_ = false;
  CLWAgent* idle_ = nullptr;
  CLWAgent* osInfo_ = nullptr;
};

TEST_F(CoreDisplays, ThreeMonitorsArePublishedSplitAndFollowAModeChange) {
  SLWDeviceInfoArray displays;
  displays.Init();
  // Starts at a value the test does not expect, so a read that left it unwritten cannot pass for
  // layout 1.
  int32_t layout = -1;
  ASSERT_TRUE(ReadDisplays(&displays, &layout));
  EXPECT_EQ(layout, 1) << "several displays";
  ASSERT_EQ(displays.count, 4) << "three displays, the first split in two";
  const std::u16string monitorClass = u"\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\";
  struct Expected {
    std::u16string name;
    std::u16string id;
    int32_t x, width;
  };
  // Both cells keep the instance 0000 of the first display and differ in the SPLITWND part. The
  // second starts at 1920 / 2 = 960; the whole displays follow at 1920 and 3840.
  const Expected expected[] = {
      {u"D1 Wall Left (ABC1234)  [ 0,0 ]",
       u"MONITOR\\ABC1234" + monitorClass + u"SPLITWND_0x0_\\0000", 0, 960},
      {u"D1 Wall Left (ABC1234)  [ 0,1 ]",
       u"MONITOR\\ABC1234" + monitorClass + u"SPLITWND_0x1_\\0000", 960, 960},
      {u"D2 Wall Left (ABC1234)", u"MONITOR\\ABC1234" + monitorClass + u"0001", 1920, 1920},
      {u"D3 Wall Left (ABC1234)", u"MONITOR\\ABC1234" + monitorClass + u"0002", 3840, 1920},
  };
  int32_t offFrontend = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const lw::SLWDeviceInfo& d = displays.data[i];
    EXPECT_EQ(Field(d.descStr, 128), expected[i].name);
    EXPECT_EQ(Field(d.uidStr, 260), expected[i].id);
    EXPECT_EQ(d.rDimX, expected[i].x);
    EXPECT_EQ(d.rDimW, expected[i].width);
    EXPECT_EQ(d.rDimH, 1200);
    EXPECT_GE(d.resID, 0);
    EXPECT_EQ(d.bPresent, 1) << "present";
    // Adds up the flags instead of checking each entry, so the test requires exactly one such
    // display without fixing which one.
    offFrontend += d.bOffFrontend;
  }
  EXPECT_EQ(offFrontend, 1) << "one display is off the front end";
  EXPECT_EQ(displays.data[1].splitColQ, 2);
  // A cell is 960 wide itself but still records the full width of the display it was cut from.
  EXPECT_EQ(displays.data[1].splitOrgDispW, 1920);

  // The front end's identification list: each entry learns the monitor its text names.
  lw::SLWUMA_GUICtrlData block;
  block.type = 58;
  block.workSize = 2 * sizeof(lw::SLWDisplayIdentEntry);
  block.workBuffer = lw::AllocCtrlDataBuffer(block.workSize);
  ASSERT_NE(block.workBuffer, nullptr);
  // The filler makes untouched fields visible: a match flag or name that the resolver failed to
  // write would read as 0xEE bytes, not as zero.
  std::memset(block.workBuffer, 0xEE, block.workSize);
  auto* entries = reinterpret_cast<lw::SLWDisplayIdentEntry*>(block.workBuffer);
  const std::u16string second = u"MONITOR\\ABC1234" + monitorClass + u"0001";
  for (int i = 0; i < 2; ++i) {
    // The whole text field is zeroed over the filler, so the identification copied in below is
    // terminated.
    std::fill(std::begin(entries[i].szDisplayId), std::end(entries[i].szDisplayId), u'\0');
    entries[i].cxWanted = 1920;
    entries[i].cyWanted = 1200;
  }
  std::copy(second.begin(), second.end(), entries[0].szDisplayId);
  const std::u16string unknown = u"MONITOR\\NONE000\\x";
  std::copy(unknown.begin(), unknown.end(), entries[1].szDisplayId);
  int error = -1;
  // One match is enough for success: the second entry names an unknown monitor, yet the call
  // returns 1 with error 0. The matched rectangle runs from 1920 to 1920 + 1920 = 3840.
  EXPECT_EQ(static_cast<CLWSA_IdleScheduler*>(idle_)->ResolveDisplayIdList(&block, 1, 0, &error),
            1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(entries[0].bMatched, 1);
  EXPECT_EQ(entries[0].rcMonitor[0], 1920);
  EXPECT_EQ(entries[0].rcMonitor[2], 3840);
  EXPECT_STREQ(entries[0].szMonitorName, "Wall Left");
  EXPECT_EQ(Field(entries[0].szMonitorDeviceId, 256), second);
  EXPECT_EQ(entries[1].bMatched, 0);
  EXPECT_EQ(entries[1].szMonitorName[0], 0) << "what a match writes is cleared first";
  // The identification alone does not match an entry; the wanted size must fit too. With the other
  // entry still unknown nothing matches, and the call fails with 21.
  entries[0].cxWanted = 1280;  // no monitor of that size
  EXPECT_EQ(static_cast<CLWSA_IdleScheduler*>(idle_)->ResolveDisplayIdList(&block, 1, 0, &error),
            0);
  EXPECT_EQ(error, 21);
  // The same buffer under another block type is refused with an error of its own, 13, instead of
  // the 21 for no match.
  block.type = 57;
  EXPECT_EQ(static_cast<CLWSA_IdleScheduler*>(idle_)->ResolveDisplayIdList(&block, 1, 0, &error),
            0);
  EXPECT_EQ(error, 13);
  block.Free();

  // No capture device on this machine; a refresh request of another kind changes nothing.
  CLWDataSet* inputs = DataSet(kDataSetNameInDevices);
  ASSERT_NE(inputs, nullptr);
  EXPECT_EQ(static_cast<CLWDS_InDevices*>(inputs)->devices.Count(), 0);
  gDevicesChanged.clear();
  EXPECT_EQ(Request(3), 1);
  EXPECT_EQ(Request(1), 1);

  // An agent of the core that hears what the root scheduler tells every agent.
  auto* listener = new testing_support::TestAgent(kRoleScheduler, 22);
  CLWAgentCreateParam param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, runtime_, "SA_LISTENER", kWait));
  ASSERT_EQ(listener->Create(&param), 1);
  int addError = 0;
  // The listener has to be registered and activated before the mode change, or it could miss the
  // message looked for afterwards.
  ASSERT_EQ(runtime_->agentRegistry.Add(listener, 0, kWait, &addError), 1) << addError;
  {
    lw::SLWCompletion activated;
    ASSERT_EQ(activated.Create(nullptr), 1);
    activated.timeout = kWait;
    ASSERT_EQ(CLWAgent::PostMessage(listener, AM_ACTIVATE_WAIT,
                                    reinterpret_cast<intptr_t>(&activated), nullptr, kWait),
              1);
    ASSERT_EQ(activated.result, 1);
  }
  // Searches everything the listener has recorded, so it tells that a code arrived at some time,
  // not when or how often.
  const auto heard = [listener](int32_t code) {
    for (const testing_support::SeenMessage& m : listener->Seen()) {
      if (m.code == code) return true;
    }
    return false;
  };

  // A mode of the same size at 50 Hz: the display list changes with it. Adding the mode is a
  // change of its own, heard first.
  XRRModeInfo* info = XRRAllocModeInfo("wide_50", 7);
  // 5760 is three times 1920, so the monitors keep their places and sizes, and only the refresh
  // rate tells the new list from the old.
  info->width = 5760;
  info->height = 1200;
  // The rate is the clock divided by the total pixels of a frame: 6240 * 1235 = 7706400, and
  // 385320000 / 7706400 = 50.
  info->dotClock = 385320000ul;  // 50 Hz
  info->hSyncStart = 5808;
  info->hSyncEnd = 5840;
  info->hTotal = 6240;
  info->vSyncStart = 1203;
  info->vSyncEnd = 1209;
  info->vTotal = 1235;
  const RRMode mode = XRRCreateMode(x_, root_, info);
  XRRFreeModeInfo(info);
  XRRAddOutputMode(x_, output_, mode);
  XSync(x_, False);
  ASSERT_TRUE(PumpUntil([&] { return CountChanges(20) > 0; }))
      << "the front end heard of no output-device change when a mode was added";
  EXPECT_EQ(Request(3), 1);  // behind the agent's refresh
  gDevicesChanged.clear();

  // Read again after the mode was added, because the record's configuration timestamp is sent
  // along with the request below.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root_);
  ASSERT_EQ(
      XRRSetCrtcConfig(x_, resources, crtc_, CurrentTime, 0, 0, mode, RR_Rotate_0, &output_, 1),
      RRSetConfigSuccess);
  XRRFreeScreenResources(resources);
  XSync(x_, False);
  ASSERT_TRUE(PumpUntil([&] { return CountChanges(20) > 0; }))
      << "the front end heard of no output-device change";
  // Waits separately from the notice, since the list may follow it later. The rate of 50 proves
  // that the new list was read.
  ASSERT_TRUE(PumpUntil([&] {
    return ReadDisplays(&displays, &layout) && displays.count == 4 &&
           displays.data[0].refreshRate == 50;
  })) << "the display list did not follow the mode change";
  EXPECT_EQ(layout, 1);
  EXPECT_EQ(Field(displays.data[2].descStr, 128), u"D2 Wall Left (ABC1234)");
  EXPECT_TRUE(PumpUntil([&] { return heard(83); })) << "no AM_DEVICES_CHANGED reached the agents";
  // Everything the agent had queued is done once it answers; the burst was one refresh.
  EXPECT_EQ(Request(3), 1);
  // Dispatches what is still queued, so that a second notice for the same change would show in the
  // counts below.
  lwos::MSG msg{};
  while (lwos::PeekMessage(&msg, nullptr, 0, 0, lwos::PM_REMOVE)) lwos::DispatchMessage(&msg);
  EXPECT_EQ(CountChanges(20), 1u) << "one mode change, one refresh of the output devices";
  EXPECT_EQ(CountChanges(21), 0u) << "the inputs did not change";
}

TEST_F(CoreDisplays, EverySynchronousRequestRefreshesByItsPayload) {
  CLWDataSet* outputs = DataSet(kDataSetNameOutDevices);
  ASSERT_NE(outputs, nullptr);
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
  // one.
  const auto adapters = [&] {
    EXPECT_EQ(outputs->Lock(false, idle_, kWait), 1);
    const int32_t count = static_cast<CLWDS_OutDevices*>(outputs)->adapters.Count();
    CLWDataSet::UnlockAndNotify(idle_, outputs, nullptr, false);
    return count;
  };
  // One adapter for each monitor; the split shows only in the display list, which has four
  // entries.
  ASSERT_EQ(adapters(), 3);
  // A step, a code the loop would refuse from an agent that is no scheduler, and the usual one.
  for (const int32_t code : {AM_STEP, 37, 40}) {
    SCOPED_TRACE(code);
    // An exclusive hold for the write. Writing null empties the list, so the three adapters can
    // come back only through a refresh.
    ASSERT_EQ(outputs->Lock(true, idle_, kWait), 1);
    EXPECT_EQ(outputs->WriteLocked(idle_, kChannelOutDevice, nullptr), 1);
    CLWDataSet::UnlockAndNotify(idle_, outputs, nullptr, false);
    ASSERT_EQ(adapters(), 0);
    EXPECT_EQ(Request(1, code), 1);
    EXPECT_EQ(adapters(), 0) << "an input refresh leaves the outputs";
    EXPECT_EQ(Request(2, code), 1);
    EXPECT_EQ(adapters(), 3) << "the outputs were not read again";
  }
}

TEST_F(CoreDisplays, ALostServerLeavesTheLastLists) {
  // Closed before the server stops, because Xlib by default ends the process when a connection it
  // uses breaks.
  XCloseDisplay(x_);
  x_ = nullptr;
  server_.Stop();
  // The request still succeeds with no server to ask, and the three adapters, three monitors and
  // four displays below stay as they were.
  EXPECT_EQ(Request(2), 1) << "the outputs are written from the last lists";
  CLWDataSet* outputs = DataSet(kDataSetNameOutDevices);
  ASSERT_NE(outputs, nullptr);
  ASSERT_EQ(outputs->Lock(false, idle_, kWait), 1);
  EXPECT_EQ(static_cast<CLWDS_OutDevices*>(outputs)->adapters.Count(), 3);
  EXPECT_EQ(static_cast<CLWDS_OutDevices*>(outputs)->monitors.Count(), 3);
  CLWDataSet::UnlockAndNotify(idle_, outputs, nullptr, false);
  SLWDeviceInfoArray displays;
  displays.Init();
  int32_t layout = -1;
  ASSERT_TRUE(ReadDisplays(&displays, &layout));
  EXPECT_EQ(displays.count, 4);
}

TEST_F(CoreDisplays, CaptureDeviceChangesRefreshTheInputsAfterTheirPause) {
  // Checked first, as a queued record can only lead to a refresh while the device monitor is
  // running.
  ASSERT_TRUE(lwos::GetDeviceMonitorStatus().running) << "the agent's window hears no devices";
  struct Case {
    const char* action;
    int64_t pauseMs;
  };
  for (const Case& c : {Case{"remove", 400}, Case{"add", 2000}}) {
    SCOPED_TRACE(c.action);
    gDevicesChanged.clear();
    // Taken before the record is queued, so the measured wait cannot come out shorter than the
    // real one.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(lwos::QueueUdevDeviceRecord(
        {c.action, "video4linux", "/dev/video9", "/sys/devices/virtual/video4linux/video9"}));
    ASSERT_TRUE(PumpUntil([&] { return CountChanges(21) > 0; }))
        << "no input-device change reached the front end";
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(gDevicesChanged.back().when - sent)
            .count();
    // Allows 20 ms of slack: a removal passes from 380 ms on, an arrival from 1980 ms. Only a
    // refresh that comes too early fails here; a late one is bounded by the pump's time-out.
    EXPECT_GE(waited, c.pauseMs - 20) << "the refresh came before the pause ended";
    CLWDataSet* inputs = DataSet(kDataSetNameInDevices);
    ASSERT_NE(inputs, nullptr);
    // The list is empty even after the arrival, so the notice does not depend on a device having
    // been added to it.
    EXPECT_EQ(static_cast<CLWDS_InDevices*>(inputs)->devices.Count(), 0);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
