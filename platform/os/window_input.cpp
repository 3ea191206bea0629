/*
 * Answers the geometry, pointer, stacking and focus calls of a window by looking up its back-end
 * and forwarding to it, turning flags into plain arguments on the way. A live window without a
 * back-end gets empty rectangles from the geometry calls and a refusal from the calls that need a
 * back-end. Capture, cursor count and modifier keys are kept per thread, so they describe the
 * calling thread alone. The window creator and the cursor sink are process-wide atomics, loaded
 * afresh at each use.
 */
#include "platform/os/window_input.h"

#include <atomic>
#include <memory>

#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"
#include "platform/os/window_backend.h"

namespace lwos {
namespace {

std::atomic<NativeWindowCreator> gCreator{nullptr};

// The window may be destroyed while its handle is still stored here, so SetCapture and GetCapture
// test it with IsWindow before reporting it.
thread_local HWND tlsCapture = nullptr;
thread_local int32_t tlsCursorCount = 0;
std::atomic<CursorVisibilitySink> gCursorSink{nullptr};
thread_local bool tlsShift = false;
thread_local bool tlsControl = false;
thread_local bool tlsAlt = false;

// The back-end of a live window; sets ERROR_INVALID_WINDOW_HANDLE for no window and
// ERROR_NOT_SUPPORTED for a hidden one.
std::shared_ptr<WindowBackend> NativeBackend(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::shared_ptr<WindowBackend> backend = GetWindowBackend(window);
  if (!backend) SetLastError(ERROR_NOT_SUPPORTED);
  return backend;
}

}  // namespace

NativeWindowCreator SetNativeWindowCreator(NativeWindowCreator creator) {
  return gCreator.exchange(creator);
}

HWND CreateNativeWindow(uint32_t exStyle, const char* className, const char* windowName,
                        uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                        HINSTANCE instance, void* param) {
  // Loaded once, so the null test and the call below use the same pointer even if another thread
  // installs a new creator in between.
  NativeWindowCreator creator = gCreator.load();
  if (!creator) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return creator(exStyle, className, windowName, style, x, y, width, height, instance, param);
}

bool GetClientRect(HWND window, RECT* out) {
  if (!out || !IsWindow(window)) {
    SetLastError(out ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return false;
  }
  *out = RECT{0, 0, 0, 0};
  // Asks GetWindowBackend directly, since NativeBackend would set an error, while a window without
  // a back-end succeeds here with an empty rectangle.
  std::shared_ptr<WindowBackend> backend = GetWindowBackend(window);
  int32_t width = 0;
  int32_t height = 0;
  if (backend && backend->ClientSize(&width, &height)) *out = RECT{0, 0, width, height};
  return true;
}

bool GetWindowRect(HWND window, RECT* out) {
  if (!out || !IsWindow(window)) {
    SetLastError(out ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return false;
  }
  *out = RECT{0, 0, 0, 0};
  std::shared_ptr<WindowBackend> backend = GetWindowBackend(window);
  // The back-end writes straight into out, so a failure empties the rectangle again in case it was
  // partly filled.
  if (backend && !backend->WindowRect(out)) *out = RECT{0, 0, 0, 0};
  return true;
}

bool GetWindowCursorPos(HWND window, POINT* out) {
  std::shared_ptr<WindowBackend> backend = NativeBackend(window);
  return out && backend && backend->CursorPosition(out);
}

HWND SetCapture(HWND window) {
  std::shared_ptr<WindowBackend> backend = NativeBackend(window);
  if (!backend) return nullptr;
  HWND previous = IsWindow(tlsCapture) ? tlsCapture : nullptr;
  if (previous == window) return previous;
  if (previous) {
    // The old holder lets go before the new grab is tried; if that grab is refused, no window of
    // this thread holds the capture.
    if (std::shared_ptr<WindowBackend> old = GetWindowBackend(previous)) old->Capture(false);
  }
  tlsCapture = backend->Capture(true) ? window : nullptr;
  return previous;
}

bool ReleaseCapture() {
  HWND held = tlsCapture;
  // Cleared before the back-end is called, so a nested GetCapture already reports none.
  tlsCapture = nullptr;
  if (!held) return false;
  if (std::shared_ptr<WindowBackend> backend = GetWindowBackend(held)) backend->Capture(false);
  return true;
}

HWND GetCapture() {
  return IsWindow(tlsCapture) ? tlsCapture : nullptr;
}

bool TrackMouseEvent(TRACKMOUSEEVENT* request) {
  if (!request || request->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::shared_ptr<WindowBackend> backend = NativeBackend(request->hwndTrack);
  if (!backend) return false;
  const uint32_t kinds = request->dwFlags & (TME_HOVER | TME_LEAVE);
  const uint32_t hoverMs = request->dwHoverTime == HOVER_DEFAULT || request->dwHoverTime == 0
                               ? 500
                               : request->dwHoverTime;
  // Cancelling travels apart from the kinds: TME_CANCEL | TME_LEAVE arrives as kinds TME_LEAVE
  // with the cancel argument true.
  return backend->TrackMouse(kinds, (request->dwFlags & TME_CANCEL) != 0, hoverMs);
}

bool SetForegroundWindow(HWND window) {
  std::shared_ptr<WindowBackend> backend = NativeBackend(window);
  return backend && backend->BringToFront();
}

bool SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags) {
  std::shared_ptr<WindowBackend> backend = NativeBackend(window);
  if (!backend) return false;
  // In topmost, and in show below, 1 and 0 are requests and -1 means leave as it is.
  int topmost = -1;
  bool raise = false;
  if ((flags & SWP_NOZORDER) == 0) {
    if (insertAfter == HWND_TOPMOST) {
      topmost = 1;
    } else if (insertAfter == HWND_NOTOPMOST) {
      topmost = 0;
    } else if (insertAfter == HWND_TOP) {
      raise = true;
    } else {
      return false;
    }
  }
  // Placement is skipped only when neither position, size, frame nor raising is asked for.
  // SWP_NOMOVE alone masks to 2, which differs from 3, so the size is still applied.
  const bool place = (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) ||
                     (flags & SWP_FRAMECHANGED) != 0 || raise;
  if (place) {
    const auto style = static_cast<uint32_t>(GetWindowLongPtr(window, GWL_STYLE));
    if (!backend->Place(x, y, width, height, flags, style, raise)) return false;
  }
  const int show = (flags & SWP_SHOWWINDOW) != 0 ? 1 : (flags & SWP_HIDEWINDOW) != 0 ? 0 : -1;
  // Placement did all the work when stacking and visibility are both left alone.
  if (place && topmost < 0 && show < 0) return true;
  return backend->SetStackingAndVisibility(topmost, show, (flags & SWP_NOACTIVATE) == 0);
}

int32_t ShowCursor(bool show) {
  const int32_t before = tlsCursorCount;
  tlsCursorCount += show ? 1 : -1;
  // Only the steps 0 to -1 and -1 to 0 reach the sink; hiding again from -1 to -2 changes the
  // count silently.
  const bool crossed = show ? before == -1 : before == 0;
  if (crossed) {
    if (CursorVisibilitySink sink = gCursorSink.load()) sink(show);
  }
  return tlsCursorCount;
}

int32_t CursorShowCount() {
  return tlsCursorCount;
}

CursorVisibilitySink SetCursorVisibilitySink(CursorVisibilitySink sink) {
  return gCursorSink.exchange(sink);
}

HWND SetFocus(HWND window) {
  std::shared_ptr<WindowBackend> backend = NativeBackend(window);
  return backend && backend->TakeInputFocus() ? window : nullptr;
}

int16_t GetKeyState(int32_t virtualKey) {
  bool down = false;
  switch (virtualKey) {
    case VK_SHIFT:
      down = tlsShift;
      break;
    case VK_CONTROL:
      down = tlsControl;
      break;
    case VK_MENU:
      down = tlsAlt;
      break;
    default:
      break;
  }
  // As int16_t, 0x8000 is negative, so callers may test for a result below zero.
  return down ? static_cast<int16_t>(0x8000) : int16_t{0};
}

void NoteModifierKeys(bool shift, bool control, bool alt) {
  tlsShift = shift;
  tlsControl = control;
  tlsAlt = alt;
}

bool ReadWindowClientPixels(HWND window, std::vector<uint32_t>* pixels, int32_t* width,
                            int32_t* height) {
  if (!pixels || !width || !height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::shared_ptr<WindowBackend> backend = NativeBackend(window);
  return backend && backend->ReadClientPixels(pixels, width, height);
}

}  // namespace lwos
