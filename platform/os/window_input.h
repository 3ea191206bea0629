#pragma once
// Geometry, mouse capture, hover and leave tracking, key state, bringing to front and reading
// back the pixels of a window, plus the seam through which native windows are created from
// layers that cannot see their back-end.
//
// A hidden window has no geometry and no pointer: its rectangles are empty and the mouse calls
// refuse it. Native windows answer through their back-end (platform/os/window_backend.h). All
// calls but GetKeyState and CreateNativeWindow belong on the window's owner thread.
#include <cstdint>
#include <vector>

#include "platform/os/types.h"
#include "platform/os/win_values.h"

namespace lwos {

// --- native windows ------------------------------------------------------------------------------
// The back-end of native windows installs its creator when the platform library loads
// (platform/gfx: InstallX11Windows); without one CreateNativeWindow fails with
// ERROR_NOT_SUPPORTED. Returns the creator installed before.
using NativeWindowCreator = HWND (*)(uint32_t exStyle, const char* className,
                                     const char* windowName, uint32_t style, int32_t x, int32_t y,
                                     int32_t width, int32_t height, HINSTANCE instance,
                                     void* param);
NativeWindowCreator SetNativeWindowCreator(NativeWindowCreator creator);
// A top-level native window, as CreateWindowEx without parent or menu.
HWND CreateNativeWindow(uint32_t exStyle, const char* className, const char* windowName,
                        uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                        HINSTANCE instance, void* param);

// --- geometry ------------------------------------------------------------------------------------
// Client rectangle {0, 0, width, height}; false (ERROR_INVALID_WINDOW_HANDLE) for no window.
bool GetClientRect(HWND window, RECT* out);
// The whole window in screen coordinates.
bool GetWindowRect(HWND window, RECT* out);
// The pointer in screen coordinates, read through the window's native connection; false for a
// hidden window.
bool GetWindowCursorPos(HWND window, POINT* out);

// --- mouse ---------------------------------------------------------------------------------------
// Grabs the pointer for the window (an X pointer grab); returns the window that held the capture
// on this thread before, null for none or on failure.
HWND SetCapture(HWND window);
// Releases the capture the calling thread holds; false when it holds none.
bool ReleaseCapture();
HWND GetCapture();

struct TRACKMOUSEEVENT {
  uint32_t cbSize;
  uint32_t dwFlags;  // TME_HOVER, TME_LEAVE, TME_CANCEL
  HWND hwndTrack;
  uint32_t dwHoverTime;  // ms; HOVER_DEFAULT for 500
};
// Hover: WM_MOUSEHOVER (MK_ bits, client position) once the pointer rested in the window for the
// hover time; a move restarts the time. Leave: WM_MOUSELEAVE when the pointer leaves the window.
// Each request reports once. False for a hidden window or bad arguments.
bool TrackMouseEvent(TRACKMOUSEEVENT* request);

// Raises the window and asks the window manager to activate it where there is one.
bool SetForegroundWindow(HWND window);

// --- stacking, visibility and focus
// ----------------------------------------------------------------
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
inline constexpr uint32_t SWP_NOSIZE = 0x0001u;
inline constexpr uint32_t SWP_NOMOVE = 0x0002u;
inline constexpr uint32_t SWP_NOZORDER = 0x0004u;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010u;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x0040u;
inline constexpr uint32_t SWP_HIDEWINDOW = 0x0080u;
inline constexpr uint32_t SWP_FRAMECHANGED = 0x0020u;
inline HWND const HWND_TOP = nullptr;
// Stacking (insertAfter HWND_TOPMOST, HWND_NOTOPMOST or HWND_TOP, which raises the window, unless
// SWP_NOZORDER), visibility, position and size (unless SWP_NOMOVE, SWP_NOSIZE) of a native window;
// SWP_FRAMECHANGED applies the window's style to its frame (asking a window manager, where one
// runs, for decorations when the style has WS_CAPTION). False for a hidden window or another
// insertAfter.
bool SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags);
// Gives the window the keyboard focus (XSetInputFocus); returns the window, null on failure.
HWND SetFocus(HWND window);

// Shift, Ctrl and Alt as the last input event of the calling thread's native windows left them:
// bit 15 set while down. 0 for any other key.
int16_t GetKeyState(int32_t virtualKey);
// For native back-ends: record the modifier keys of an event on the calling thread.
void NoteModifierKeys(bool shift, bool control, bool alt);

// --- cursor --------------------------------------------------------------------------------------
// The calling thread's cursor show count, as ShowCursor keeps it: show adds one, hide takes one
// away, and the pointer is hidden over the thread's native windows while the count is negative.
// Returns the new count.
int32_t ShowCursor(bool show);
// The calling thread's count, for native back-ends.
int32_t CursorShowCount();
// The back-end's reaction when the calling thread's count crosses between 0 and -1 (visible
// says which way); the X11 windows install theirs when the platform library loads. Returns the
// one installed before.
using CursorVisibilitySink = void (*)(bool visible);
CursorVisibilitySink SetCursorVisibilitySink(CursorVisibilitySink sink);

// --- pixels --------------------------------------------------------------------------------------
// The client area, top-down, 32 bits a pixel (B, G, R, then an unused byte): for a window a GL
// context renders into, its back buffer (platform/gfx/window_context.h), else what the X server
// shows. False for a hidden window or when the read-back fails.
bool ReadWindowClientPixels(HWND window, std::vector<uint32_t>* pixels, int32_t* width,
                            int32_t* height);

}  // namespace lwos
