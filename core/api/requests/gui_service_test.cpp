// The GUI service against an X server of the test's own and a running root scheduler (with the
// stand-ins of its tests): the service opens the display configuration at the start, the test
// answers as the front end through the relay's interaction data set, and the X server's CRTC,
// the published list and the messages show what the service did.
#include "core/api/requests/gui_service.h"

// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/process_kinds.h"
#include "core/agents/registry_test_support.h"
#include "core/api/core_runtime.h"
#include "core/api/displays/os_info_agent.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/requests/idle_scheduler_test_support.h"
#include "core/output/display/output_data_set_classes.h"
#include "platform/display/edid_test_support.h"
#include "platform/display/randr_displays.h"
#include "platform/display/randr_test_support.h"
#include "platform/display/x_server_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::WM_LW_INTERACTION_BEGIN;
using lw::WM_LW_INTERACTION_DATA;
using registry_testing::kWait;
using testing_support::TestAgent;

using registry_testing::MessageLog;

// The root scheduler, recording the renames and the ends of the service it hears of.
struct RootLog {
  std::mutex mutex;
  std::condition_variable changed;
  int renames = 0;
  std::vector<std::pair<int32_t, int32_t>> ends;  // report code, exit code
};
RootLog* gRoot = nullptr;

class RecordingRoot : public CLWSA_IdleScheduler {
 public:
  static CLWAgent* Make() { return new RecordingRoot; }
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override {
    if (newCycle == 0 && gRoot != nullptr) {
      auto* agent = reinterpret_cast<CLWAgent*>(parameter);
      const bool end = (code == kReportSchedulerEnded || code == kReportSchedulerFailed) &&
                       agent != nullptr && agent == pGuiService;
      if (code == AM_CUSTOM_NAMES || end) {
        {
          std::lock_guard<std::mutex> lock(gRoot->mutex);
          if (end) {
            gRoot->ends.emplace_back(code, agent->exitCode);
          } else {
            ++gRoot->renames;
          }
        }
        gRoot->changed.notify_all();
      }
    }
    return CLWSA_IdleScheduler::HandleMessage(error, result, newCycle, code, parameter);
  }
};

constexpr uint32_t kItemSize = lw::kDisplayModeItemSize;

class GuiServiceTest : public registry_testing::RegistryTest {
 protected:
  lwos::display::test::OwnXServer server;
  lw::RuntimeAgentPlacement placement{&runtime};
  MessageLog hiddenLog;
  MessageLog frontendLog;
  FixedHiddenWindow hidden{hiddenLog.Handle()};
  std::unique_ptr<TestAgent> frontend;
  CLWSA_IdleScheduler* idle = nullptr;
  CLWSA_GUIService* service = nullptr;
  CLWDS_GUIData* interaction = nullptr;
  Display* x = nullptr;
  RRCrtc crtc = 0;
  RROutput output = 0;
  std::string previousDisplay;
  bool hadDisplay = false;
  RootLog root;
  lwos::display::RandrDisplays devices;  // what the OS-information agent would read

