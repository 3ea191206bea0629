// The output window's procedure on a real output window (made by the factory, owned by the agent
// thread; the test sends it messages), and the small helpers behind it.
#include "core/output/display/dx_output_window.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_access.h"
#include "core/api/core_runtime.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_output_test_support.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/window_input.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 5000;

TEST(OutputWindowHelpers, MinimumTrackSizeKeepsLargerProposals) {
  struct Case {
    uint32_t style;
    lwos::POINT proposed;
    lwos::POINT expected;
  };
  // The second row raises the height alone; the third expects 72 x 95, the 64 x 64 client area
  // plus frame and caption; the last is large enough to stay unchanged.
  const Case cases[] = {
      {lwos::WS_POPUP, {10, 10}, {64, 64}},
      {lwos::WS_POPUP, {100, 30}, {100, 64}},
      {lw::kWsCaption,
       {10, 10},
       {2 * lw::kOutputFrameWidth + 64,
        lw::kOutputCaptionHeight + 2 * lw::kOutputFrameHeight + 64}},
      {lw::kWsCaption, {500, 400}, {500, 400}},
  };
  for (const Case& c : cases) {
    lw::MINMAXINFO info{};
    info.ptMinTrackSize = c.proposed;
    lw::ApplyMinTrackSize(c.style, &info);
    EXPECT_EQ(info.ptMinTrackSize.x, c.expected.x) << c.style;
    EXPECT_EQ(info.ptMinTrackSize.y, c.expected.y) << c.style;
  }
  lw::ApplyMinTrackSize(0, nullptr);  // nothing to raise
}

TEST(OutputWindowHelpers, SnapshotNameInTheDataFolder) {
  char name[64];
  ASSERT_TRUE(lw::OutputSnapshotName("/data", 3, name, sizeof(name)));
  EXPECT_STREQ(name, "/data/CurrDisplayOutput_ID3.bmp");
  // A folder that ends in a slash must not get a second one, and the id is printed with its sign.
  ASSERT_TRUE(lw::OutputSnapshotName("/data/", -1, name, sizeof(name)));
  EXPECT_STREQ(name, "/data/CurrDisplayOutput_ID-1.bmp");
  // The full name has 31 characters and so needs 32 bytes; 16 force the failure path, which has to
  // leave an empty string.
  char small[16];
  EXPECT_FALSE(lw::OutputSnapshotName("/data", 3, small, sizeof(small)));
  EXPECT_STREQ(small, "") << "a path that does not fit is not cut";
}

// The popup call of the menu exchange, recorded.
std::atomic<int> gTracked{0};
// Item states as the popup call saw them, which shows what staging did to the menu before it was
// displayed.
std::atomic<uint32_t> gFrameItemState{0};
std::atomic<uint32_t> gStatisticsItemState{0};
// RecordTracking signals this event, so it has to exist before the tracker is installed and may be
// closed only after the tracker is replaced.
lwos::HANDLE gTrackedEvent = nullptr;

uint32_t RecordTracking(lw::SLWOutputMenu* sub, int32_t, int32_t, lwos::HWND) {
  ++gTracked;
  const lw::SLWOutputMenuItem* frame = sub->Find(lw::kMenuFrame);
  const lw::SLWOutputMenuItem* statistics = sub->Find(lw::kMenuStatistics);
  // 0xFFFF marks an item the menu lacks, so a missing item is not mistaken for one with state 0.
  gFrameItemState = frame != nullptr ? frame->state : 0xFFFF;
  gStatisticsItemState = statistics != nullptr ? statistics->state : 0xFFFF;
  lwos::SetEvent(gTrackedEvent);
  // One of the ids the exchange answers with 1 without posting anything to the window, so
  // recording triggers no key press or frame change.
  return 53602;
}

