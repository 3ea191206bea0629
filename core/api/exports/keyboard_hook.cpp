#include "core/api/exports/keyboard_hook.h"

#include <atomic>
#include <mutex>

#include "core/api/frontend_messages.h"
#include "core/api/startup/export_guard.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

constexpr uint32_t kVkG = 71;
constexpr uint32_t kVkF2 = lwos::VK_F1 + 1;  // 113

struct KeyboardHookState {
  std::mutex mutex;
  lwos::HHOOK hook = nullptr;
  lwos::HWND target = nullptr;
  bool timeTaken = false;    // the first call has taken the clock
  uint32_t lastPressMs = 0;  // tick count of the last counted press
  int32_t pressCount = 0;
};

KeyboardHookState& State() {
  static KeyboardHookState state;
  return state;
}

std::atomic<KeyboardHookClock> g_clock{nullptr};

uint32_t Now() {
  const KeyboardHookClock clock = g_clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock() : lwos::GetTickCount();
}

bool IsHotKey(uint32_t vk) {
  return vk == lwos::VK_ESCAPE || vk == kVkG || vk == kVkF2;
}

}  // namespace

lwos::LRESULT KeyboardHookProc(int code, lwos::WPARAM wParam, lwos::LPARAM lParam) {
  KeyboardHookState& state = State();
  lwos::HHOOK hook = nullptr;
  if (code >= 0) {
    const uint32_t now = Now();
    std::lock_guard<std::mutex> guard(state.mutex);
    hook = state.hook;
    if (!state.timeTaken) {
      state.timeTaken = true;
      state.lastPressMs = now;
    }
    const auto* event = reinterpret_cast<const lwos::KBDLLHOOKSTRUCT*>(lParam);
    if (wParam == lwos::WM_KEYDOWN && state.target != nullptr && event != nullptr &&
        IsHotKey(event->vkCode) && (event->flags & lwos::LLKHF_UP) == 0) {
      // Unsigned difference: right across the tick count's wrap.
      if (now - state.lastPressMs <= kHotKeyBurstMs) {
        if (++state.pressCount == 3) {
          if (event->vkCode == lwos::VK_ESCAPE) {
            lwos::PostMessage(state.target, WM_LW_HOTKEY_ESC, 0, 0);
          } else {
            lwos::PostMessage(state.target, WM_LW_SHOW_FRONTEND, 0, 1);
          }
        }
      } else {
        state.pressCount = 1;
      }
      state.lastPressMs = now;
    }
  }
  return lwos::CallNextHookEx(hook, code, wParam, lParam);
}

void SetKeyboardHookClock(KeyboardHookClock clock) {
  g_clock.store(clock, std::memory_order_release);
}

lwos::HWND KeyboardHookTarget() {
  KeyboardHookState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return state.target;
}

int32_t KeyboardHookPressCount() {
  KeyboardHookState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return state.pressCount;
}

void ResetKeyboardHookCounting() {
  KeyboardHookState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.timeTaken = false;
  state.lastPressMs = 0;
  state.pressCount = 0;
}

}  // namespace lw

LW_API int32_t LWInstallKBDHook(lwos::HWND target) {
  return lw::GuardExport(nullptr, int32_t{-1}, [&]() -> int32_t {
    lw::KeyboardHookState& state = lw::State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.hook != nullptr || state.target != nullptr || !lwos::IsWindow(target)) return 0;
    state.target = target;
    state.hook = lwos::SetWindowsHookEx(lwos::WH_KEYBOARD_LL, &lw::KeyboardHookProc,
                                        lwos::GetModuleHandle(nullptr), 0);
    if (state.hook == nullptr) {
      // A target without a hook would refuse every later installation.
      state.target = nullptr;
      return 0;
    }
    return 1;
  });
}

LW_API void LWUninstallKBDHook() {
  lw::GuardExport([&] {
    lw::KeyboardHookState& state = lw::State();
    lwos::HHOOK hook = nullptr;
    {
      std::lock_guard<std::mutex> guard(state.mutex);
      state.target = nullptr;
      hook = state.hook;
      state.hook = nullptr;
    }
    // Outside the lock: on the hook's thread, unhooking may release events' state.
    if (hook != nullptr) lwos::UnhookWindowsHookEx(hook);
  });
}
