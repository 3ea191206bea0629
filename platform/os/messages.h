#pragma once
// Per-thread message queues, window classes, windows and their procedures, posted and sent
// messages, timers and registered message names.
//
// Each thread gets a queue on its first call that needs one. Each window belongs to the thread
// that created it; its procedure runs on that thread only (a message sent from another thread is
// carried over and run there while the sender waits). Window handles are generation-checked.
#include <cstdint>

#include "platform/os/types.h"
#include "platform/os/win_values.h"

namespace lwos {

struct MSG {
  HWND hwnd;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t time;  // tick count when posted
  POINT pt;
};

struct WNDCLASS {
  uint32_t style;
  WNDPROC lpfnWndProc;
  int32_t cbClsExtra;
  int32_t cbWndExtra;
  HINSTANCE hInstance;
  void* hIcon;
  void* hCursor;
  void* hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// Handed to WM_NCCREATE and WM_CREATE in lParam.
struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  void* hMenu;
  HWND hwndParent;
  int32_t cy;
  int32_t cx;
  int32_t y;
  int32_t x;
  int32_t style;
  const char* lpszName;
  const char* lpszClass;
  uint32_t dwExStyle;
};

// --- window classes (process-wide, by name, case-insensitive like Windows) -------------------
// 0 when a class of that name exists (ERROR_CLASS_ALREADY_EXISTS) or the class is incomplete.
ATOM RegisterClass(const WNDCLASS* windowClass);
// False when the class does not exist (ERROR_CLASS_DOES_NOT_EXIST) or still has windows
// (ERROR_CLASS_HAS_WINDOWS).
bool UnregisterClass(const char* className, HINSTANCE instance);
bool GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out);

// --- windows -----------------------------------------------------------------------------------
// Creates a hidden window (no native object) on the calling thread: sends WM_NCCREATE and
// WM_CREATE with a CREATESTRUCT; a WM_CREATE result of -1 (or WM_NCCREATE 0) destroys it and
// returns null. Native windows of later back-ends share this handle space.
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                    int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, void* menu,
                    HINSTANCE instance, void* param);
// Only the owning thread may destroy a window (else false, ERROR_ACCESS_DENIED). Sends
// WM_DESTROY then WM_NCDESTROY; the handle is invalid afterwards; its queued messages are dropped.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
uint32_t GetWindowThreadProcessId(HWND window, uint32_t* processId);
LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);  // returns the old value
bool GetClassName(HWND window, char* buffer, int32_t bufferSize);

LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam,
                       LPARAM lParam);

// --- posting, sending, pumping -----------------------------------------------------------------
// Queues a message for the window's thread. HWND null posts to the calling thread;
// HWND_BROADCAST posts to every top-level window, and a registered message (0xC000 and up) also
// to the top-level windows of every other process of the user that has one (best effort). False
// for a window that is gone (the core ignores failed posts).
bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
bool PostThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int32_t exitCode);

// Runs the window procedure: directly on the owning thread, otherwise on the owner's thread the
// next time it takes messages, while this thread waits (serving messages sent to itself
// meanwhile). 0 for a window that is gone. HWND_BROADCAST sends to every top-level window of the
// process and returns 0; other processes get a registered message posted, as PostMessage does,
// without being waited for.
LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// As SendMessage, but gives up after the time-out (false, result untouched).
bool SendMessageTimeout(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                        uint32_t milliseconds, LRESULT* result);

// Blocks until a message matching the filter arrives (messages sent from other threads are
// served on the way). Returns 0 for WM_QUIT, -1 on failure, otherwise non-zero. filter null:
// every message of the thread; filter (HWND)-1: only thread messages (hwnd null); min = max = 0:
// every message id. Order: posted messages first in first out, then WM_QUIT (whatever the
// filter), then a due timer. While it blocks, the thread's registered wait descriptors are
// served (platform/os/thread_wait_fds.h); PeekMessage serves those that are ready first.
int32_t GetMessage(MSG* msg, HWND filter, uint32_t filterMin, uint32_t filterMax);
bool PeekMessage(MSG* msg, HWND filter, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlags);
// Nothing to translate for hidden windows; native back-ends produce WM_CHAR themselves.
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);

// Removes, translates and dispatches every message queued for the calling thread; returns false
// when a WM_QUIT was among them (it is re-posted so that an outer loop still sees it).
bool PumpPendingMessages();

// True when the calling thread's queue holds a message (any kind), without removing it.
bool HasPendingMessages();
// True when a message posted to that window with that id and both parameters still waits in the
// calling thread's queue, without removing it.
bool HasQueuedMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// --- timers ------------------------------------------------------------------------------------
// A timer produces WM_TIMER (wParam = id, lParam = timerProc) for its window when the queue has
// nothing else; several expiries coalesce into one message. Intervals below 10 ms become 10 ms.
// A thread timer (window null) with an id that is not one of the thread's timers gets a new id.
// DispatchMessage calls a non-null timerProc as void (*)(HWND, uint32_t, UINT_PTR id, uint32_t
// tick) instead of the window procedure. Returns the id (1 for a window timer of id 0), 0 on
// failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, uint32_t milliseconds, void* timerProc);
bool KillTimer(HWND window, UINT_PTR id);

// --- registered messages -----------------------------------------------------------------------
// The same name (case-insensitive) yields the same id, from 0xC000 up, in every process of the
// user: the names are kept in the user's runtime folder (where that folder cannot be used, ids
// agree only within the process). 0 with ERROR_INVALID_PARAMETER for a null or empty name or one of
// 256 characters or more.
uint32_t RegisterWindowMessage(const char* name);
// As RegisterWindowMessage, but fails at once (0, ERROR_TIMEOUT) while another process holds the
// names file: for callers that must not wait and try again later.
uint32_t TryRegisterWindowMessage(const char* name);

// --- modules -------------------------------------------------------------------------------------
// null: the process module (a fixed non-null token); otherwise a library loaded by LoadLibrary.
HINSTANCE GetModuleHandle(const char* moduleName);

}  // namespace lwos