  // Does what the OS-information agent and the root scheduler do after a display change:
  // "DEVINFO_OUT" from the X server as it is now, then AM_DEVICES_CHANGED to the service, whose
  // rebuilt list reaches the front end.
  void Rescan(bool waitForList = true) {
    int error = 0;
    CLWAgent* osInfo = runtime.deviceAgentRegistry.FindByName("IA_OS_INFO", kWait, &error);
    ASSERT_NE(osInfo, nullptr);
    CLWDataSet* out = nullptr;
    ASSERT_EQ(runtime.dataSetRegistry.FindByName(kDataSetNameOutDevices, &out, kWait, &error), 1);
    ASSERT_TRUE(devices.Refresh());
    ASSERT_EQ(out->Lock(true, osInfo, kWait), 1);
    const int wrote = WriteOutputDeviceLists(out, osInfo, devices.Snapshot());
    CLWDataSet::UnlockAndNotify(osInfo, out, nullptr, true);
    ASSERT_EQ(wrote, 1);
    size_t seen = hiddenLog.Count(WM_LW_INTERACTION_DATA);
    ASSERT_EQ(CLWAgent::PostMessage(service, AM_DEVICE_RESOURCES_CHANGED, 0, nullptr, kWait), 1);
    ASSERT_NO_FATAL_FAILURE(Barrier(service));
    if (!waitForList) return;
    // Other writes reach the front end too: wait until what it sees shows the X server's CRTC.
    for (;;) {
      lw::SLWUMA_GUICtrlData block;
      ASSERT_NO_FATAL_FAILURE(ReadMember(0, &block));
      const bool shown = ShowsTheCrtc(block);
      block.Free();
      if (shown) return;
      ASSERT_TRUE(hiddenLog.WaitFor(WM_LW_INTERACTION_DATA, ++seen)) << "no rebuilt list";
    }
  }
  // Member 0 holds the one output, attached with the CRTC's width or detached without CRTC.
  bool ShowsTheCrtc(const lw::SLWUMA_GUICtrlData& block) {
    if (block.initBuffer == nullptr || block.workBuffer == nullptr || block.workSize < kItemSize) {
      return false;
    }
    int32_t count = 0;
    std::memcpy(&count, block.initBuffer + 12, sizeof(count));
    if (count != 1) return false;
    const lw::SLWUMA_GUIDisplayModeItem item = Item(block, 0);
    const uint32_t width = CrtcWidth();
    return width == 0 ? item.bAttached == 0
                      : item.bAttached == 1 && static_cast<uint32_t>(item.cx) == width;
  }

  // Waits until the root scheduler heard of n renames / of the service's end.
  bool WaitForRenames(int n) {
    std::unique_lock<std::mutex> lock(root.mutex);
    return root.changed.wait_for(lock, std::chrono::milliseconds(kWait),
                                 [&] { return root.renames >= n; });
  }
  bool WaitForEnd(std::pair<int32_t, int32_t>* end) {
    std::unique_lock<std::mutex> lock(root.mutex);
    if (!root.changed.wait_for(lock, std::chrono::milliseconds(kWait),
                               [&] { return !root.ends.empty(); })) {
      return false;
    }
    *end = root.ends.front();
    return true;
  }
  // The front end answers; the service ends with that report and exit code, and IDLE removes
  // it without telling the hidden window.
  void ExpectEndAfterAnswer(int32_t notify, int32_t report, int32_t exitCode) {
    ASSERT_NO_FATAL_FAILURE(Answer(notify));
    std::pair<int32_t, int32_t> end;
    ASSERT_TRUE(WaitForEnd(&end)) << "the service did not end";
    EXPECT_EQ(end.first, report);
    EXPECT_EQ(end.second, exitCode);
    // IDLE has cleaned up once a synchronous message behind the report is answered.
    ASSERT_NO_FATAL_FAILURE(Barrier(idle));
    int error = 0;
    EXPECT_EQ(runtime.agentRegistry.FindByName(kGuiServiceName, kWait, &error), nullptr);
    EXPECT_EQ(idle->pGuiService, nullptr);
    EXPECT_EQ(hiddenLog.Count(WM_LW_AGENT_ENDED), 0u);
  }