// Runs real outputs, with windows owned by their agent threads, over a device that draws nothing;
// the window behaviour can so be tested without a renderer.
class OutputWindowTest : public output_testing::DxOutputTest {
 protected:
  void SetUp() override {
    SLWDisplayResourceList list;
    auto* node = new SLWOutputWindowDef();
    node->uidStr[0] = u'D';
    node->bPresent = 1;
    // The display's size differs from the 200 x 150 that MakeOutput asks for, so a test can tell
    // which of the two a window took.
    node->rDimW = 320;
    node->rDimH = 200;
    list.PushBack(node);
    StartOutputs(&MakeNoDevice, &list);
    // A skip or fatal assertion inside StartOutputs leaves only that helper, so it has to be
    // checked here before the event and tracker are set up.
    if (IsSkipped() || HasFatalFailure()) return;
    gTrackedEvent = lwos::CreateEvent(false, false);
    previousTracker = lw::SetOutputMenuTracker(&RecordTracking);
    gTracked = 0;
  }
  void TearDown() override {
    // False means that no scheduler was made, as after a skip; SetUp then returned before it
    // installed the tracker, and there is nothing to put back.
    if (!StopOutputs()) return;
    // Comes after the outputs have stopped, so no window thread can still call RecordTracking when
    // its event is closed.
    lw::SetOutputMenuTracker(previousTracker);
    lwos::CloseHandle(gTrackedEvent);
  }

  // A device that exists without drawing anything.
  class NoDevice : public lw::IDxOutputDevice {
   public:
    int CreateForWindow(lwos::HWND, int32_t, int32_t, int32_t, int*) override {
      // Existence is the one thing this device keeps track of: set here, cleared by Release,
      // reported by Exists.
      exists_ = true;
      return 1;
    }
    int CreateFromExternal(void*, int32_t, lwos::HWND*, int* error) override {
      *error = lw::kErrDxDeviceNotUsable;
      // Direct rendering is refused, so an output on this device has to render into a window of
      // its own.
      return -1;
    }
    void Release() override { exists_ = false; }
    bool Exists() const override { return exists_; }
    int32_t NonPow2Textures() const override { return 1; }
    // Five words of four bytes. The array parameter is really a pointer, so sizeof(words) would
    // give the pointer's size instead of 20.
    void CapabilityWords(int32_t words[5]) const override { std::memset(words, 0, 20); }
    int CheckDeviceLost() override { return 1; }
    int ClearAndBeginScene(uint32_t) override { return 1; }
    int EndScene() override { return 1; }
    int Present() override { return 1; }
    int RasterStatus(int32_t* inBlank) override {
      *inBlank = 0;
      // Each read succeeds and reports a position outside the vertical blank.
      return 1;
    }

   private:
    bool exists_ = false;
  };
  // Static because DxOutputDeviceMaker is a plain function pointer, which cannot carry a fixture
  // instance.
  static std::unique_ptr<lw::IDxOutputDevice> MakeNoDevice() {
    return std::make_unique<NoDevice>();
  }

  // An output on display 0 with the view flags; its window.
  lwos::HWND MakeOutput(uint32_t fWindow, uint32_t fShow) {
    CLWIAP_DxDisplay p;
    p.view.fFlags = fWindow;
    p.view.tMode = static_cast<int32_t>(fShow);
    p.view.iDisplay = 0;
    // Words 2 and 3 of the view rectangle are width and height; the position words keep their
    // defaults.
    p.view.iWords[2] = 200;
    p.view.iWords[3] = 150;
    int32_t id = -2;
    int error = -1;
    EXPECT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    // The scheduler hands back an id, so the agent is looked up in the registry to reach its
    // window.
    auto* output =
        static_cast<CLWIA_DxDisplay*>(runtime.deviceAgentRegistry.FindById(id, kWait, &error));
    // Null when the lookup fails; the tests assert on the handle before they send it anything.
    return output != nullptr ? output->window.hWnd : nullptr;
  }

  lw::OutputMenuTracker previousTracker = nullptr;
};

