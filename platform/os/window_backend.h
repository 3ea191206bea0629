#pragma once
// The seam between the window table and the kinds of window behind it.
//
// Every window has one handle in the process-wide, generation-checked table, one owner thread and
// a place in that thread's message queue, whatever it is. A hidden window has no back-end. A
// native window (an X11 output or image window, the front end's window) is created with a
// back-end that owns the native object; the back-end translates native events into WM_* messages
// and posts them with PostMessage, and the owner thread waits for its native connection with
// WaitForObjectsAndFds(..., wakeOnMessages = true).
#include <cstdint>
#include <memory>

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
};

// CreateWindowEx with a back-end; the window holds a reference to it until it is destroyed.
HWND CreateWindowWithBackend(std::shared_ptr<WindowBackend> backend, uint32_t exStyle,
                             const char* className, const char* windowName, uint32_t style,
                             int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                             void* menu, HINSTANCE instance, void* param);

// The back-end of a window; null for a hidden window or a handle that is no window.
std::shared_ptr<WindowBackend> GetWindowBackend(HWND window);

// An eventfd that becomes readable whenever a message is posted or sent to the calling thread's
// queue or its quit flag is set, for a foreign event loop (Qt's, through a QSocketNotifier) that
// pumps this thread's messages. The reader drains it (read 8 bytes) and then calls
// PumpPendingMessages(). Created on first call; -1 on failure. Timers do not signal it.
int GetMessageQueueWakeFd();

}  // namespace lwos