  void SetUp() override {
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    if (const char* d = std::getenv("DISPLAY"); d != nullptr) {
      hadDisplay = true;
      previousDisplay = d;
    }
    setenv("DISPLAY", server.name().c_str(), 1);
    x = XOpenDisplay(server.name().c_str());
    ASSERT_NE(x, nullptr);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
    ASSERT_NE(resources, nullptr);
    output = resources->outputs[0];
    crtc = resources->crtcs[0];
    XRRFreeScreenResources(resources);
    AddMode("1280x720_60", 1280, 720, 74250000, 1650, 750);

    gRoot = &root;
    // The real display outputs, with the stand-in board registered after them in its place.
    ASSERT_EQ(lw::RegisterOutputDataSetClasses(), 1);
    ASSERT_NO_FATAL_FAILURE(RegisterRootStandIns());
    ASSERT_NO_FATAL_FAILURE(UseRootScheduler(&RecordingRoot::Make));
    int error = 0;
    frontend = MakeAgent(&runtime, "FRONTEND", kRoleProcessAgent, 22);
    ASSERT_EQ(frontend->Start(nullptr), 1);
    ASSERT_EQ(runtime.frontend.SetFrontendWindow(frontendLog.Handle(), &error, kWait), 1) << error;
    SLWAppFrontendData start{};
    ASSERT_EQ(StartRootScheduler(&runtime, &start, kWait, &idle, &error), 1) << error;
    service = dynamic_cast<CLWSA_GUIService*>(idle->pGuiService);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(hiddenLog.WaitFor(WM_LW_AGENT_STARTED, 1, AgentMessageWord(kProcessKindGuiService)))
        << "no start of the service";
    ASSERT_TRUE(hiddenLog.WaitFor(WM_LW_INTERACTION_BEGIN, 1, kInteractionDisplayConfig))
        << "the display configuration did not open";
    ASSERT_TRUE(frontendLog.WaitFor(WM_LW_INTERACTION_BEGIN, 1, kInteractionDisplayConfig))
        << "the front end did not hear of the display configuration";
    auto* relay = dynamic_cast<CLWIA_GUITransceiver*>(service->pRelay);
    ASSERT_NE(relay, nullptr);
    interaction = relay->pGuiData;
    ASSERT_NE(interaction, nullptr);
    ASSERT_TRUE(devices.Open(server.name().c_str()));
    ASSERT_NO_FATAL_FAILURE(Rescan());
  }

