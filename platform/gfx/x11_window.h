#pragma once
// Native X11 windows behind ordinary window handles.
//
// A native window is created on the calling thread like any window (class, procedure, WM_CREATE)
// and lives in the same handle table. Its X window belongs to an X connection of the owner
// thread, opened with the thread's first native window and closed with its last. The connection
// is one of the thread's wait descriptors (platform/os/thread_wait_fds.h): whenever the thread
// waits in a pumping wait (an agent's loop, GetMessage, MsgWaitForMultipleObjects) or peeks at
// its messages, the X events are read and posted as WM_* messages with Windows packing:
//   Expose -> WM_PAINT; ConfigureNotify -> WM_SIZE and WM_MOVE (client size, screen position);
//   KeyPress/KeyRelease -> WM_KEYDOWN/WM_KEYUP (WM_SYSKEY* with Alt or for F10) with virtual-key
//   codes, then WM_CHAR for keys that type a character; ButtonPress/ButtonRelease ->
//   WM_[LMR]BUTTONDOWN/UP with MK_ bits and client coordinates, wheel buttons -> WM_MOUSEWHEEL;
//   MotionNotify -> WM_MOUSEMOVE; FocusIn/FocusOut -> WM_SETFOCUS/WM_KILLFOCUS;
//   the window manager's WM_DELETE_WINDOW -> WM_CLOSE; with TrackMouseEvent, LeaveNotify ->
//   WM_MOUSELEAVE and a pointer at rest for the hover time -> WM_MOUSEHOVER.
// WS_EX_TOPMOST asks the window manager to keep the window above others, WS_EX_NOACTIVATE to
// give it no focus when shown, WS_POPUP for no frame.
#include <cstdint>
#include <vector>

#include "platform/os/types.h"

struct _XDisplay;

namespace lwos::gfx {

struct X11WindowOptions {
  // The X visual to create the window with (an EGL config's EGL_NATIVE_VISUAL_ID); 0 for the
  // screen's default visual.
  unsigned long visualId = 0;
};

// CreateWindowEx for a native X11 window: a top-level window at (x, y) of width x height (at
// least 1 x 1), mapped when style has WS_VISIBLE. Null when the class does not exist, the
// creation handlers refuse, or no X server can be reached (ERROR_NOT_SUPPORTED).
HWND CreateX11Window(uint32_t exStyle, const char* className, const char* windowName,
                     uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                     HINSTANCE instance, void* param, const X11WindowOptions& options = {});

// The X window of a native window; 0 for a hidden window or a handle that is no window.
unsigned long GetX11Window(HWND window);
// The X connection the native window belongs to (its owner thread's); null as above.
_XDisplay* GetX11Display(HWND window);

// What renders into a native window besides the X server: a GL context with a surface on the
// window. It holds the window's picture in its frame buffer, where the X server may hold none
// (a GPU renders past it), so the window's client pixels are read from it; and it must let go of
// the window before the X window (and with the thread's last window its X connection) goes.
// Called on the owner thread.
class X11WindowAttachment {
 public:
  virtual ~X11WindowAttachment() = default;
  // The client area, top-down, one 32-bit pixel per element (blue in the low byte, the high byte
  // 0). False when it cannot be read now: the X server's picture is read instead.
  virtual bool ReadClientPixels(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) = 0;
  // The window is being destroyed: release everything that refers to its X window or
  // connection. The attachment is detached already.
  virtual void WindowDestroying() = 0;
};
// One attachment per window. False for a window that is no native window or has one already.
bool AttachToX11Window(HWND window, X11WindowAttachment* attachment);
// Removes the attachment if it is the window's.
void DetachFromX11Window(HWND window, X11WindowAttachment* attachment);

// Makes CreateNativeWindow (platform/os/window_input.h) create native X11 windows, for the
// layers that cannot see this back-end. The platform library does so when it is loaded; this
// call puts the X11 creator back after a test replaced it.
void InstallX11Windows();

// Makes low-level keyboard hooks (platform/os/keyboard_hook.h) read XInput2 raw key events of the
// X server, as the platform library does when it is loaded; for tests that replaced the source.
void InstallX11KeyboardHooks();

// Virtual-key code of an X key symbol (the unshifted symbol of the key); 0 for none.
uint32_t VirtualKeyOfKeySym(unsigned long keySym);

}  // namespace lwos::gfx
