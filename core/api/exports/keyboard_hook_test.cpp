#include "core/api/exports/keyboard_hook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/api/frontend_messages.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

constexpr uint32_t kEsc = 27;
constexpr uint32_t kG = 71;
constexpr uint32_t kF2 = 113;
constexpr uint32_t kA = 65;

uint32_t fakeNow = 0;
uint32_t FakeClock() {
  return fakeNow;
}

// A source that delivers nothing by itself: the tests call the procedure with their own events.
bool sourceStarts = true;
class SilentSource : public lwos::KeyboardEventSource {
 public:
  bool Start(lwos::KeyEventSink) override { return sourceStarts; }
  void Stop() override {}
};
std::unique_ptr<lwos::KeyboardEventSource> MakeSilentSource() {
  return std::make_unique<SilentSource>();
}

struct KeyEvent {
  uint32_t atMs;
  uint32_t vk;
  uint32_t message = lwos::WM_KEYDOWN;
  uint32_t flags = 0;
};

struct Posted {
  uint32_t message;
  lwos::WPARAM wParam;
  lwos::LPARAM lParam;
  bool operator==(const Posted&) const = default;
};

class KeyboardHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousFactory_ = lwos::SetKeyboardEventSourceFactory(&MakeSilentSource);
    SetKeyboardHookClock(&FakeClock);
    sourceStarts = true;
    lwos::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &lwos::DefWindowProc;
    windowClass.hInstance = lwos::GetModuleHandle(nullptr);
    windowClass.lpszClassName = "LwKeyboardHookTarget";
    lwos::RegisterClass(&windowClass);
    window_ = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    ResetKeyboardHookCounting();
  }
  void TearDown() override {
    LWUninstallKBDHook();
    lwos::DestroyWindow(window_);
    lwos::UnregisterClass("LwKeyboardHookTarget", lwos::GetModuleHandle(nullptr));
    SetKeyboardHookClock(nullptr);
    lwos::SetKeyboardEventSourceFactory(previousFactory_);
  }

  static void Feed(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) {
      fakeNow = e.atMs;
      lwos::KBDLLHOOKSTRUCT record{e.vk, 0, e.flags, e.atMs, 0};
      EXPECT_EQ(
          KeyboardHookProc(lwos::HC_ACTION, e.message, reinterpret_cast<lwos::LPARAM>(&record)), 0);
    }
  }

  std::vector<Posted> TakePosted() const {
    std::vector<Posted> out;
    lwos::MSG msg{};
    while (lwos::PeekMessage(&msg, window_, 0, 0, lwos::PM_REMOVE)) {
      out.push_back({msg.message, msg.wParam, msg.lParam});
    }
    return out;
  }

  lwos::KeyboardEventSourceFactory previousFactory_ = nullptr;
  lwos::HWND window_ = nullptr;
};

TEST_F(KeyboardHookTest, TriplePressesPostByTheThirdKey) {
  const Posted esc{WM_LW_HOTKEY_ESC, 0, 0};
  const Posted show{WM_LW_SHOW_FRONTEND, 0, 1};
  const uint32_t up = lwos::LLKHF_UP;
  struct Case {
    const char* name;
    std::vector<KeyEvent> events;
    std::vector<Posted> expected;
  };
  const Case cases[] = {
      {"three Esc, 500 ms apart at most", {{0, kEsc}, {200, kEsc}, {700, kEsc}}, {esc}},
      {"a fourth Esc posts nothing", {{0, kEsc}, {100, kEsc}, {200, kEsc}, {300, kEsc}}, {esc}},
      {"Esc, G, F2 show the front end", {{0, kEsc}, {100, kG}, {200, kF2}}, {show}},
      {"G, G, Esc: the third key decides", {{0, kG}, {100, kG}, {200, kEsc}}, {esc}},
      {"F2 three times", {{0, kF2}, {10, kF2}, {20, kF2}}, {show}},
      {"501 ms start a new count", {{0, kEsc}, {100, kEsc}, {601, kEsc}, {700, kEsc}}, {}},
      {"the new count reaches three", {{0, kEsc}, {501, kEsc}, {600, kEsc}, {700, kEsc}}, {esc}},
      {"a later burst posts again",
       {{0, kEsc}, {100, kEsc}, {200, kEsc}, {300, kEsc}, {900, kG}, {1000, kG}, {1100, kG}},
       {esc, show}},
      {"releases, Alt forms and other keys do not count",
       {{0, kEsc},
        {50, kEsc, lwos::WM_KEYUP, up},
        {100, kEsc, lwos::WM_SYSKEYDOWN},
        {150, kEsc, lwos::WM_KEYDOWN, up},
        {200, kA},
        {250, kEsc}},
       {}},
      {"other keys neither count nor break a burst",
       {{0, kEsc}, {400, kA}, {800, kEsc}, {900, kEsc}},
       {}},
      {"ignored keys keep the last press time",
       {{0, kEsc}, {400, kA}, {450, kEsc}, {900, kEsc}},
       {esc}},
      {"the first call takes the clock, whatever it is",
       {{5000, kA, lwos::WM_KEYUP, up}, {5400, kEsc}, {5500, kEsc}, {5600, kEsc}},
       {esc}},
      {"across the wrap of the tick count",
       {{0xFFFFFF00u, kEsc}, {0xFFFFFFF0u, kEsc}, {0x00000050u, kEsc}},
       {esc}},
  };
  ASSERT_EQ(LWInstallKBDHook(window_), 1);
  for (const Case& c : cases) {
    ResetKeyboardHookCounting();
    Feed(c.events);
    EXPECT_EQ(TakePosted(), c.expected) << c.name;
  }
}

