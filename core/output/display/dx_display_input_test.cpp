// The output window's input on an X server of the test's own, typed and clicked with XTest: the
// operator's keys and the front end's, the double click that toggles the frame, the focus
// holder's events through "%s_UCI" in order and coalesced while the holder is slow; the cursor
// helpers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/api/frontend_messages.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/dx_output_test_support.h"
#include "core/output/display/uci_data_set.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "platform/gfx/x11_window.h"
#include "platform/gfx/xtest_keys_test_support.h"
#include "platform/os/messages.h"
#include "platform/os/window_input.h"

// Last: the X headers define macros (COUNT among them) that the vision library's headers,
// which the output's include, use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace LWRunTimeEnvironement {
namespace {

using output_testing::kWait;

// The times the output reads for its left presses, one per press.
std::mutex gClockMutex;
std::vector<uint32_t> gPressTimes;
uint32_t NextPressTime() {
  std::lock_guard<std::mutex> lock(gClockMutex);
  if (gPressTimes.empty()) return 100000;
  const uint32_t t = gPressTimes.front();
  gPressTimes.erase(gPressTimes.begin());
  return t;
}

// What the front-end window received (its procedure runs on the test thread).
std::vector<lwos::MSG> gFrontend;
lwos::LRESULT RecordFrontend(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                             lwos::LPARAM lParam) {
  gFrontend.push_back(lwos::MSG{window, message, wParam, lParam});
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

std::vector<bool> gSinkCalls;
void RecordSink(bool visible) {
  gSinkCalls.push_back(visible);
}

class DxDisplayInputTest : public output_testing::DxDisplayAgentTest {
 protected:
  // One server for the suite: typed keys and clicks reach no other test's windows.
  static void SetUpTestSuite() { server.Start(); }
  static void TearDownTestSuite() { server.Stop(); }
  void SetUp() override {
    x = server.display();
    if (x == nullptr) GTEST_SKIP() << "Xvfb did not start";
    DxDisplayAgentTest::SetUp();
    lwos::WNDCLASS cls{};
    cls.lpfnWndProc = &RecordFrontend;
    cls.lpszClassName = "LWTESTINPUTFRONTEND";
    gFrontend.clear();
    cls.hInstance = lwos::GetModuleHandle(nullptr);
    lwos::RegisterClass(&cls);
    frontend = lwos::CreateWindowEx(0, "LWTESTINPUTFRONTEND", "front end", 0, 0, 0, 10, 10, nullptr,
                                    nullptr, cls.hInstance, nullptr);
    ASSERT_NE(frontend, nullptr);
    int error = -1;
    ASSERT_EQ(runtime.frontend.SetFrontendWindow(frontend, &error, kWait), 1) << error;
    ASSERT_NE(x, nullptr);
  }
  void TearDown() override {
    if (x == nullptr) return;
    DxDisplayAgentTest::TearDown();
    int error = 0;
    runtime.frontend.SetFrontendWindow(nullptr, &error, kWait);
    if (frontend != nullptr) lwos::DestroyWindow(frontend);
    lwos::UnregisterClass("LWTESTINPUTFRONTEND", lwos::GetModuleHandle(nullptr));
  }

  // A visible output on display 0 (0, 0, 200 x 150) whose window may toggle its frame, with the
  // keyboard focus on its window.
  CLWIA_DxDisplay* MakeOutput() {
    CLWIAP_DxDisplay p;
    Request(&p, lw::kViewClaimDisplay | lw::kViewFrameMenuItem, lw::kShowVisible, 0);
    int32_t id = -2;
    int error = -1;
    EXPECT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    if (scheduler->LoadActivity() != kActivityActive) {
      EXPECT_EQ(ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT), 1);
    }
    CLWIA_DxDisplay* output = Output(id);
    if (output == nullptr) return nullptr;
    output->inputClock = &NextPressTime;
    XSetInputFocus(x, lwos::gfx::GetX11Window(output->window.hWnd), RevertToParent, CurrentTime);
    XSync(x, False);
    return output;
  }

  void Tap(KeySym key) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, CurrentTime);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), False, CurrentTime);
    XSync(x, False);
  }
  void Click(int px, int py) {
    XTestFakeMotionEvent(x, 0, px, py, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
  }

  // Waits for a message to the front end; the first one of that id with its parameters.
  bool FrontendHears(uint32_t message, lwos::WPARAM* wParam, lwos::LPARAM* lParam) {
    bool heard = false;
    lwos::testing::PumpUntil(
        [&] {
          while (!heard && !gFrontend.empty()) {
            const lwos::MSG msg = gFrontend.front();
            gFrontend.erase(gFrontend.begin());
            if (msg.message != message) continue;
            heard = true;
            if (wParam != nullptr) *wParam = msg.wParam;
            if (lParam != nullptr) *lParam = msg.lParam;
          }
          return heard;
        },
        kWait);
    return heard;
  }
  // A key typed after what went before: once the front end has it, the output has handled
  // everything before it.
  bool Settle() {
    Tap(XK_z);
    lwos::WPARAM key = 0;
    while (FrontendHears(lwos::WM_KEYDOWN, &key, nullptr)) {
      if (key == 'Z') return true;
    }
    return false;
  }

  static lwos::testing::SuiteXServer server;
  Display* x = nullptr;
  lwos::HWND frontend = nullptr;
};