TEST_F(OutputWindowTest, CloseAndMinimiseLeaveTheWindowAndTheCountersAnswer) {
  const lwos::HWND window = MakeOutput(lw::kViewClaimDisplay, lw::kShowVisible);
  ASSERT_NE(window, nullptr);
  // The last command carries a low bit on purpose: 0xF062 must be masked to 0xF060 and ignored
  // like a plain close.
  for (uint32_t command : {lw::kScClose, lw::kScMinimize, lw::kScScreenSave, lw::kScClose | 2u}) {
    EXPECT_EQ(lwos::SendMessage(window, lw::kWmSysCommand, command, 0), 0) << command;
    EXPECT_TRUE(lwos::IsWindow(window)) << command;
  }
  lwos::RECT rect{};
  ASSERT_TRUE(lwos::GetWindowRect(window, &rect));
  // The claiming output covers the whole 320 x 200 display, not the 200 x 150 of its view record,
  // and the ignored commands have not changed that.
  EXPECT_EQ(rect.right - rect.left, 320);
  EXPECT_EQ(rect.bottom - rect.top, 200);

  EXPECT_EQ(lwos::SendMessage(window, lw::WM_LW_OUTPUT_DISPLAY_ID, 0, 0), 0);
  // Both counter messages answer 1 whatever the count is at that moment.
  EXPECT_EQ(lwos::SendMessage(window, lw::WM_LW_OUTPUT_GONE, 0, 0), 1) << "never below 0";
  EXPECT_EQ(lwos::SendMessage(window, lw::WM_LW_OUTPUT_SHOWN, 0, 0), 1);

  lw::MINMAXINFO info{};
  info.ptMinTrackSize = {1, 1};
  // SendMessage returns after the window's thread has handled the message, so a pointer to a local
  // is still valid there. This window has no caption, hence 64 x 64 without frame sizes.
  lwos::SendMessage(window, lw::kWmGetMinMaxInfo, 0, reinterpret_cast<lwos::LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 64);
  EXPECT_EQ(info.ptMinTrackSize.y, 64);
}

TEST_F(OutputWindowTest, TheFrontEndHearsThatTheWindowWentAway) {
  // A plain window of the test thread plays the front end; what the output posts to it waits in
  // this thread's queue until it is read below.
  lwos::WNDCLASS cls{};
  cls.lpfnWndProc = &lwos::DefWindowProc;
  cls.lpszClassName = "LWTESTFRONTEND";
  cls.hInstance = lwos::GetModuleHandle(nullptr);
  lwos::RegisterClass(&cls);
  lwos::HWND frontend = lwos::CreateWindowEx(0, "LWTESTFRONTEND", "front end", 0, 0, 0, 10, 10,
                                             nullptr, nullptr, cls.hInstance, nullptr);
  ASSERT_NE(frontend, nullptr);
  int error = -1;
  // Set before the output is made, so that the notices of its whole life have a receiver.
  ASSERT_EQ(runtime.frontend.SetFrontendWindow(frontend, &error, kWait), 1) << error;
  const lwos::HWND window = MakeOutput(lw::kViewClaimDisplay, lw::kShowVisible);
  ASSERT_NE(window, nullptr);
  // Stopping the agents destroys their windows; the notice must already be queued when this
  // returns, as the loop below does not wait.
  EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kWait, &error), 1);
  EXPECT_FALSE(lwos::IsWindow(window));
  bool gone = false;
  lwos::MSG msg{};
  // Reads the queue to its end, because other notices such as moves may lie before or after the
  // one looked for.
  while (lwos::PeekMessage(&msg, frontend, 0, 0, lwos::PM_REMOVE)) {
    if (msg.message == lw::WM_LW_OUTPUT_GONE &&
        msg.wParam == reinterpret_cast<lwos::WPARAM>(window)) {
      gone = true;
    }
  }
  EXPECT_TRUE(gone) << "WM_USER+27 with the output window";
  // Withdrawn before the window is destroyed, so the runtime does not keep a dead handle.
  runtime.frontend.SetFrontendWindow(nullptr, &error, kWait);
  lwos::DestroyWindow(frontend);
  lwos::UnregisterClass("LWTESTFRONTEND", cls.hInstance);
}

