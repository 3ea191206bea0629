/*
 * Runs an output window from creation to closing and turns its messages into queued input events.
 * A window is either created here from a block of words and owned, or attached and merely
 * observed; Close destroys only an owned one. DecodeInputMessage makes one event from a message,
 * and QueueInputEvent merges it into the queue or appends it, taking and releasing the mouse
 * capture as buttons go down and up. Mouse tracking keeps its own allowed and active bits in the
 * window.
 */
#include "core/runtime/display/display_window.h"

#include <algorithm>

#include "core/runtime/base/window_classes.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"
#include "platform/os/window_input.h"

namespace lw {
namespace {

constexpr uint32_t kStylePopupFlags = 0x01 | 0x10;
// Looked at only when neither popup bit is set.
constexpr uint32_t kStyleFrameFlag = 0x08;
constexpr uint32_t kStyleCaptionFrame = 0x00C50000u;  // caption, sizing frame, maximise box
constexpr uint32_t kStyleOverlapped = 0x00CF0000u;    // the standard overlapped window
constexpr uint32_t kTopmostFlag = 0x02;

// The cast to 16 bits keeps the sign, which matters once a captured mouse leaves the window:
// 0x0014FFF6 is x = -10, y = 20.
int16_t PositionX(int32_t packed) {
  return static_cast<int16_t>(packed & 0xFFFF);
}
int16_t PositionY(int32_t packed) {
  return static_cast<int16_t>((static_cast<uint32_t>(packed) >> 16) & 0xFFFF);
}

int32_t MouseModifiers(lwos::WPARAM wParam) {
  int32_t modifiers = 0;
  if (wParam & lwos::MK_CONTROL) modifiers |= kInputCtrl;
  if (wParam & lwos::MK_SHIFT) modifiers |= kInputShift;
  // The message's wParam carries Ctrl and Shift but not Alt, so Alt is asked from the key state,
  // which is negative while the key is down.
  if (lwos::GetKeyState(static_cast<int32_t>(lwos::VK_MENU)) < 0) modifiers |= kInputAlt;
  return modifiers;
}

}  // namespace

void SLWInputQueue::Reset() {
  // Has to come before the count is cleared. With a count of 0 the capture is left alone, as
  // another window of the thread may hold it.
  if (qCapture != 0) lwos::ReleaseCapture();
  events.Reserve(0);
  qCapture = 0;
  fHeld = 0;
  // Forgotten along with the events, since QueueInputEvent compares a new event with last when the
  // queue is empty.
  last = SLWInputEvent{};
  ptLast = 0;
}

// Stores the outer rectangle as position and size, not as corners: 100, 50 to 900, 650 becomes
// 100, 50, 800, 600. When a system call fails, the values it would have replaced stay.
void SLWDisplayWindow::ReadGeometry() {
  lwos::RECT client{};
  if (lwos::GetClientRect(hWnd, &client)) SetClientRect(client);
  lwos::RECT outer{};
  if (lwos::GetWindowRect(hWnd, &outer)) {
    rcWindow[0] = outer.left;
    rcWindow[1] = outer.top;
    rcWindow[2] = std::max(0, outer.right - outer.left);
    rcWindow[3] = std::max(0, outer.bottom - outer.top);
  }
}

int SLWDisplayWindow::Attach(lwos::HWND window, uintptr_t owner) {
  if (!window || !lwos::IsWindow(window) || owner == 0) return 0;
  // Keeps Close from destroying a window that belongs to someone else.
  bOwned = 0;
  hWnd = window;
  hOwner = owner;
  ReadGeometry();
  // Nothing is allowed on an attached window at first, so StartMouseTracking answers 0 until these
  // bits are set.
  fTrackAllowed = 0;
  fTrackActive = 0;
  bFlag = 0;
  iWord1 = 0;
  iWord2 = 0;
  return 1;
}

void SLWDisplayWindow::SetClientRect(const lwos::RECT& rect) {
  xClient = rect.left;
  yClient = rect.top;
  wClient = std::max(0, rect.right - rect.left);
  hClient = std::max(0, rect.bottom - rect.top);
  // A height of 0 would divide by zero; it gives an aspect of 0 here, but 1 in SetClientSize and
  // Close.
  fAspect = hClient < 1 ? 0.0f : static_cast<float>(wClient) / static_cast<float>(hClient);
}

// Takes the numbers as they come, without the clamping to 0 that SetClientRect does.
int SLWDisplayWindow::SetClientSize(int32_t x, int32_t y, int32_t width, int32_t height) {
  xClient = x;
  yClient = y;
  wClient = width;
  hClient = height;
  fAspect = height < 1 ? 1.0f : static_cast<float>(width) / static_cast<float>(height);
  return 1;
}

void SLWDisplayWindow::Close() {
  // Goes first, so that the capture is released while the window still exists.
  input.Reset();
  hFont = nullptr;
  // The handle may be stale if the window was destroyed elsewhere, hence IsWindow. DestroyWindow
  // sends messages before it returns, and hWnd is cleared only afterwards, so code they reach
  // still finds it. A second Close finds no handle and just resets the fields again.
  if (bOwned && hWnd && lwos::IsWindow(hWnd)) lwos::DestroyWindow(hWnd);
  bOwned = 0;
  hWnd = nullptr;
  hOwner = 0;
  std::fill(rcWindow, rcWindow + 4, 0);
  xClient = yClient = wClient = hClient = 0;
  fAspect = 1.0f;
  // Makes room again after the Reserve(0) in Reset.
  input.events.Reserve(10);
  fTrackAllowed = 0;
  fTrackActive = 0;
  ptCursor = lwos::POINT{0, 0};
  ptHover = lwos::POINT{0, 0};
  bFlag = 1;
  iWord1 = 0;
  iWord2 = 0;
}

int PumpWindowMessages() {
  int handled = 0;
  lwos::MSG msg{};
  // The null window takes messages for every window of the calling thread. The loop does not wait:
  // it ends when the queue is empty, and messages posted during dispatch are handled in the same
  // call.
  while (lwos::PeekMessage(&msg, nullptr, 0, 0, lwos::PM_REMOVE)) {
    lwos::TranslateMessage(&msg);
    lwos::DispatchMessage(&msg);
    handled = 1;
  }
  return handled;
}

// Reads words 0, 1 and 3 to 6 of block, which must therefore hold at least seven. A missing
// argument gives 0 and leaves window untouched; a failed creation gives -1 and leaves it closed.
int CreateOutputWindow(lwos::HINSTANCE instance, void* param, SLWDisplayWindow* window,
                       const char* className, const int32_t* block) {
  if (!instance || !className || !*className || !window || !block) return 0;
  // Ends the former window first and resets the fields, so the settings below must come after it.
  window->Close();
  window->bOwned = 1;
  const auto flags = static_cast<uint32_t>(block[0]);
  const auto flags2 = static_cast<uint32_t>(block[1]);
  uint32_t style = kStyleOverlapped;
  // The popup bits win over the frame bit: flags of 0x09 give a popup, 0x08 the caption frame, and
  // 0 the overlapped window.
  if (flags & kStylePopupFlags) {
    style = lwos::WS_POPUP;
  } else if (flags & kStyleFrameFlag) {
    style = kStyleCaptionFrame;
  }
  if (flags2 & 0x2) style |= lwos::WS_VISIBLE;
  uint32_t exStyle = 0;
  if (flags & kTopmostFlag) exStyle |= lwos::WS_EX_TOPMOST;
  // Works the other way round: the window refuses activation unless the bit is set.
  if (!(flags2 & 0x1)) exStyle |= lwos::WS_EX_NOACTIVATE;
  window->rcWindow[0] = block[3];
  window->rcWindow[1] = block[4];
  window->rcWindow[2] = block[5];
  window->rcWindow[3] = block[6];
  window->hWnd = lwos::CreateNativeWindow(exStyle, className, "Lumacore output", style, block[3],
                                          block[4], block[5], block[6], instance, param);
  if (!window->hWnd) {
    window->Close();
    return -1;
  }
  window->hOwner = reinterpret_cast<uintptr_t>(instance);
  // Replaces the requested rectangle with the one the system gave the window and fills in the
  // client size.
  window->ReadGeometry();
  window->fTrackAllowed = kTrackHover | kTrackLeave;
  window->bFlag = static_cast<int32_t>(flags & 0x1);
  return 1;
}

int CreateDxOutputWindow(lwos::HINSTANCE instance, SLWDisplayWindow* window, const int32_t* block,
                         void* param) {
  if (!instance) return 0;
  return CreateOutputWindow(instance, param, window, WindowClassName(kWindowClassDxDisplay), block);
}

// Carries the distance between a and b over to c, edge by edge. With a = 8, 30, 792, 592, b = 0,
// 0, 800, 600 and c = 100, 50, 1100, 850 the result is x 108, y 80, width 984, height 762. Width
// and height are computed from the x and y just written, so the outputs must be separate
// variables.
int OffsetClientRect(const SLWClientRectSet* rects, int32_t* x, int32_t* y, int32_t* width,
                     int32_t* height) {
  if (!rects || !x || !y || !width || !height) return 0;
  const lwos::RECT& a = rects->a;
  const lwos::RECT& b = rects->b;
  const lwos::RECT& c = rects->c;
  *x = c.left + a.left - b.left;
  *y = c.top + a.top - b.top;
  *width = std::max(0, (c.right + a.right - b.right) - *x);
  *height = std::max(0, (c.bottom + a.bottom - b.bottom) - *y);
  return 1;
}

int StartMouseTracking(SLWDisplayWindow* window, int32_t kinds) {
  if (!window) return 0;
  // Leaves the kinds that are allowed and not yet running, so asking twice gives 0 the second
  // time.
  kinds &= window->fTrackAllowed & ~window->fTrackActive;
  if (kinds == 0 || !window->hWnd) return 0;
  lwos::GetWindowCursorPos(window->hWnd, &window->ptCursor);
  // A hover is not asked for again while the cursor still rests at ptHover.
  if ((kinds & kTrackHover) && window->ptCursor.x == window->ptHover.x &&
      window->ptCursor.y == window->ptHover.y) {
    return 0;
  }
  // The last value is the hover time in milliseconds.
  lwos::TRACKMOUSEEVENT request{sizeof(lwos::TRACKMOUSEEVENT), 0, window->hWnd, 500};
  if (kinds & kTrackHover) request.dwFlags |= lwos::TME_HOVER;
  if (kinds & kTrackLeave) request.dwFlags |= lwos::TME_LEAVE;
  if (!lwos::TrackMouseEvent(&request)) return 0;
  // The system ends a request once it has sent its message, but this bit stays; it has to be
  // cleared before the same kind can be started again.
  window->fTrackActive |= kinds;
  return 1;
}

int StopMouseTracking(SLWDisplayWindow* window, int32_t kinds) {
  if (!window) return 0;
  kinds &= window->fTrackAllowed & window->fTrackActive;
  if (kinds == 0 || !window->hWnd) return 0;
  // TME_CANCEL ends just the kinds named with it, so the other kind keeps running. The active bits
  // are cleared only after the call succeeds.
  lwos::TRACKMOUSEEVENT request{sizeof(lwos::TRACKMOUSEEVENT), lwos::TME_CANCEL, window->hWnd, 0};
  if (kinds & kTrackHover) request.dwFlags |= lwos::TME_HOVER;
  if (kinds & kTrackLeave) request.dwFlags |= lwos::TME_LEAVE;
  if (!lwos::TrackMouseEvent(&request)) return 0;
  window->fTrackActive &= ~kinds;
  lwos::GetWindowCursorPos(window->hWnd, &window->ptCursor);
  return 1;
}

int DecodeInputMessage(uint32_t message, SLWInputEvent* event, uint32_t enable, lwos::WPARAM wParam,
                       lwos::LPARAM lParam) {
  if (!event) return 0;
  *event = SLWInputEvent{};
  int32_t action = 0;
  switch (message) {
    case lwos::WM_LBUTTONDOWN:
      action = kInputLeftDown;
      break;
    case lwos::WM_LBUTTONUP:
      action = kInputLeftUp;
      break;
    case lwos::WM_RBUTTONDOWN:
      action = kInputRightDown;
      break;
    case lwos::WM_RBUTTONUP:
      action = kInputRightUp;
      break;
    case lwos::WM_MBUTTONDOWN:
      action = kInputMiddleDown;
      break;
    case lwos::WM_MBUTTONUP:
      action = kInputMiddleUp;
      break;
    // One notch forward, 0x00780000, is above 0xFFFF; one notch back, 0xFF880000, is negative as a
    // signed value. Key flags in the low word cannot change the outcome.
    case lwos::WM_MOUSEWHEEL:
      // The wheel distance is the signed high word: a positive one turns forward.
      action = static_cast<int32_t>(wParam & 0xFFFFFFFFu) > 0xFFFF ? kInputWheelForward
                                                                   : kInputWheelBackward;
      break;
    case lwos::WM_MOUSEMOVE:
      if (!(enable & kDecodeMoves)) return 0;
      event->action = kInputMouseMove;
      event->position = static_cast<int32_t>(lParam);
      event->modifiers = MouseModifiers(wParam);
      return 1;
    case lwos::WM_KEYDOWN:
      // Ctrl by itself makes no event. For other keys action stays 0, and QueueInputEvent accepts
      // the event because of its repeat count.
      if (!(enable & kDecodeKeys) || wParam == lwos::VK_CONTROL) return 0;
      event->keyCode = static_cast<int32_t>(wParam & 0xFFFFFFFFu);
      event->repeatCount = static_cast<int32_t>(lParam & 0xFF);
      return 1;
    case lwos::WM_SETFOCUS:
      // Focus changes are reported whatever enable says.
      event->focus = kInputFocusGained;
      return 1;
    case lwos::WM_KILLFOCUS:
      event->focus = kInputFocusLost;
      return 1;
    default:
      return 0;
  }
  // Checked once for all button and wheel messages, which leave the switch with only action set.
  if (!(enable & kDecodeButtons)) return 0;
  event->action = action;
  // Kept packed as the message has it: client coordinates for buttons, screen coordinates for the
  // wheel.
  event->position = static_cast<int32_t>(lParam);
  event->modifiers = MouseModifiers(wParam);
  return 1;
}

// Gives 1 for an event appended or merged, 0 for one dropped and -1 when the queue has no room.
int QueueInputEvent(const SLWInputEvent* event, SLWInputQueue* queue, lwos::HWND window,
                    int bringToFront) {
  if (!event || !queue) return 0;
  if (event->action == 0 && event->focus == 0 && event->repeatCount == 0) return 0;
  SLWInputEvent* newest = queue->events.At(queue->events.Count() - 1);
  // With nothing queued, the last appended event serves for the comparison, but it cannot be
  // merged into.
  const SLWInputEvent& prev = newest ? *newest : queue->last;
  if (event->action & kInputPointerActions) {
    if (event->action == prev.action && event->modifiers == prev.modifiers &&
        event->focus == prev.focus && event->keyCode == prev.keyCode) {
      // 64 bits, because two differences of up to 65535 overflow 32 bits once squared and added.
      const int64_t dx = int64_t{PositionX(event->position)} - PositionX(prev.position);
      const int64_t dy = int64_t{PositionY(event->position)} - PositionY(prev.position);
      const int64_t d2 = dx * dx + dy * dy;
      // About 141 pixels: a move by 100, 100 gives exactly 20000 and updates the queued event,
      // while 101, 100 gives 20201 and becomes a new one. The distance counts from the newest
      // position, which moves along with each merge.
      if (d2 <= 20000) {
        if (d2 == 0) return 0;
        if (newest) {
          newest->position = event->position;
          if (newest->keyCode != 0) newest->repeatCount += event->repeatCount;
          return 1;
        }
      }
    } else if (event->action == kInputMouseMove && event->position == queue->ptLast) {
      return 0;
    }
  } else if (newest && event->keyCode != 0 && event->action == prev.action &&
             event->modifiers == prev.modifiers && event->focus == prev.focus &&
             event->keyCode == prev.keyCode) {
    // A held key repeats: one queued press with the repeat counts added up.
    newest->repeatCount += event->repeatCount;
    return 1;
  }
  SLWInputEvent* slot = queue->events.Push();
  // Leaves before last, the held buttons and the capture change, so a failed append alters none of
  // them.
  if (!slot) return -1;
  *slot = *event;
  queue->last = *event;
  if (event->action & kInputPointerActions) queue->ptLast = event->position;
  const int32_t pressed = event->action & (kInputLeftDown | kInputRightDown | kInputMiddleDown);
  // qCapture counts held buttons and the first one takes the capture, so a drag is followed beyond
  // the window. Left down, right down, left up, right up counts 1, 2, 1, 0 and releases at the
  // end.
  if (pressed && (queue->fHeld & pressed) != pressed) {
    if (queue->qCapture == 0 && window) {
      if (bringToFront) lwos::SetForegroundWindow(window);
      lwos::SetCapture(window);
    }
    ++queue->qCapture;
    queue->fHeld |= pressed;
  }
  // The shift moves each up bit onto the matching down bit, the form fHeld uses.
  const int32_t released = (event->action & (kInputLeftUp | kInputRightUp | kInputMiddleUp)) >> 4;
  // A release whose press was not seen here is still queued but leaves the count alone.
  if (released && (queue->fHeld & released)) {
    if (--queue->qCapture <= 0) {
      queue->qCapture = 0;
      lwos::ReleaseCapture();
    }
    queue->fHeld &= ~released;
  }
  return 1;
}

}  // namespace lw