lwos::testing::SuiteXServer DxDisplayInputTest::server;

TEST_F(DxDisplayInputTest, OperatorKeysTheFrontEndAndTheStatisticsBox) {
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  lwos::WPARAM wParam = 0;
  lwos::LPARAM lParam = 0;
  Tap(XK_F2);
  ASSERT_TRUE(FrontendHears(lw::WM_LW_SHOW_FRONTEND, &wParam, &lParam));
  EXPECT_EQ(wParam, reinterpret_cast<lwos::WPARAM>(output->window.hWnd));
  EXPECT_EQ(lParam, 1);
  Tap(XK_a);
  ASSERT_TRUE(FrontendHears(lwos::WM_KEYDOWN, &wParam, nullptr));
  EXPECT_EQ(wParam, static_cast<lwos::WPARAM>('A')) << "other keys go to the front end";

  // F12 with the statistics off leaves the box; on, it alternates corner and centre.
  Tap(XK_F12);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(output->statistics.box.left, 5);
  Tap(XK_F11);
  Tap(XK_F12);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(output->param.bShowStatistics, 1);
  EXPECT_EQ(output->statistics.box.left, (200 - 550) >> 1);
  EXPECT_EQ(output->statistics.box.top, (150 - 120) >> 1);
  EXPECT_EQ(output->statistics.box.right - output->statistics.box.left, 550);
  Tap(XK_F12);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(output->statistics.box.left, 5);
  EXPECT_EQ(output->statistics.box.bottom, 130);

  // The context-menu request names the output window and the agent.
  lwos::PostMessage(output->window.hWnd, lw::kWmContextMenu, 0, 0);
  ASSERT_TRUE(FrontendHears(lw::WM_LW_OUTPUT_CONTEXTMENU, &wParam, &lParam));
  EXPECT_EQ(wParam, reinterpret_cast<lwos::WPARAM>(output->window.hWnd));
  EXPECT_EQ(lParam, output->entityId);
}

TEST_F(DxDisplayInputTest, TwoPressesLessThan500MsApartToggleTheFrame) {
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  const auto style = [&] {
    return static_cast<uint32_t>(lwos::GetWindowLongPtr(output->window.hWnd, lwos::GWL_STYLE));
  };
  ASSERT_EQ(style() & lwos::WS_CAPTION, 0u) << "a popup";
  {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gPressTimes = {1000, 1500, 3000, 3499};
  }
  Click(50, 50);
  Click(50, 50);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(style() & lwos::WS_CAPTION, 0u) << "500 ms apart: no double click";
  Click(50, 50);
  Click(50, 50);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(style() & lwos::WS_CAPTION, lwos::WS_CAPTION) << "499 ms apart: the frame is back";
  EXPECT_EQ(style() & lwos::WS_THICKFRAME, lwos::WS_THICKFRAME);
  // The window manager is asked for decorations.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom hints = XInternAtom(x, "_MOTIF_WM_HINTS", False);
  ASSERT_EQ(XGetWindowProperty(x, lwos::gfx::GetX11Window(output->window.hWnd), hints, 0, 5, False,
                               hints, &type, &format, &count, &after, &data),
            Success);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(reinterpret_cast<long*>(data)[2], 1) << "decorations: all";
  XFree(data);
}