TEST_F(OutputWindowTest, FramedWindowsKeepTheirClientAreaAboveTheMinimum) {
  const lwos::HWND window = MakeOutput(lw::kViewFramed, lw::kShowVisible);
  ASSERT_NE(window, nullptr);
  // Starts from zero, so the answer is the bare minimum of a captioned window, 72 x 95; taking the
  // frame and caption off must leave 64 each way.
  lw::MINMAXINFO info{};
  lwos::SendMessage(window, lw::kWmGetMinMaxInfo, 0, reinterpret_cast<lwos::LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x - 2 * lw::kOutputFrameWidth, 64);
  EXPECT_EQ(info.ptMinTrackSize.y - lw::kOutputCaptionHeight - 2 * lw::kOutputFrameHeight, 64);
}

// The command the popup pretends was chosen; each case of the exchange test sets it before
// staging.
std::atomic<uint32_t> gChoice{0};
uint32_t Choose(lw::SLWOutputMenu* sub, int32_t x, int32_t y, lwos::HWND owner) {
  RecordTracking(sub, x, y, owner);
  return gChoice;
}

// The exchange on a window of the test thread, so that its posts wait in this thread's queue.
TEST(OutputMenuExchange, StagesOneMenuShowsItAndActsOnTheCommand) {
  lwos::WNDCLASS cls{};
  // The default procedure knows nothing of the exchange, so the test takes each post from the
  // queue and passes it on by hand.
  cls.lpfnWndProc = &lwos::DefWindowProc;
  cls.lpszClassName = "LWTESTMENUHOST";
  cls.hInstance = lwos::GetModuleHandle(nullptr);
  lwos::RegisterClass(&cls);
  lwos::HWND window = lwos::CreateWindowEx(0, "LWTESTMENUHOST", "host", 0, 0, 0, 10, 10, nullptr,
                                           nullptr, cls.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  // Needed although this test never waits on it: Choose goes through RecordTracking, which signals
  // it.
  gTrackedEvent = lwos::CreateEvent(false, false);
  const lw::OutputMenuTracker previous = lw::SetOutputMenuTracker(&Choose);
  lw::SLWDxOutputWindowState state;
  // The show flags are expected back as lParam of the posted menu message. The window flags keep
  // their default, without the frame item's bit, so that item must be greyed.
  state.view.tMode = static_cast<int32_t>(lw::kShowCursorHidden | lw::kShowVisible);
  state.bOverlayFont = 1;
  state.bStatistics = 1;
  // The front end and the output share one window here, so notices and posted input arrive in a
  // single queue in the order they were posted.
  state.frontendWindow = [window] { return window; };
  lw::SLWOutputMenu menu;
  menu.subMenus.resize(1);
  menu.subMenus[0].items = {{53421, 0}, {lw::kMenuStatistics, 0}, {lw::kMenuFrame, 0}};
  // Equal in content but at another address; the exchange compares addresses, so this counts as a
  // different menu.
  lw::SLWOutputMenu other = menu;

  struct Case {
    uint32_t choice;
    lwos::LRESULT result;
    uint32_t postedToWindow;  // 0: nothing
    lwos::WPARAM postedWParam;
  };
  // Covers the three answers: commands turned into window input, an id answered with 1 but without
  // input, and ids handed back unchanged, such as 0 and 777.
  const Case cases[] = {
      {53421, 1, lwos::WM_KEYDOWN, lw::kVkF2},
      {lw::kMenuStatistics, 1, lwos::WM_KEYDOWN, lw::kVkF11},
      {53438, 1, lwos::WM_KEYDOWN, lw::kVkF12},
      {lw::kMenuFrame, 1, lw::kWmNcLButtonDblClk, 0},
      {53606, 1, 0, 0},
      {0, 0, 0, 0},
      {777, 777, 0, 0},
  };
  for (const Case& c : cases) {
    gTracked = 0;
    gChoice = c.choice;
    EXPECT_EQ(lw::OutputMenuExchange(&state, window, reinterpret_cast<lwos::WPARAM>(&menu), 0), 1);
    EXPECT_EQ(lw::OutputMenuExchange(&state, window, reinterpret_cast<lwos::WPARAM>(&other), 0), 0)
        << "another menu while one is pending";
    // Must not post a second time: an extra message would come out of the queue below, where
    // WM_LW_OUTPUT_COMMAND is expected.
    EXPECT_EQ(lw::OutputMenuExchange(&state, window, reinterpret_cast<lwos::WPARAM>(&menu), 0), 1)
        << "the pending one again";
    lwos::MSG msg{};
    ASSERT_TRUE(lwos::PeekMessage(&msg, window, 0, 0, lwos::PM_REMOVE));
    EXPECT_EQ(msg.message, lw::WM_LW_OUTPUT_MENU);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, state.view.tMode);
    // Feeds the post back as the window procedure would; wParam 0 makes this the pass that shows
    // the popup.
    EXPECT_EQ(lw::OutputMenuExchange(&state, window, msg.wParam, msg.lParam), c.result) << c.choice;
    EXPECT_EQ(gTracked, 1);
    EXPECT_EQ(state.pPendingMenu, nullptr);
    ASSERT_TRUE(lwos::PeekMessage(&msg, window, 0, 0, lwos::PM_REMOVE));
    EXPECT_EQ(msg.message, lw::WM_LW_OUTPUT_COMMAND) << "the front end hears the choice";
    EXPECT_EQ(msg.wParam, reinterpret_cast<lwos::WPARAM>(&menu));
    EXPECT_EQ(msg.lParam, static_cast<lwos::LPARAM>(c.choice));
    // The notice has been taken out, so what remains is the input for the window, or nothing for
    // the commands that post none.
    const bool posted = lwos::PeekMessage(&msg, window, 0, 0, lwos::PM_REMOVE);
    EXPECT_EQ(posted, c.postedToWindow != 0) << c.choice;
    if (posted) {
      EXPECT_EQ(msg.message, c.postedToWindow);
      EXPECT_EQ(msg.wParam, c.postedWParam);
    }
  }
  // Both states were recorded by the last case; staging applies them again on every round.
  EXPECT_EQ(gFrameItemState, lw::kMfsGrayed | lw::kMfsDisabled) << "fWindow lacks 0x40";
  EXPECT_EQ(gStatisticsItemState, lw::kMfsChecked) << "statistics on with the overlay font";
  // Nothing pending: showing does nothing; a menu without sub-menu is not staged.
  EXPECT_EQ(lw::OutputMenuExchange(&state, window, 0, 0), 0);
  // Has no sub-menu, so there is no popup to prepare; it must be refused although nothing is
  // pending.
  lw::SLWOutputMenu empty;
  EXPECT_EQ(lw::OutputMenuExchange(&state, window, reinterpret_cast<lwos::WPARAM>(&empty), 0), 0);
  // Put back before the event is closed, because the replaced tracker signals that event.
  lw::SetOutputMenuTracker(previous);
  lwos::CloseHandle(gTrackedEvent);
  lwos::DestroyWindow(window);
  lwos::UnregisterClass("LWTESTMENUHOST", cls.hInstance);
}

