#pragma once
// The keyboard hook: triple presses of Escape, G or F2 anywhere on the desktop become window
// messages for the front end, so that a full-screen output never traps the user.
//
// The three keys count together. A press that follows the previous counted press within 500 ms
// adds one to the counter, a later one starts it again at 1; when the counter reaches exactly 3,
// the key of that press decides the message: WM_LW_HOTKEY_ESC (wParam 0, lParam 0) for Escape,
// WM_LW_SHOW_FRONTEND (wParam 0, lParam 1) for G and F2. The counter is not reset after posting,
// so a longer burst posts once. Only key-down events count (not the Alt forms, not releases);
// every event is passed on. The hook and its state are process-wide; the procedure runs on the
// thread that installed it, while that thread takes its messages.
#include <cstdint>

#include "core/api/lw_api.h"
#include "platform/os/keyboard_hook.h"
#include "platform/os/types.h"

namespace lw {

inline constexpr uint32_t kHotKeyBurstMs = 500;

// The hook procedure (also called directly by tests with their own events).
lwos::LRESULT KeyboardHookProc(int code, lwos::WPARAM wParam, lwos::LPARAM lParam);

// The millisecond clock the procedure reads once per call; null restores the tick count.
using KeyboardHookClock = uint32_t (*)();
void SetKeyboardHookClock(KeyboardHookClock clock);

// The process-wide state, for tests: target window and press counter; and a reset of the
// counting (as before the first call) that keeps hook and target.
lwos::HWND KeyboardHookTarget();
int32_t KeyboardHookPressCount();
void ResetKeyboardHookCounting();

}  // namespace lw

// Installs the hook for the target window on the calling thread. 0 when a hook or a target is set
// already, the window is not a window or the hook cannot be installed (no target is kept then);
// 1 when it was installed.
LW_API int32_t LWInstallKBDHook(lwos::HWND target);
// Forgets the target window and removes the hook when one is installed.
LW_API void LWUninstallKBDHook();