TEST_F(DxDisplayInputTest, TheFocusHolderGetsEveryEventInOrderCoalescedWhileItIsSlow) {
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  // The owner follows the output's input; it holds the first event until the test lets go.
  std::mutex mutex;
  std::condition_variable changed;
  bool letGo = false;
  std::vector<lw::SLWInputEvent> events;
  CLWDataSet* uci = output->pUciLink->pDataSet;
  auto follower = std::make_unique<testing_support::TestAgent>(kRoleProcessAgent, 30);
  CLWAgentCreateParam param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "PA_FOLLOWER", kWait));
  ASSERT_EQ(follower->Create(&param), 1);
  int error = 0;
  ASSERT_EQ(follower->Start(&error), 1) << error;
  CLWInterOb* link = testing::Subscribe(follower->links, uci, 0xFFFFFFFFu);
  ASSERT_NE(link, nullptr);
  follower->handler = [&](int*, int32_t*, int32_t code, intptr_t parameter) {
    if (code != AM_DATASET_CHANGED || parameter != reinterpret_cast<intptr_t>(link)) return 1;
    lw::SLWInputEvent event{};
    link->Read(kChannelInputEvent, &event);
    std::unique_lock<std::mutex> lock(mutex);
    events.push_back(event);
    changed.notify_all();
    changed.wait(lock, [&] { return letGo; });
    lock.unlock();
    link->Unlock();
    return 1;
  };
  ASSERT_EQ(testing_support::StartActivatedThread(follower.get(), kWait), 1);
  const auto stopFollower = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      letGo = true;
      changed.notify_all();
    }
    CLWAgent::Stop(follower.get(), kWait, nullptr);
  };
  struct Finally {
    std::function<void()> run;
    ~Finally() { run(); }
  } finally{stopFollower};
  // The pointer rests in the window before the focus goes to the owner with buttons and moves.
  XTestFakeMotionEvent(x, 0, 10, 10, CurrentTime);
  XSync(x, False);
  ASSERT_TRUE(Settle());
  const int32_t focus[2] = {follower->entityId, 0x3};
  CLWDataSet* own = output->pOwnLink->pDataSet;
  ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
  ASSERT_EQ(own->WriteLocked(owner.get(), kChannelRenderClaim, focus), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::milliseconds(kWait), [&] { return !events.empty(); }));
    EXPECT_EQ(events[0].focus, lw::kInputFocusGained);
  }
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  for (int p : {20, 30, 40}) XTestFakeMotionEvent(x, 0, p, p, CurrentTime);
  XTestFakeMotionEvent(x, 0, 190, 140, CurrentTime);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XSync(x, False);
  ASSERT_TRUE(Settle());
  {
    std::lock_guard<std::mutex> lock(mutex);
    letGo = true;
    changed.notify_all();
  }
  const auto at = [](int px, int py) { return px | py << 16; };
  const std::vector<std::pair<int32_t, int32_t>> expected = {{lw::kInputLeftDown, at(10, 10)},
                                                             {lw::kInputMouseMove, at(40, 40)},
                                                             {lw::kInputMouseMove, at(190, 140)},
                                                             {lw::kInputLeftUp, at(190, 140)}};
  // The pointer's events, whatever focus events the server adds.
  std::vector<lw::SLWInputEvent> pointer;
  std::unique_lock<std::mutex> lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(kWait), [&] {
    pointer.clear();
    for (const lw::SLWInputEvent& e : events) {
      if (e.action != 0) pointer.push_back(e);
    }
    return pointer.size() >= expected.size();
  }));
  ASSERT_EQ(pointer.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pointer[i].action, expected[i].first) << i;
    EXPECT_EQ(pointer[i].position, expected[i].second) << i;
  }
}

TEST(CursorHelpers, TheShowCountEndsAtExactlyMinusOneOrZero) {
  const lwos::CursorVisibilitySink before = lwos::SetCursorVisibilitySink(&RecordSink);
  gSinkCalls.clear();
  EXPECT_EQ(HideCursorExactly(), -1);
  EXPECT_EQ(lwos::CursorShowCount(), -1);
  EXPECT_EQ(HideCursorExactly(), -1) << "twice hidden is still -1";
  lwos::ShowCursor(false);
  lwos::ShowCursor(false);
  EXPECT_EQ(HideCursorExactly(), -1);
  EXPECT_EQ(ShowCursorExactly(), 0);
  lwos::ShowCursor(true);
  lwos::ShowCursor(true);
  EXPECT_EQ(ShowCursorExactly(), 0);
  EXPECT_EQ(gSinkCalls, (std::vector<bool>{false, true}))
      << "the pointer is hidden and shown once each, at the crossings";
  lwos::SetCursorVisibilitySink(before);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

class DxDisplayBoardTest : public output_testing::DxDisplayAgentTest {
 protected:
  // The board's slots as a reader sees them.
  void ReadSlots(ContentImageSlotArray* slots) {
    EXPECT_EQ(board.Lock(false, owner.get(), kWait), 1);
    EXPECT_EQ(board.ReadLocked(owner.get(), kChannelContentImageSlots, slots), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), &board, nullptr, false);
  }
  int32_t SlotCount() {
    ContentImageSlotArray slots;
    ReadSlots(&slots);
    return slots.count;
  }
  void Post(CLWAgent* agent, int32_t code, intptr_t parameter) {
    ASSERT_EQ(CLWAgent::PostMessage(agent, code, parameter, nullptr, kWait), 1);
    ASSERT_EQ(Sync(agent), 1);
  }
};

