#pragma once
// Low-level keyboard hooks: a procedure that sees every key press and release of the whole
// desktop, whichever window has the focus.
//
// A hook belongs to the thread that installed it and runs there: the key events of the desktop
// are read whenever that thread waits in a pumping wait or peeks at its messages (as its windows'
// events are), and the procedure is called with HC_ACTION, the key message (WM_KEYDOWN, WM_KEYUP,
// or the WM_SYSKEY* forms while Alt is held and for F10) and a KBDLLHOOKSTRUCT. The desktop's keys
// are only observed: nothing a procedure returns holds a key back from its window, and each
// installed hook sees every event itself, so CallNextHookEx has nothing left to call.
//
// Where the events come from is a seam: the X11 back-end (platform/gfx, XInput2 raw key events
// of the root window) installs its source when the platform library loads; tests may install
// their own. Without a source SetWindowsHookEx fails with ERROR_NOT_SUPPORTED.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/os/types.h"

namespace lwos {

inline constexpr int WH_KEYBOARD_LL = 13;
inline constexpr int HC_ACTION = 0;

// KBDLLHOOKSTRUCT flags.
inline constexpr uint32_t LLKHF_EXTENDED = 0x01;
inline constexpr uint32_t LLKHF_ALTDOWN = 0x20;
inline constexpr uint32_t LLKHF_UP = 0x80;

struct KBDLLHOOKSTRUCT {
  uint32_t vkCode;    // virtual-key code, 0 for a key without one
  uint32_t scanCode;  // the key's hardware code
  uint32_t flags;     // LLKHF_*
  uint32_t time;      // tick count when the event was read
  uintptr_t dwExtraInfo;
};

struct HookTag;
using HHOOK = HookTag*;
// lParam points to the KBDLLHOOKSTRUCT, valid for the call only.
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

// Installs a hook on the calling thread. Only WH_KEYBOARD_LL (else ERROR_INVALID_HOOK_FILTER),
// with a procedure (ERROR_INVALID_PARAMETER), a module (ERROR_HOOK_NEEDS_HMOD) and thread id 0,
// for all threads (ERROR_GLOBAL_ONLY_HOOK). Null also when the event source cannot start (no X
// server, no XInput2).
HHOOK SetWindowsHookEx(int idHook, HOOKPROC procedure, HINSTANCE module, uint32_t threadId);
// Removes the hook: its procedure is not called again. On the installing thread the source stops
// at once; from another thread it stops at that thread's next read. False
// (ERROR_INVALID_HOOK_HANDLE) for a handle that is no hook.
bool UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// How many hooks are installed in the process.
uint32_t InstalledHookCount();

// --- event source seam -----------------------------------------------------------------------
// Delivers one key event: the key message and its record.
using KeyEventSink = std::function<void(uint32_t message, const KBDLLHOOKSTRUCT& event)>;

class KeyboardEventSource {
 public:
  virtual ~KeyboardEventSource() = default;
  // On the installing thread: starts reading the desktop's key events there and delivers each
  // one to sink on that thread. False when it cannot.
  virtual bool Start(KeyEventSink sink) = 0;
  // On the installing thread (also from inside the sink): stops reading; no event is delivered
  // afterwards.
  virtual void Stop() = 0;
};

using KeyboardEventSourceFactory = std::unique_ptr<KeyboardEventSource> (*)();
// Returns the factory installed before; null removes the source.
KeyboardEventSourceFactory SetKeyboardEventSourceFactory(KeyboardEventSourceFactory factory);

}  // namespace lwos