// What the procedure posts to its agent and the front end for the window events, and which
// messages it leaves to the default procedure.
TEST(OutputWindowMessages, PostsRenderAndPlacementAndNoticesAsTheTableSays) {
  lwos::WNDCLASS cls{};
  cls.lpfnWndProc = &lwos::DefWindowProc;
  cls.lpszClassName = "LWTESTMSGHOST";
  cls.hInstance = lwos::GetModuleHandle(nullptr);
  lwos::RegisterClass(&cls);
  // The host's own procedure is the default one, so messages raised by SetWindowPos inside the
  // handler do not come back to it and each case yields at most one agent post.
  lwos::HWND window = lwos::CreateWindowEx(0, "LWTESTMSGHOST", "host", 0, 0, 0, 10, 10, nullptr,
                                           nullptr, cls.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  std::vector<std::pair<int32_t, intptr_t>> posted;
  lw::SLWDxOutputWindowState state;
  state.view.iDisplay = 4;
  // Capturing by reference without a lock works because the handler is called directly on this
  // thread.
  state.postToAgent = [&posted](int32_t code, intptr_t parameter) {
    posted.emplace_back(code, parameter);
  };
  state.frontendWindow = [window] { return window; };

  struct Case {
    uint32_t message;
    lwos::WPARAM wParam;
    bool handled;
    lwos::LRESULT result;
    int32_t agentCode;  // 0: nothing posted to the agent
    intptr_t agentParameter;
  };
  // Agent code 0 stands for no post. The two size calculation rows differ in wParam alone: nonzero
  // asks for placement and a redraw, zero does neither.
  const Case cases[] = {
      {lwos::WM_PAINT, 0, false, 0, lw::kAgentMsgRender, 1},
      {lwos::WM_DISPLAYCHANGE, 0, true, 0, lw::kAgentMsgPlace, 0},
      {lw::kWmNcCalcSize, 1, true, lw::kWvrRedraw, lw::kAgentMsgPlace, 1},
      {lw::kWmNcCalcSize, 0, true, 0, 0, 0},
      {lwos::WM_TIMER, lw::kOutputRefreshTimer, true, 0, 0, 0},  // continuous refresh off
      {lw::kWmSysCommand, lw::kScRestore, false, 0, 0, 0},
      {lw::kWmSysCommand, lw::kScMaximize, true, 0, lw::kAgentMsgPlace, 0},
      {lw::WM_LW_OUTPUT_DISPLAY_ID, 0, true, 4, 0, 0},
      {lwos::WM_KEYDOWN, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    posted.clear();
    // A value that no row expects, so a handled message that leaves the result unwritten fails the
    // comparison.
    lwos::LRESULT result = -7;
    EXPECT_EQ(lw::HandleOutputWindowMessage(&state, window, c.message, c.wParam, 0, &result),
              c.handled)
        << c.message << " " << c.wParam;
    // For messages passed on, the result belongs to the default procedure and is not compared.
    if (c.handled) {
      EXPECT_EQ(result, c.result) << c.message;
    }
    if (c.agentCode == 0) {
      EXPECT_TRUE(posted.empty()) << c.message;
    } else {
      // Fatal on a wrong count, since the next lines read the first element.
      ASSERT_EQ(posted.size(), 1u) << c.message;
      EXPECT_EQ(posted[0].first, c.agentCode);
      EXPECT_EQ(posted[0].second, c.agentParameter);
    }
  }
  // The refresh timer renders while continuous refresh is on.
  posted.clear();
  state.bContinuousRefresh = 1;
  lwos::LRESULT result = 0;
  lw::HandleOutputWindowMessage(&state, window, lwos::WM_TIMER, lw::kOutputRefreshTimer, 0,
                                &result);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, lw::kAgentMsgRender);

  // Moves and size changes reach the front end only once the output was shown.
  lwos::MSG msg{};
  // Empties the queue of what window creation and the cases above left, so that the next peek sees
  // just what the move posts.
  while (lwos::PeekMessage(&msg, window, 0, 0, lwos::PM_REMOVE)) {
  }
  lw::HandleOutputWindowMessage(&state, window, lwos::WM_MOVE, 0, 0, &result);
  EXPECT_FALSE(lwos::PeekMessage(&msg, window, 0, 0, lwos::PM_REMOVE));
  // Set directly in place of a WM_LW_OUTPUT_SHOWN message; one is enough to open the way for
  // notices.
  state.nShown = 1;
  lw::HandleOutputWindowMessage(&state, window, lwos::WM_MOVE, 0, 0, &result);
  lw::HandleOutputWindowMessage(&state, window, lwos::WM_SIZE, 0, 0, &result);
  // In posting order: 1 for the move, then 0 for the size change.
  for (lwos::LPARAM kind : {1, 0}) {
    ASSERT_TRUE(lwos::PeekMessage(&msg, window, 0, 0, lwos::PM_REMOVE));
    EXPECT_EQ(msg.message, lw::WM_LW_OUTPUT_MOVED);
    EXPECT_EQ(msg.wParam, reinterpret_cast<lwos::WPARAM>(window));
    EXPECT_EQ(msg.lParam, kind);
  }
  lwos::DestroyWindow(window);
  lwos::UnregisterClass("LWTESTMSGHOST", cls.hInstance);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