TEST_F(DxDisplayBoardTest, MessagesOpenTheOwnSlotOnceAndWithdrawIt) {
  CLWIAP_DxDisplay p;
  Request(&p, lw::kViewPopupNoClaim, 0, 1);
  int32_t id = -2;
  int error = -1;
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
  CLWIA_DxDisplay* output = Output(id);
  ASSERT_NE(output, nullptr);
  if (scheduler->LoadActivity() != kActivityActive) {
    ASSERT_EQ(ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT), 1);
  }
  // A viewer follows display 1's content, so the board keeps a slot for it.
  ASSERT_NO_FATAL_FAILURE(FollowDisplayContent(1));
  Post(output, kAgentMsgBoardCaptureOn, board.entityId + 1000);
  EXPECT_EQ(SlotCount(), 0) << "another board's id";
  Post(output, kAgentMsgBoardCaptureOn, board.entityId);
  ContentImageSlotArray slots;
  ReadSlots(&slots);
  ASSERT_EQ(slots.count, 1);
  EXPECT_EQ(slots.data[0].idAgent, output->entityId);
  EXPECT_EQ(output->boardCapture, slots.data[0].pImage);
  EXPECT_NE(output->boardCapture, nullptr);
  lw::SLWImage* first = output->boardCapture;
  Post(output, kAgentMsgBoardCaptureOn, board.entityId);
  EXPECT_EQ(SlotCount(), 1) << "opened once";
  EXPECT_EQ(output->boardCapture, first);
  Post(output, kAgentMsgBoardCaptureOff, board.entityId);
  EXPECT_EQ(SlotCount(), 0);
  EXPECT_EQ(output->boardCapture, nullptr);
}

TEST_F(DxDisplayBoardTest, TheOutputTakesItsDisplaysNewDefinitionWhenTheResourcesChange) {
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  const auto writeDisplays = [&](std::initializer_list<SLWOutputWindowDef*> nodes) {
    SLWDisplayResourceList list;
    for (SLWOutputWindowDef* n : nodes) list.PushBack(n);
    ASSERT_EQ(resources.Lock(true, owner.get(), kWait), 1);
    ASSERT_EQ(resources.WriteLocked(owner.get(), kChannelDisplayResources, &list), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), &resources, nullptr, true);
  };
  // Display 1 moves and gets a name: the output's definition and device record follow.
  SLWOutputWindowDef* moved = output_testing::DisplayNode("\\\\.\\DISPLAY2", 300, 20, 160, 120);
  std::u16string(u"Wall").copy(moved->descStr, 4);
  writeDisplays({output_testing::DisplayNode("\\\\.\\DISPLAY1", 0, 0, 200, 150), moved});
  ASSERT_EQ(Sync(output), 1);
  EXPECT_EQ(output->windowDefinition.resID, 1);
  EXPECT_EQ(output->windowDefinition.rDimX, 300);
  EXPECT_EQ(output->windowDefinition.rDimY, 20);
  EXPECT_EQ(output->deviceInfo.rDimX, 300);
  EXPECT_EQ(output->deviceInfo.resID, 1);
  EXPECT_EQ(std::u16string(output->deviceInfo.descStr), u"Wall");
  EXPECT_EQ(output->deviceInfo.bHeld, 1) << "the output holds its display";
  // The display leaves the list: without its display the output ends, keeping the definition
  // it has. The end deactivates it through its own queue, so a round trip posted after the
  // notification may find it active or not; the deactivation request is answered 1 either way,
  // and only after the notification was handled.
  writeDisplays({output_testing::DisplayNode("\\\\.\\DISPLAY1", 0, 0, 200, 150)});
  ASSERT_EQ(Send(output, AM_DEACTIVATE_WAIT, nullptr), 1);
  EXPECT_EQ(output->exitCode, 7) << "the output announced its end";
  EXPECT_NE(output->LoadActivity(), kActivityActive);
  EXPECT_EQ(output->windowDefinition.rDimX, 300);
  EXPECT_EQ(output->deviceInfo.rDimX, 300);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