TEST_F(KeyboardHookTest, CounterKeepsCountingPastThree) {
  ASSERT_EQ(LWInstallKBDHook(window_), 1);
  Feed({{0, kEsc}, {100, kEsc}, {200, kEsc}, {300, kEsc}, {400, kEsc}});
  EXPECT_EQ(KeyboardHookPressCount(), 5);
  EXPECT_EQ(TakePosted().size(), 1u);
}

TEST_F(KeyboardHookTest, NothingIsPostedWithoutTargetOrEvent) {
  Feed({{0, kEsc}, {100, kEsc}, {200, kEsc}});  // never installed
  ASSERT_EQ(LWInstallKBDHook(window_), 1);
  fakeNow = 300;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(KeyboardHookProc(lwos::HC_ACTION, lwos::WM_KEYDOWN, 0), 0);  // no event record
  }
  LWUninstallKBDHook();
  Feed({{400, kEsc}, {500, kEsc}, {600, kEsc}});
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_EQ(KeyboardHookTarget(), nullptr);
}

TEST_F(KeyboardHookTest, InstallationRefusals) {
  EXPECT_EQ(LWInstallKBDHook(nullptr), 0);
  EXPECT_EQ(LWInstallKBDHook(reinterpret_cast<lwos::HWND>(0x1234)), 0);
  EXPECT_EQ(lwos::InstalledHookCount(), 0u);

  ASSERT_EQ(LWInstallKBDHook(window_), 1);
  EXPECT_EQ(KeyboardHookTarget(), window_);
  EXPECT_EQ(lwos::InstalledHookCount(), 1u);
  EXPECT_EQ(LWInstallKBDHook(window_), 0);  // a hook is set already
  EXPECT_EQ(lwos::InstalledHookCount(), 1u);

  LWUninstallKBDHook();
  EXPECT_EQ(lwos::InstalledHookCount(), 0u);
  EXPECT_EQ(KeyboardHookTarget(), nullptr);
  LWUninstallKBDHook();  // nothing left to remove

  // A hook that cannot be installed keeps no target, so a later installation still works.
  sourceStarts = false;
  EXPECT_EQ(LWInstallKBDHook(window_), 0);
  EXPECT_EQ(KeyboardHookTarget(), nullptr);
  sourceStarts = true;
  EXPECT_EQ(LWInstallKBDHook(window_), 1);

  // A stale window is no window.
  LWUninstallKBDHook();
  lwos::HWND stale = lwos::CreateWindowEx(0, "LwKeyboardHookTarget", "", 0, 0, 0, 0, 0, nullptr,
                                          nullptr, lwos::GetModuleHandle(nullptr), nullptr);
  ASSERT_TRUE(lwos::DestroyWindow(stale));
  EXPECT_EQ(LWInstallKBDHook(stale), 0);
}

}  // namespace
}  // namespace lw
