// Keys typed on the desktop reach the core's keyboard hook through XInput2, and its triple
// presses become messages in the front-end window's queue. The hook's clock is the test's, so
// that the 500 ms of a burst are exact without waiting for them; every hook call reads it once,
// which tells the test when the hook has seen all it typed.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/api/exports/keyboard_hook.h"
#include "core/api/frontend_messages.h"
#include "platform/gfx/x11_window.h"
#include "platform/gfx/xtest_keys_test_support.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

uint32_t fakeNow = 0;
uint32_t clockReads = 0;

// Read on the test thread by the hook; the posted message ends the test's wait.
uint32_t FakeClock() {
  ++clockReads;
  lwos::PostMessage(nullptr, lwos::WM_USER + 1, 0, 0);
  return fakeNow;
}

struct Posted {
  uint32_t message;
  lwos::LPARAM lParam;
  bool operator==(const Posted&) const = default;
};
std::vector<Posted> posted;

lwos::LRESULT FrontendProc(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                           lwos::LPARAM lParam) {
  if (message == WM_LW_HOTKEY_ESC || message == WM_LW_SHOW_FRONTEND) {
    EXPECT_EQ(wParam, 0u);
    posted.push_back({message, lParam});
  }
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

struct Typed {
  uint32_t atMs;
  KeySym key;
};

class KeyboardHookTypingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
      GTEST_SKIP() << "no DISPLAY: keyboard hook tests need an X server (scripts/test starts Xvfb)";
    }
    server_ = std::make_unique<lwos::testing::PrivateXServer>();
    ASSERT_FALSE(server_->name().empty()) << "no Xvfb server of the test's own";
    keyboard_ = std::make_unique<lwos::testing::XTestKeyboard>();
    ASSERT_TRUE(keyboard_->usable()) << "no XTest on " << server_->name();
    lwos::gfx::InstallX11KeyboardHooks();
    SetKeyboardHookClock(&FakeClock);

    lwos::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &FrontendProc;
    windowClass.hInstance = lwos::GetModuleHandle(nullptr);
    windowClass.lpszClassName = "LwTypingFrontend";
    ASSERT_NE(lwos::RegisterClass(&windowClass), 0);
    window_ = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(LWInstallKBDHook(window_), 1);
  }
  void TearDown() override {
    LWUninstallKBDHook();
    if (window_ != nullptr) lwos::DestroyWindow(window_);
    lwos::UnregisterClass("LwTypingFrontend", lwos::GetModuleHandle(nullptr));
    SetKeyboardHookClock(nullptr);
    keyboard_.reset();
    server_.reset();
  }

  // Types each key (press and release) at its time and waits until the hook has seen both.
  void Type(const std::vector<Typed>& keys) {
    for (const Typed& t : keys) {
      fakeNow = t.atMs;
      const uint32_t expected = clockReads + 2;
      keyboard_->Tap(t.key);
      ASSERT_TRUE(lwos::testing::PumpUntil([&] { return clockReads >= expected; }))
          << "the hook did not see key " << t.key << " typed at " << t.atMs;
    }
    lwos::PumpPendingMessages();
  }

  std::unique_ptr<lwos::testing::PrivateXServer> server_;
  std::unique_ptr<lwos::testing::XTestKeyboard> keyboard_;
  lwos::HWND window_ = nullptr;
};

TEST_F(KeyboardHookTypingTest, TriplePressesOfTypedKeys) {
  const Posted esc{WM_LW_HOTKEY_ESC, 0};
  const Posted show{WM_LW_SHOW_FRONTEND, 1};
  struct Case {
    const char* name;
    std::vector<Typed> keys;
    std::vector<Posted> expected;
  };
  const Case cases[] = {
      {"three Esc post once, a fourth posts nothing",
       {{0, XK_Escape}, {100, XK_Escape}, {200, XK_Escape}, {300, XK_Escape}},
       {esc}},
      {"Esc, G, F2", {{0, XK_Escape}, {100, XK_g}, {200, XK_F2}}, {show}},
      {"501 ms apart start a new count",
       {{0, XK_Escape}, {100, XK_Escape}, {601, XK_Escape}, {700, XK_Escape}},
       {}},
      {"other keys in between do not count",
       {{0, XK_g}, {100, XK_a}, {200, XK_g}, {300, XK_g}},
       {show}},
  };
  for (const Case& c : cases) {
    ResetKeyboardHookCounting();
    posted.clear();
    Type(c.keys);
    EXPECT_EQ(posted, c.expected) << c.name;
  }
}

TEST_F(KeyboardHookTypingTest, KeysHeldWithAltDoNotCount) {
  ResetKeyboardHookCounting();
  posted.clear();
  fakeNow = 0;
  const uint32_t expected = clockReads + 1;
  keyboard_->Press(XK_Alt_L);
  ASSERT_TRUE(lwos::testing::PumpUntil([&] { return clockReads >= expected; }));
  Type({{10, XK_Escape}, {20, XK_Escape}, {30, XK_Escape}});
  keyboard_->Release(XK_Alt_L);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(KeyboardHookPressCount(), 0);
}

TEST_F(KeyboardHookTypingTest, UninstalledHookPostsNothing) {
  LWUninstallKBDHook();
  EXPECT_EQ(lwos::InstalledHookCount(), 0u);
  posted.clear();
  const uint32_t before = clockReads;
  keyboard_->Tap(XK_Escape);
  keyboard_->Tap(XK_Escape);
  keyboard_->Tap(XK_Escape);
  // The installed-again hook proves the keys were on their way: it sees only what comes next.
  ASSERT_EQ(LWInstallKBDHook(window_), 1);
  ResetKeyboardHookCounting();
  Type({{0, XK_Escape}});
  EXPECT_EQ(clockReads, before + 2);
  EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace lw