  void TearDown() override {
    StopRootScheduler(&runtime, kWait, nullptr);
    frontend.reset();
    UnregisterRootStandIns();
    UnregisterAgentClass("CLWSA_IdleScheduler");
    int error = 0;
    RegisterAgentConstructor("CLWSA_IdleScheduler", &CLWSA_IdleScheduler::Make, nullptr, &error);
    gRoot = nullptr;
    if (x != nullptr) XCloseDisplay(x);
    if (hadDisplay) {
      setenv("DISPLAY", previousDisplay.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

  void AddMode(const char* name, unsigned w, unsigned h, unsigned long clock, unsigned hTotal,
               unsigned vTotal) {
    XRRModeInfo* info = XRRAllocModeInfo(name, static_cast<int>(std::strlen(name)));
    info->width = w;
    info->height = h;
    info->dotClock = clock;
    info->hSyncStart = w + 48;
    info->hSyncEnd = w + 80;
    info->hTotal = hTotal;
    info->vSyncStart = h + 3;
    info->vSyncEnd = h + 9;
    info->vTotal = vTotal;
    const RRMode mode = XRRCreateMode(x, DefaultRootWindow(x), info);
    XRRFreeModeInfo(info);
    XRRAddOutputMode(x, output, mode);
    XSync(x, False);
  }

  uint32_t CrtcWidth() {
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
    XRRCrtcInfo* info = XRRGetCrtcInfo(x, resources, crtc);
    const uint32_t width = info != nullptr ? info->width : 0;
    if (info != nullptr) XRRFreeCrtcInfo(info);
    XRRFreeScreenResources(resources);
    return width;
  }

  // Asks the X server for the CRTC changes from now on (on the test's own connection).
  void WatchCrtcChanges() {
    XRRSelectInput(x, DefaultRootWindow(x), RRCrtcChangeNotifyMask);
    XSync(x, False);
  }
  // The widths the CRTC took since WatchCrtcChanges, waiting until count of them arrived.
  std::vector<uint32_t> CrtcWidthsSeen(size_t count) {
    int eventBase = 0;
    int errorBase = 0;
    XRRQueryExtension(x, &eventBase, &errorBase);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    // At least one pass, which takes what has arrived.
    for (bool first = true;
         first || (seenWidths.size() < count && std::chrono::steady_clock::now() < deadline);
         first = false) {
      XSync(x, False);
      while (XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type != eventBase + RRNotify) continue;
        const auto* notify = reinterpret_cast<const XRRNotifyEvent*>(&event);
        if (notify->subtype != RRNotify_CrtcChange) continue;
        const auto* change = reinterpret_cast<const XRRCrtcChangeNotifyEvent*>(&event);
        if (change->crtc == crtc && change->width > 0) seenWidths.push_back(change->width);
      }
      if (seenWidths.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seenWidths;
  }
  std::vector<uint32_t> seenWidths;

  // Member index of the interaction, copied out.
  void ReadMember(int32_t index, lw::SLWUMA_GUICtrlData* block) {
    block->Free();
    SLWGuiMemberAccess access{index, block, 1};
    ASSERT_EQ(interaction->Lock(false, frontend.get(), kWait), 1);
    ASSERT_EQ(interaction->ReadChannel(kChannelGuiMember, &access, frontend.get()), 1);
    CLWDataSet::UnlockAndNotify(frontend.get(), interaction, nullptr, false);
  }

  // The front end writes a member back (its subscribers hear it).
  void WriteMember(int32_t index, lw::SLWUMA_GUICtrlData* block) {
    SLWGuiMemberAccess access{index, block, kOriginFrontend};
    ASSERT_EQ(interaction->Lock(true, frontend.get(), kWait), 1);
    ASSERT_EQ(interaction->WriteChannel(kChannelGuiMember, &access, frontend.get()), 1);
    CLWDataSet::UnlockAndNotify(frontend.get(), interaction, nullptr, true);
  }

  // The front end's answer.
  void Answer(int32_t notify) {
    ASSERT_EQ(interaction->Lock(true, frontend.get(), kWait), 1);
    ASSERT_EQ(interaction->WriteChannel(kChannelGuiNotify, &notify, frontend.get()), 1);
    const int32_t origin = kOriginFrontend;
    interaction->WriteChannel(kChannelGuiReply, &origin, frontend.get());
    CLWDataSet::UnlockAndNotify(frontend.get(), interaction, nullptr, true);
  }

  static lw::SLWUMA_GUIDisplayModeItem Item(const lw::SLWUMA_GUICtrlData& block, uint32_t i) {
    lw::SLWUMA_GUIDisplayModeItem item;
    std::memcpy(&item, block.workBuffer + i * kItemSize, sizeof(item));
    return item;
  }
  static void SetItem(lw::SLWUMA_GUICtrlData* block, uint32_t i,
                      const lw::SLWUMA_GUIDisplayModeItem& item) {
    std::memcpy(block->workBuffer + i * kItemSize, &item, sizeof(item));
  }
};

TEST_F(GuiServiceTest, ThePublishedListShowsTheOutputAndAPresetChangesTheCrtc) {
  lw::SLWUMA_GUICtrlData block;
  ASSERT_NO_FATAL_FAILURE(ReadMember(0, &block));
  ASSERT_EQ(block.type, 13);
  int32_t init[5];
  std::memcpy(init, block.initBuffer, sizeof(init));
  ASSERT_EQ(init[3], 1) << "one output";
  EXPECT_EQ(init[4], 1);
  ASSERT_EQ(block.workSize, kItemSize);
  lw::SLWUMA_GUIDisplayModeItem item = Item(block, 0);
  EXPECT_EQ(item.bAttached, 1);
  EXPECT_EQ(item.bPrimary, 1);
  EXPECT_STREQ(item.szDeviceName, "\\\\.\\DISPLAY1");
  EXPECT_EQ(item.iDisplay, 0) << "the adapter index, by which splits name their display";
  EXPECT_EQ(item.cx, 5760);
  EXPECT_EQ(item.cy, 1200);
  EXPECT_EQ(item.iReserved, 10);
  EXPECT_EQ(item.iCommand, 0);
  const std::u16string path(item.szMonitorPath);
  EXPECT_EQ(path.rfind(u"MONITOR\\Default_Monitor\\", 0), 0u) << "the monitor's device id";
  EXPECT_EQ(std::u16string(item.szInterfaceName).rfind(u"\\\\?\\DISPLAY#Default_Monitor#", 0), 0u);
  EXPECT_EQ(std::u16string(item.szLabel).rfind(u"D1", 0), 0u) << "the set-up's display label";
  // The list's bounding box is inclusive.
  CLWDataSet* own = nullptr;
  int error = 0;
  ASSERT_EQ(runtime.dataSetRegistry.FindByName(kGuiServiceName, &own, kWait, &error), 1);
  lw::SLWDisplayModeList list;
  ASSERT_EQ(own->Lock(false, frontend.get(), kWait), 1);
  own->ReadLocked(frontend.get(), kChannelDisplayModeList, &list);
  CLWDataSet::UnlockAndNotify(frontend.get(), own, nullptr, false);
  EXPECT_EQ(list.header[lw::kListRight], 5759);
  EXPECT_EQ(list.header[lw::kListBottom], 1199);

  // Preset 6 (1280 x 720): the X server's CRTC changes and, once the device lists follow, the
  // rebuilt list arrives.
  item.iCommand = kItemPreset;
  item.iResolutionPreset = 6;
  SetItem(&block, 0, item);
  ASSERT_NO_FATAL_FAILURE(WriteMember(0, &block));
  Barrier(service);
  EXPECT_EQ(CrtcWidth(), 1280u);
  ASSERT_NO_FATAL_FAILURE(Rescan());
  ASSERT_NO_FATAL_FAILURE(ReadMember(0, &block));
  item = Item(block, 0);
  EXPECT_EQ(item.cx, 1280);
  EXPECT_EQ(item.cy, 720);
  EXPECT_EQ(item.iFrequency, 60);
  EXPECT_EQ(item.iResolutionPreset, 6);
  block.Free();
}

TEST_F(GuiServiceTest, BadBlocksAndRefusedCommandsChangeNothing) {
  lw::SLWUMA_GUICtrlData block;
  ASSERT_NO_FATAL_FAILURE(ReadMember(0, &block));
  ASSERT_EQ(block.workSize, kItemSize);
  const lw::SLWUMA_GUIDisplayModeItem published = Item(block, 0);
  const auto send = [&](const lw::SLWUMA_GUIDisplayModeItem& item, int32_t count) {
    SetItem(&block, 0, item);
    std::memcpy(block.initBuffer + 12, &count, 4);
    WriteMember(0, &block);
    Barrier(service);
  };
  struct Case {
    const char* what;
    int32_t command;
    int32_t preset;
    int32_t position;
    int32_t count;
    bool longName;
    int32_t attached;
  };
  const Case cases[] = {
      {"a preset outside the table", kItemPreset, 99, 0, 1, false, 1},
      {"a position code outside the table", kItemPosition, 0, 9, 1, false, 1},
      {"a count beyond the buffer", kItemPreset, 6, 0, 2, false, 1},
      {"a huge count", kItemPreset, 6, 0, 0x7FFFFFFF, false, 1},
      {"a negative count", kItemPreset, 6, 0, -1, false, 1},
      {"a device name without terminator", kItemPreset, 6, 0, 1, true, 1},
      {"detaching the primary display", kItemAttach, 0, 0, 1, false, 0},
      {"the topology switch, which X does not have", kItemTopology, 6, 0, 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lw::SLWUMA_GUIDisplayModeItem item = published;
    item.iCommand = c.command;
    item.iResolutionPreset = c.preset;
    item.iPositionCode = c.position;
    item.bAttached = c.attached;
    if (c.longName) std::memset(item.szDeviceName, 'A', sizeof(item.szDeviceName));
    ASSERT_NO_FATAL_FAILURE(send(item, c.count));
    EXPECT_EQ(CrtcWidth(), 5760u);
  }
  block.Free();
}

TEST_F(GuiServiceTest, AnAttachWithoutPresetTakesTheFallbackSizeThenThePreferredMode) {
  AddMode("800x600_60", 800, 600, 40000000, 1056, 628);
  // The output leaves the desktop; the next resource broadcast shows it detached.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
  ASSERT_EQ(XRRSetCrtcConfig(x, resources, crtc, CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0),
            RRSetConfigSuccess);
  XRRFreeScreenResources(resources);
  XSync(x, False);
  ASSERT_EQ(CrtcWidth(), 0u);
  ASSERT_NO_FATAL_FAILURE(Rescan());
  lw::SLWUMA_GUICtrlData block;
  ASSERT_NO_FATAL_FAILURE(ReadMember(0, &block));
  ASSERT_EQ(block.workSize, kItemSize);
  lw::SLWUMA_GUIDisplayModeItem item = Item(block, 0);
  ASSERT_EQ(item.bAttached, 0);

  item.iCommand = kItemAttach;
  item.bAttached = 1;
  item.iResolutionPreset = 0;
  SetItem(&block, 0, item);
  // The OS-information agent hears the attach too and may hand the service the rebuilt list
  // before the test looks: the order of the CRTC's sizes shows the two steps.
  WatchCrtcChanges();
  ASSERT_NO_FATAL_FAILURE(WriteMember(0, &block));
  Barrier(service);
  const std::vector<uint32_t> first = CrtcWidthsSeen(1);
  ASSERT_FALSE(first.empty()) << "the attach changed no CRTC";
  EXPECT_EQ(first[0], 800u) << "the fallback size first";

  ASSERT_NO_FATAL_FAILURE(Rescan(false));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (CrtcWidth() != 5760u && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(CrtcWidth(), 5760u) << "then the preferred (else the largest) mode";
  const std::vector<uint32_t> widths = CrtcWidthsSeen(0);
  EXPECT_EQ(widths.front(), 800u);
  EXPECT_EQ(widths.back(), 5760u);
  // The CRTC changes while the service still applies the attach: its list is read once that
  // handling is over.
  ASSERT_NO_FATAL_FAILURE(Barrier(service));
  EXPECT_EQ(service->vPendingAttach.count, 0);
  block.Free();
}

TEST_F(GuiServiceTest, SplitCommandsKeepTheSplitListAndAskForARescan) {
  int error = 0;
  auto* osInfo =
      dynamic_cast<TestAgent*>(runtime.deviceAgentRegistry.FindByName("IA_OS_INFO", kWait, &error));
  ASSERT_NE(osInfo, nullptr);
  CLWDataSet* own = nullptr;
  ASSERT_EQ(runtime.dataSetRegistry.FindByName(kGuiServiceName, &own, kWait, &error), 1);
  const auto splits = [&] {
    lw::DisplaySplitArray list;
    list.Init();
    EXPECT_EQ(own->Lock(false, frontend.get(), kWait), 1);
    own->ReadLocked(frontend.get(), kChannelDisplaySplits, &list);
    CLWDataSet::UnlockAndNotify(frontend.get(), own, nullptr, false);
    std::vector<std::pair<int32_t, int32_t>> counts;
    for (int32_t i = 0; i < list.count; ++i) {
      counts.emplace_back(list.data[i].qHorizontal, list.data[i].qVertical);
    }
    return counts;
  };
  const auto rescans = [&] {
    size_t n = 0;
    for (const auto& seen : osInfo->Seen()) n += seen.code == AM_REFRESH_OUTPUT_DEVICES ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(splits().empty());
  lw::SLWUMA_GUICtrlData block;
  ASSERT_NO_FATAL_FAILURE(ReadMember(0, &block));
  lw::SLWUMA_GUIDisplayModeItem item = Item(block, 0);
  const auto send = [&](int32_t command, int32_t horizontal, int32_t vertical) {
    item.iCommand = command;
    item.qSplitHorizontal = horizontal;
    item.qSplitVertical = vertical;
    SetItem(&block, 0, item);
    WriteMember(0, &block);
    Barrier(service);
  };
  const size_t seenBefore = osInfo->Seen().size();
  ASSERT_NO_FATAL_FAILURE(send(kItemSplit, 2, 0));
  EXPECT_EQ(splits(), (std::vector<std::pair<int32_t, int32_t>>{{2, 0}}));
  ASSERT_TRUE(osInfo->WaitForSeen(seenBefore + 1, kWait)) << "no rescan after a split change";
  EXPECT_EQ(rescans(), 1u);
  // The same counts again change nothing; counts 0 and 0 remove the record.
  ASSERT_NO_FATAL_FAILURE(send(kItemSplit, 2, 0));
  ASSERT_NO_FATAL_FAILURE(send(kItemSplit, 0, 0));
  EXPECT_TRUE(splits().empty());
  ASSERT_TRUE(osInfo->WaitForSeen(seenBefore + 2, kWait));
  // A refresh asks for a rescan only.
  ASSERT_NO_FATAL_FAILURE(send(kItemRefresh, 0, 0));
  ASSERT_TRUE(osInfo->WaitForSeen(seenBefore + 3, kWait));
  EXPECT_EQ(rescans(), 3u);
  EXPECT_TRUE(splits().empty());
  block.Free();
}

TEST_F(GuiServiceTest, ASplitOfTheFirstOfTwoMonitorsSplitsTheFirstDisplay) {
  // Two monitors on the one output: the left one owns it and carries an EDID.
  const Window root = DefaultRootWindow(x);
  lwos::display::test::PlantTestEdid(
      x, output, lwos::display::test::MakeEdid("ABC", 0x1234, "Wall Left", "SN-1"));
  lwos::display::test::SetTestMonitor(x, root, "LEFT", 0, output, true);
  lwos::display::test::SetTestMonitor(x, root, "RIGHT", 1920, 0, false);
  XSync(x, False);
  ASSERT_NO_FATAL_FAILURE(Rescan(false));
  int32_t change = 0;
  ASSERT_EQ(idle->SetUpDisplays(&change, 0), 1);
  // The service's list once it knows the root scheduler's displays.
  const auto items = [&] {
    std::vector<lw::SLWUMA_GUIDisplayModeItem> list;
    lw::SLWUMA_GUICtrlData block;
    ReadMember(0, &block);
    for (uint32_t i = 0; block.workBuffer != nullptr && (i + 1) * kItemSize <= block.workSize;
         ++i) {
      list.push_back(Item(block, i));
    }
    block.Free();
    return list;
  };
  size_t seen = hiddenLog.Count(WM_LW_INTERACTION_DATA);
  ASSERT_EQ(CLWAgent::PostMessage(service, AM_DEVICE_RESOURCES_CHANGED, 0, nullptr, kWait), 1);
  std::vector<lw::SLWUMA_GUIDisplayModeItem> list;
  for (;;) {
    list = items();
    if (list.size() == 2 &&
        std::u16string(list[0].szLabel).find(u"(ABC1234)") != std::u16string::npos) {
      break;
    }
    ASSERT_TRUE(hiddenLog.WaitFor(WM_LW_INTERACTION_DATA, ++seen)) << "no list of two displays";
  }
  EXPECT_EQ(std::u16string(list[0].szLabel), u"D1 Wall Left (ABC1234)");
  EXPECT_EQ(std::u16string(list[0].szMonitorPath).rfind(u"MONITOR\\ABC1234\\", 0), 0u)
      << "the monitor path is the monitor's device id";
  EXPECT_EQ(list[0].iDisplay, 0) << "the first display's adapter index";

  // The front end splits D1 in two columns; the display set-up splits D1, not D2.
  lw::SLWUMA_GUICtrlData block;
  ASSERT_NO_FATAL_FAILURE(ReadMember(0, &block));
  lw::SLWUMA_GUIDisplayModeItem item = Item(block, 0);
  item.iCommand = kItemSplit;
  item.qSplitHorizontal = 1;
  item.qSplitVertical = 0;
  SetItem(&block, 0, item);
  WriteMember(0, &block);
  block.Free();
  ASSERT_NO_FATAL_FAILURE(Barrier(service));
  ASSERT_EQ(idle->SetUpDisplays(&change, 0), 1);
  CLWDataSet* resources = nullptr;
  int error = 0;
  ASSERT_EQ(
      runtime.dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources, kWait, &error),
      1);
  SLWDeviceInfoArray displays;
  ASSERT_EQ(resources->Lock(false, frontend.get(), kWait), 1);
  resources->ReadLocked(frontend.get(), kChannelDisplayResources, &displays);
  CLWDataSet::UnlockAndNotify(frontend.get(), resources, nullptr, false);
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < displays.count; ++i)
    names.emplace_back(lw::FieldView(displays.data[i].descStr));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"D1 Wall Left (ABC1234)  [ 0,0 ]",
                                                u"D1 Wall Left (ABC1234)  [ 0,1 ]",
                                                u"D2 Wall Left (ABC1234)"}));
}

TEST_F(GuiServiceTest, ARenameTellsTheRootAndAnEmptyBlockItemNamesNothing) {
  // A display resource to rename: the service's list holds the known displays of
  // MANAGE_RESOURCE, which the stand-ins leave empty, so a compound resource stands in.
  CLWDataSet* own = nullptr;
  int error = 0;
  ASSERT_EQ(runtime.dataSetRegistry.FindByName(kGuiServiceName, &own, kWait, &error), 1);
  SLWCustomResourceList resources;
  ASSERT_EQ(resources.AddCompound(nullptr, 0x2, 3, -1, 9, nullptr), 1);
  size_t seen = hiddenLog.Count(WM_LW_INTERACTION_DATA);
  ASSERT_EQ(own->Lock(true, frontend.get(), kWait), 1);
  own->WriteLocked(frontend.get(), kChannelCustomResources, &resources);
  CLWDataSet::UnlockAndNotify(frontend.get(), own, nullptr, true);

  // Refreshes of other members, or of member 2 from the list as it was before, reach the front
  // end too: wait until member 2 shows the compound (kind 2, id 3), not just any refresh.
  // The root scheduler's display set-up may add display resources of its own meanwhile, so the
  // compound is looked for among the items.
  lw::SLWUMA_GUICtrlData block;
  uint8_t* item = nullptr;
  for (;;) {
    ASSERT_NO_FATAL_FAILURE(ReadMember(2, &block));
    ASSERT_EQ(block.type, 14);
    const uint32_t items =
        block.workBuffer != nullptr ? block.workSize / kCustomResourceItemSize : 0;
    for (uint32_t k = 0; k < items && item == nullptr; ++k) {
      uint8_t* candidate = block.workBuffer + size_t{k} * kCustomResourceItemSize;
      int32_t kind = 0;
      int32_t id = 0;
      std::memcpy(&kind, candidate + 4, 4);
      std::memcpy(&id, candidate + 16, 4);
      if (kind == 2 && id == 3) item = candidate;
    }
    if (item != nullptr) break;
    ASSERT_TRUE(hiddenLog.WaitFor(WM_LW_INTERACTION_DATA, ++seen)) << "member 2 not refreshed";
  }
  // An item naming nothing: no rename.
  int32_t missing = 42;
  std::memcpy(item + 16, &missing, 4);
  const uint32_t mark = 1;
  std::memcpy(item + 1064, &mark, 4);
  const std::u16string wall = u"Wall";
  std::memset(item + 808, 0, 256);
  std::memcpy(item + 808, wall.data(), wall.size() * 2);
  ASSERT_NO_FATAL_FAILURE(WriteMember(2, &block));
  Barrier(service);
  EXPECT_EQ(root.renames, 0);
  // The item naming compound 3.
  const int32_t three = 3;
  std::memcpy(item + 16, &three, 4);
  ASSERT_NO_FATAL_FAILURE(WriteMember(2, &block));
  ASSERT_TRUE(WaitForRenames(1)) << "no message 73 to IDLE";
  SLWCustomResourceList after;
  ASSERT_EQ(own->Lock(false, frontend.get(), kWait), 1);
  own->ReadLocked(frontend.get(), kChannelCustomResources, &after);
  CLWDataSet::UnlockAndNotify(frontend.get(), own, nullptr, false);
  const SLWCustomResource* compound = nullptr;
  for (int32_t i = 0; i < after.vEntries.count; ++i) {
    const SLWCustomResource& entry = after.vEntries.data[i];
    if (entry.tResource == 2 && entry.uid == 3) compound = &entry;
  }
  ASSERT_NE(compound, nullptr);
  EXPECT_EQ(std::u16string(compound->strDesc), u"Wall");
  block.Free();
}

TEST_F(GuiServiceTest, PeerAnswersClearTheWaitingWordOnly) {
  for (const int32_t answer : {AM_PEER_REFUSED, AM_PEER_LINKED, AM_PEER_LOST}) {
    SCOPED_TRACE(answer);
    service->bWaiting = 1;
    ASSERT_EQ(CLWAgent::PostMessage(service, answer, 0, nullptr, kWait), 1);
    ASSERT_NO_FATAL_FAILURE(Barrier(service));
    EXPECT_EQ(service->bWaiting, 0);
    int error = 0;
    EXPECT_NE(runtime.agentRegistry.FindByName(kGuiServiceName, kWait, &error), nullptr)
        << "the service goes on";
  }
}

TEST_F(GuiServiceTest, BackEndsTheServiceWithError86) {
  ExpectEndAfterAnswer(kNotifyBack, kReportSchedulerFailed, kErrInteractionBack);
}

TEST_F(GuiServiceTest, NextEndsTheServiceNormally) {
  ExpectEndAfterAnswer(kNotifyNext, kReportSchedulerEnded, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
