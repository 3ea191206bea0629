#include "platform/os/keyboard_hook.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/thread_wait_fds.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lwos {
namespace {

// A source that delivers one Escape press each time its descriptor is written to.
std::atomic<int> sourceFd{-1};
std::atomic<bool> sourceStopped{false};
HANDLE stoppedEvent = nullptr;

class EventFdSource : public KeyboardEventSource {
 public:
  bool Start(KeyEventSink sink) override {
    fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0) return false;
    sink_ = std::move(sink);
    sourceFd = fd_;
    return RegisterThreadWaitFd(fd_, [this] {
      uint64_t value = 0;
      if (read(fd_, &value, sizeof value) != sizeof value) return;
      KeyEventSink sink = sink_;
      if (sink) sink(WM_KEYDOWN, KBDLLHOOKSTRUCT{VK_ESCAPE, 1, 0, 0, 0});
    });
  }
  void Stop() override {
    if (fd_ < 0) return;
    UnregisterThreadWaitFd(fd_);
    close(fd_);
    fd_ = -1;
    sink_ = nullptr;
    sourceStopped = true;
    SetEvent(stoppedEvent);
  }
  ~EventFdSource() override { Stop(); }

 private:
  int fd_ = -1;
  KeyEventSink sink_;
};

std::unique_ptr<KeyboardEventSource> MakeEventFdSource() {
  return std::make_unique<EventFdSource>();
}

std::atomic<int> calls{0};
LRESULT Count(int code, WPARAM wParam, LPARAM lParam) {
  ++calls;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class KeyboardHookSeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetKeyboardEventSourceFactory(&MakeEventFdSource);
    stoppedEvent = CreateEvent(true, false);
    sourceStopped = false;
    calls = 0;
  }
  void TearDown() override {
    SetKeyboardEventSourceFactory(previous_);
    CloseHandle(stoppedEvent);
  }
  KeyboardEventSourceFactory previous_ = nullptr;
};

TEST_F(KeyboardHookSeamTest, RefusesWhatWindowsRefuses) {
  const HINSTANCE module = GetModuleHandle(nullptr);
  struct Case {
    int id;
    HOOKPROC procedure;
    HINSTANCE module;
    uint32_t thread;
    uint32_t error;
  };
  const Case cases[] = {
      {2, &Count, module, 0, ERROR_INVALID_HOOK_FILTER},
      {WH_KEYBOARD_LL, nullptr, module, 0, ERROR_INVALID_PARAMETER},
      {WH_KEYBOARD_LL, &Count, nullptr, 0, ERROR_HOOK_NEEDS_HMOD},
      {WH_KEYBOARD_LL, &Count, module, GetCurrentThreadId(), ERROR_GLOBAL_ONLY_HOOK},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(SetWindowsHookEx(c.id, c.procedure, c.module, c.thread), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetKeyboardEventSourceFactory(nullptr);
  EXPECT_EQ(SetWindowsHookEx(WH_KEYBOARD_LL, &Count, module, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(UnhookWindowsHookEx(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
  EXPECT_EQ(InstalledHookCount(), 0u);
}

TEST_F(KeyboardHookSeamTest, UnhookedFromAnotherThreadStopsOnItsOwnThread) {
  HANDLE installed = CreateEvent(true, false);
  HANDLE quit = CreateEvent(true, false);
  struct Owner {
    HANDLE installed;
    HANDLE quit;
    std::atomic<HHOOK> hook{nullptr};
  } state{installed, quit};
  HANDLE owner = CreateThread(
      [](void* parameter) -> uint32_t {
        auto* s = static_cast<Owner*>(parameter);
        s->hook = SetWindowsHookEx(WH_KEYBOARD_LL, &Count, GetModuleHandle(nullptr), 0);
        SetEvent(s->installed);
        // Pumping waits read the source until the test lets go.
        while (MsgWaitForMultipleObjects(1, &s->quit, false, INFINITE, QS_ALLINPUT) !=
               WAIT_OBJECT_0) {
          PumpPendingMessages();
        }
        return 0;
      },
      &state, nullptr);
  ASSERT_NE(owner, nullptr);
  ASSERT_EQ(WaitForSingleObject(installed, 10'000), WAIT_OBJECT_0);
  HHOOK hook = state.hook.load();
  ASSERT_NE(hook, nullptr);

  ASSERT_TRUE(UnhookWindowsHookEx(hook));
  EXPECT_EQ(InstalledHookCount(), 0u);
  EXPECT_FALSE(sourceStopped) << "the source belongs to the installing thread";
  const uint64_t one = 1;
  ASSERT_EQ(write(sourceFd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  EXPECT_EQ(WaitForSingleObject(stoppedEvent, 10'000), WAIT_OBJECT_0)
      << "the owner did not stop the source at its next read";
  EXPECT_EQ(calls, 0) << "an unhooked procedure was called";
  SetEvent(quit);
  EXPECT_EQ(WaitForSingleObject(owner, 10'000), WAIT_OBJECT_0);
  CloseHandle(owner);
  CloseHandle(installed);
  CloseHandle(quit);
}

}  // namespace
}  // namespace lwos
