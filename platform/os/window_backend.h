#pragma once
// The seam between the window table and the kinds of window behind it.
//
// Every window has one handle in the process-wide, generation-checked table, one owner thread and
// a place in that thread's message queue, whatever it is. A hidden window has no back-end. A
// native window (an X11 output or image window, the front end's window) is created with a
// back-end that owns the native object; the back-end translates native events into WM_* messages
// and posts them with PostMessage. It registers its native connection on the owner thread with
// RegisterThreadWaitFd (platform/os/thread_wait_fds.h), so that every pumping wait of that thread
// (an agent's loop included) reads the native events and then sees the messages.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/types.h"

namespace lwos {

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // On the owner thread, once the handle exists and before WM_NCCREATE.
  virtual void Attached(HWND /*window*/) {}
  // Asked first by DefWindowProc: true when the back-end handled the message (result set).
  virtual bool DefaultProcedure(HWND /*window*/, uint32_t /*message*/, WPARAM /*wParam*/,
                                LPARAM /*lParam*/, LRESULT* /*result*/) {
    return false;
  }
  // On the owner thread after WM_NCDESTROY (or when the owner thread ends): release the native
  // object. The handle is no window any more.
  virtual void Destroyed(HWND /*window*/) {}

  // The facilities of platform/os/window_input.h, on the owner thread. Geometry in screen
  // coordinates; false where the native object cannot answer.
  virtual bool WindowRect(RECT* /*out*/) { return false; }
  virtual bool ClientSize(int32_t* /*width*/, int32_t* /*height*/) { return false; }
  virtual bool CursorPosition(POINT* /*screen*/) { return false; }
  virtual bool Capture(bool /*on*/) { return false; }
  // kinds: TME_HOVER and/or TME_LEAVE; cancel drops them instead.
  virtual bool TrackMouse(uint32_t /*kinds*/, bool /*cancel*/, uint32_t /*hoverMs*/) {
    return false;
  }
  virtual bool BringToFront() { return false; }
  // Stacking above all other windows (topmost -1 keeps it, 0 normal, 1 above) and visibility
  // (show -1 keeps it, 0 hidden, 1 shown; activate lets a shown window take the focus).
  virtual bool SetStackingAndVisibility(int /*topmost*/, int /*show*/, bool /*activate*/) {
    return false;
  }
  // Position and size (flags SWP_NOMOVE, SWP_NOSIZE leave them), the frame for style (with
  // SWP_FRAMECHANGED) and, with raise, the top of the stacking order.
  virtual bool Place(int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/,
                     uint32_t /*flags*/, uint32_t /*style*/, bool /*raise*/) {
    return false;
  }
  // Gives the window the keyboard focus.
  virtual bool TakeInputFocus() { return false; }
  // The client area, top-down, one 32-bit pixel per element (blue in the low byte).
  virtual bool ReadClientPixels(std::vector<uint32_t>* /*pixels*/, int32_t* /*width*/,
                                int32_t* /*height*/) {
    return false;
  }
};

// CreateWindowEx with a back-end; the window holds a reference to it until it is destroyed.
HWND CreateWindowWithBackend(std::shared_ptr<WindowBackend> backend, uint32_t exStyle,
                             const char* className, const char* windowName, uint32_t style,
                             int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                             void* menu, HINSTANCE instance, void* param);

// The back-end of a window; null for a hidden window or a handle that is no window.
std::shared_ptr<WindowBackend> GetWindowBackend(HWND window);

// A descriptor that is readable while the calling thread's queue holds something to take: a
// posted or sent message, the quit flag, or a timer that is due (it becomes readable when the
// timer falls due). For a foreign event loop (Qt's, through a QSocketNotifier) that pumps this
// thread's messages: the reader drains it (reads 8 bytes) and then calls PumpPendingMessages(),
// after which it is readable again only for what arrives or falls due later. Created on first
// call; -1 on failure.
int GetMessageQueueWakeFd();

}  // namespace lwos
