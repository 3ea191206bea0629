// Keys typed on the X server (XTest, on an Xvfb of the test's own) reach low-level keyboard hooks
// on the thread that installed them, as Windows key messages with virtual-key codes.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gfx/x11_window.h"
#include "platform/gfx/xtest_keys_test_support.h"
#include "platform/os/keyboard_hook.h"
#include "platform/os/messages.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lwos::gfx {
namespace {

// Two probe procedures, RecordFirst and RecordSecond, feed one recorder that appends each key
// event to the vector of its own procedure. A hook procedure takes no context argument, so the
// vectors, the expected thread id and the wrong-thread flag are globals, which the fixture resets
// before each test body. A test installs its hooks first, then types through the XTest keyboard,
// then pumps messages until enough events are recorded and compares them.
struct Seen {
  uint32_t message;
  uint32_t vk;
  uint32_t flags;
  uint32_t scanCode;
  // Leaves scanCode out, so the expected lists can hold 0 there; the first test checks one scan
  // code separately.
  bool operator==(const Seen& o) const {
    return message == o.message && vk == o.vk && flags == o.flags;
  }
};

std::vector<Seen> seenByFirst;
std::vector<Seen> seenBySecond;
uint32_t hookThread = 0;
bool onOtherThread = false;

// Records the event and wakes the test's message wait.
LRESULT Record(std::vector<Seen>* into, int code, WPARAM wParam, LPARAM lParam) {
  const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  if (GetCurrentThreadId() != hookThread) onOtherThread = true;
  into->push_back({static_cast<uint32_t>(wParam), event->vkCode, event->flags, event->scanCode});
  // Posted after the push, so a wait woken by this message already finds the new entry.
  PostMessage(nullptr, WM_USER + 1, 0, 0);
  // Passing the event on lets the other installed hook see it too, which the two-hook test relies
  // on.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
LRESULT RecordFirst(int code, WPARAM wParam, LPARAM lParam) {
  return Record(&seenByFirst, code, wParam, lParam);
}
LRESULT RecordSecond(int code, WPARAM wParam, LPARAM lParam) {
  return Record(&seenBySecond, code, wParam, lParam);
}

class X11KeyboardHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    // DISPLAY only decides whether to skip; the keys go to the private server started below.
    if (name == nullptr || *name == '\0') {
      GTEST_SKIP() << "no DISPLAY: keyboard hook tests need an X server (scripts/test starts Xvfb)";
    }
    server_ = std::make_unique<testing::PrivateXServer>();
    ASSERT_FALSE(server_->name().empty()) << "no Xvfb server of the test's own";
    keyboard_ = std::make_unique<testing::XTestKeyboard>();
    ASSERT_TRUE(keyboard_->usable()) << "no XTest on " << server_->name();
    InstallX11KeyboardHooks();
    seenByFirst.clear();
    seenBySecond.clear();
    hookThread = GetCurrentThreadId();
    onOtherThread = false;
  }

  // Runs after a skipped or failed SetUp too, when either pointer may still be null. The keyboard
  // goes before the server it types on.
  void TearDown() override {
    keyboard_.reset();
    server_.reset();
  }

  std::unique_ptr<testing::PrivateXServer> server_;
  std::unique_ptr<testing::XTestKeyboard> keyboard_;
};

TEST_F(X11KeyboardHookTest, TypedKeysArriveAsKeyMessages) {
  HHOOK hook = SetWindowsHookEx(WH_KEYBOARD_LL, &RecordFirst, GetModuleHandle(nullptr), 0);
  ASSERT_NE(hook, nullptr) << "error " << GetLastError();
  keyboard_->Tap(XK_Escape);
  keyboard_->Tap(XK_g);
  keyboard_->Tap(XK_F2);
  keyboard_->Tap(XK_F10);
  keyboard_->Press(XK_Alt_L);
  keyboard_->Tap(XK_g);
  keyboard_->Release(XK_Alt_L);
  // F10 gives system messages even without Alt. Alt's own press already carries LLKHF_ALTDOWN,
  // while its release is a plain WM_KEYUP without it.
  const std::vector<Seen> expected = {
      {WM_KEYDOWN, VK_ESCAPE, 0, 0},
      {WM_KEYUP, VK_ESCAPE, LLKHF_UP, 0},
      {WM_KEYDOWN, 'G', 0, 0},
      {WM_KEYUP, 'G', LLKHF_UP, 0},
      {WM_KEYDOWN, VK_F1 + 1, 0, 0},
      {WM_KEYUP, VK_F1 + 1, LLKHF_UP, 0},
      {WM_SYSKEYDOWN, VK_F10, 0, 0},
      {WM_SYSKEYUP, VK_F10, LLKHF_UP, 0},
      {WM_SYSKEYDOWN, VK_MENU, LLKHF_ALTDOWN, 0},
      {WM_SYSKEYDOWN, 'G', LLKHF_ALTDOWN, 0},
      {WM_SYSKEYUP, 'G', LLKHF_ALTDOWN | LLKHF_UP, 0},
      {WM_KEYUP, VK_MENU, LLKHF_UP, 0},
  };
  // With >=, a surplus event still ends the wait, and the exact comparison below then fails.
  EXPECT_TRUE(testing::PumpUntil([&] { return seenByFirst.size() >= expected.size(); }))
      << "the hook saw " << seenByFirst.size() << " of " << expected.size() << " key events";
  EXPECT_EQ(seenByFirst, expected);
  ASSERT_FALSE(seenByFirst.empty());
  // X key codes lie 8 above the scan codes: an Escape at key code 9 must report 1.
  EXPECT_EQ(seenByFirst[0].scanCode, keyboard_->KeyCode(XK_Escape) - 8);
  EXPECT_FALSE(onOtherThread) << "the procedure ran on another thread than the installing one";
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_FALSE(UnhookWindowsHookEx(hook));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
}

TEST_F(X11KeyboardHookTest, EveryHookSeesEveryKeyUntilUnhooked) {
  HHOOK first = SetWindowsHookEx(WH_KEYBOARD_LL, &RecordFirst, GetModuleHandle(nullptr), 0);
  HHOOK second = SetWindowsHookEx(WH_KEYBOARD_LL, &RecordSecond, GetModuleHandle(nullptr), 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(InstalledHookCount(), 2u);
  keyboard_->Tap(XK_Escape);
  EXPECT_TRUE(
      testing::PumpUntil([] { return seenByFirst.size() >= 2 && seenBySecond.size() >= 2; }));
  EXPECT_EQ(seenByFirst, seenBySecond);

  ASSERT_TRUE(UnhookWindowsHookEx(first));
  EXPECT_EQ(InstalledHookCount(), 1u);
  const size_t before = seenByFirst.size();
  keyboard_->Tap(XK_g);
  // The second hook's two new events, 2 growing to 4, show that the key was delivered; only then
  // does the first vector's unchanged size mean anything.
  EXPECT_TRUE(testing::PumpUntil([&] { return seenBySecond.size() >= before + 2; }));
  EXPECT_EQ(seenByFirst.size(), before) << "an unhooked procedure was called";
  EXPECT_TRUE(UnhookWindowsHookEx(second));
  EXPECT_EQ(InstalledHookCount(), 0u);
}

}  // namespace
}  // namespace lwos::gfx
