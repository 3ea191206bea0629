#include "platform/gfx/x11_window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/thread_wait_fds.h"
#include "platform/os/win_values.h"
#include "platform/os/window_backend.h"
#include "platform/os/window_input.h"
#include "platform/os/x_connection_trap.h"

namespace lwos::gfx {
namespace {

class X11Backend;

// The X connection of one thread: opened with the thread's first native window, closed with its
// last, and read on that thread only (so Xlib needs no locking).
class X11Connection {
 public:
  // The calling thread's connection, opened when needed; null when no X server answers.
  static X11Connection* OfThisThread();

  // Null once Xlib reported the server gone: then nothing but the close touches the connection.
  Display* display() const { return *lost_ ? nullptr : display_; }
  Atom wmProtocols() const { return wmProtocols_; }
  Atom wmDeleteWindow() const { return wmDeleteWindow_; }

  void AddUser() { ++users_; }
  // Drops a user; the last one closes the connection.
  void RemoveUser();
  void Route(::Window window, X11Backend* backend) { windows_[window] = backend; }
  void Forget(::Window window) { windows_.erase(window); }

 private:
  X11Connection(Display* display, std::unique_ptr<std::atomic<bool>> lost);
  ~X11Connection();
  // Runs when the connection is readable during a pumping wait: every queued event to its window.
  void ReadEvents();

  Display* display_;
  std::unique_ptr<std::atomic<bool>> lost_;  // the server went away; set by Xlib
  bool watching_ = false;                    // the descriptor is among the thread's wait ones
  Atom wmProtocols_;
  Atom wmDeleteWindow_;
  int users_ = 0;
  std::unordered_map<::Window, X11Backend*> windows_;
};

void HoverTimerProc(HWND window, uint32_t message, UINT_PTR id, uint32_t tick);

// Trivially destructible: valid for the whole life of the thread.
thread_local X11Connection* tlsConnection = nullptr;

class X11Backend : public WindowBackend {
 public:
  X11Backend(X11Connection* connection, const char* name, uint32_t style, uint32_t exStyle,
             int32_t x, int32_t y, int32_t width, int32_t height, const X11WindowOptions& options)
      : connection_(connection),
        name_(name ? name : ""),
        style_(style),
        exStyle_(exStyle),
        x_(x),
        y_(y),
        width_(std::max(width, 1)),
        height_(std::max(height, 1)),
        options_(options) {
    connection_->AddUser();
  }
  ~X11Backend() override {
    // Only a creation that failed before the window existed gets here with the connection.
    if (connection_) connection_->RemoveUser();
  }

  void Attached(HWND window) override;
  void Destroyed(HWND window) override;
  bool WindowRect(RECT* out) override;
  bool ClientSize(int32_t* width, int32_t* height) override;
  bool CursorPosition(POINT* screen) override;
  bool Capture(bool on) override;
  bool TrackMouse(uint32_t kinds, bool cancel, uint32_t hoverMs) override;
  bool SetStackingAndVisibility(int topmost, int show, bool activate) override;
  bool TakeInputFocus() override;
  bool BringToFront() override;
  bool Place(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, uint32_t style,
             bool raise) override;
  bool ReadClientPixels(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) override;
  // The hover timer fell due: report the hover once.
  void HoverDue();

  void Map() {
    Display* d = display();
    if (d == nullptr || !xWindow_) return;
    XMapWindow(d, xWindow_);
    XFlush(d);
  }
  void Translate(const XEvent& event);

  ::Window xWindow() const { return xWindow_; }
  X11WindowAttachment* attachment() const { return attachment_; }
  void SetAttachment(X11WindowAttachment* attachment) { attachment_ = attachment; }
  Display* display() const { return connection_ ? connection_->display() : nullptr; }

 private:
  void Post(uint32_t message, WPARAM wParam, LPARAM lParam) const {
    PostMessage(handle_, message, wParam, lParam);
  }
  void TranslateKey(const XKeyEvent& key, bool down);
  void TranslateButton(const XButtonEvent& button, bool down);
  void TranslateConfigure(const XConfigureEvent& configure);
  void ApplyWindowManagerHints();
  void StopHover();
  void PostLeave();

  static constexpr UINT_PTR kHoverTimer = 0x4C57484F;  // a timer id no window procedure uses

  X11Connection* connection_;
  std::string name_;
  uint32_t style_;
  uint32_t exStyle_;
  uint32_t tracking_ = 0;  // TME_HOVER, TME_LEAVE requested and not yet reported
  uint32_t hoverMs_ = 500;
  bool grabbed_ = false;
  int32_t x_, y_, width_, height_;  // the last position and client size reported
  X11WindowOptions options_;
  HWND handle_ = nullptr;
  ::Window xWindow_ = 0;
  Colormap colormap_ = 0;  // made for a visual of its own
  X11WindowAttachment* attachment_ = nullptr;
  std::bitset<256> keysDown_;  // by X key code: a press of a key already down repeats
};

X11Connection* X11Connection::OfThisThread() {
  if (tlsConnection) return tlsConnection;
  auto lost = std::make_unique<std::atomic<bool>>(false);
  Display* display = OpenTrappedXConnection(nullptr, lost.get(), nullptr);
  if (!display) return nullptr;
  auto* connection = new X11Connection(display, std::move(lost));
  if (!RegisterThreadWaitFd(
          ConnectionNumber(display), [connection] { connection->ReadEvents(); },
          [connection] {
            // Not only Xlib's own queue: another user of the connection (the GL drivers wait
            // for their replies through XCB) may have read events out of the socket into
            // XCB's, where the socket's readiness no longer tells of them. This reads without
            // blocking and without flushing.
            return !*connection->lost_ &&
                   XEventsQueued(connection->display_, QueuedAfterReading) > 0;
          })) {
    delete connection;
    return nullptr;
  }
  connection->watching_ = true;
  tlsConnection = connection;
  // A thread that hid its cursor before it had a window keeps it hidden over the first one.
  if (CursorShowCount() < 0) XFixesHideCursor(display, DefaultRootWindow(display));
  return connection;
}

X11Connection::X11Connection(Display* display, std::unique_ptr<std::atomic<bool>> lost)
    : display_(display),
      lost_(std::move(lost)),
      wmProtocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
      wmDeleteWindow_(XInternAtom(display, "WM_DELETE_WINDOW", False)) {
  // Held keys repeat as presses only, as Windows repeats WM_KEYDOWN, instead of release-press
  // pairs.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
}

X11Connection::~X11Connection() {
  CloseTrappedXConnection(display_);
}

void X11Connection::RemoveUser() {
  if (--users_ > 0) return;
  if (watching_) UnregisterThreadWaitFd(ConnectionNumber(display_));
  if (tlsConnection == this) tlsConnection = nullptr;
  delete this;
}

void X11Connection::ReadEvents() {
  MarkIfServerHungUp(display_);
  while (!*lost_ && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    auto it = windows_.find(event.xany.window);
    if (it != windows_.end()) it->second->Translate(event);
  }
  if (*lost_ && watching_) {
    // The server is gone: its descriptor stays readable, and no event comes any more. The
    // windows stay until their owners destroy them; their X calls then do nothing.
    UnregisterThreadWaitFd(ConnectionNumber(display_));
    watching_ = false;
  }
}

void X11Backend::Attached(HWND window) {
  handle_ = window;
  Display* d = display();
  if (d == nullptr) return;  // the server is gone: the window has no X side
  const int screen = DefaultScreen(d);
  Visual* visual = CopyFromParent;
  int depth = CopyFromParent;
  XSetWindowAttributes attributes{};
  unsigned long mask = CWEventMask;
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                          ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          FocusChangeMask | EnterWindowMask | LeaveWindowMask;
  if (options_.visualId != 0) {
    XVisualInfo wanted{};
    wanted.visualid = options_.visualId;
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(d, VisualIDMask, &wanted, &count);
    if (info) {
      visual = info->visual;
      depth = info->depth;
      // A visual other than the parent's needs its own colormap and border pixel.
      colormap_ = XCreateColormap(d, RootWindow(d, screen), visual, AllocNone);
      attributes.colormap = colormap_;
      attributes.border_pixel = 0;
      mask |= CWColormap | CWBorderPixel;
      XFree(info);
    }
  }
  xWindow_ = XCreateWindow(d, RootWindow(d, screen), x_, y_, static_cast<unsigned>(width_),
                           static_cast<unsigned>(height_), 0, depth, InputOutput, visual, mask,
                           &attributes);
  XStoreName(d, xWindow_, name_.c_str());
  Atom deleteWindow = connection_->wmDeleteWindow();
  XSetWMProtocols(d, xWindow_, &deleteWindow, 1);
  ApplyWindowManagerHints();
  if (display() != nullptr) XFlush(d);
  connection_->Route(xWindow_, this);
}

void X11Backend::Destroyed(HWND /*window*/) {
  if (X11WindowAttachment* attachment = attachment_) {
    attachment_ = nullptr;
    attachment->WindowDestroying();
  }
  if (!connection_) return;
  if (Display* d = display()) {
    if (grabbed_) XUngrabPointer(d, CurrentTime);
    if (xWindow_) XDestroyWindow(d, xWindow_);
    if (colormap_) XFreeColormap(d, colormap_);
    XFlush(d);
  }
  grabbed_ = false;
  connection_->Forget(xWindow_);
  xWindow_ = 0;
  colormap_ = 0;
  X11Connection* connection = connection_;
  connection_ = nullptr;
  connection->RemoveUser();
}

uint32_t MouseKeyState(unsigned int state) {
  uint32_t keys = 0;
  if (state & Button1Mask) keys |= MK_LBUTTON;
  if (state & Button2Mask) keys |= MK_MBUTTON;
  if (state & Button3Mask) keys |= MK_RBUTTON;
  if (state & ShiftMask) keys |= MK_SHIFT;
  if (state & ControlMask) keys |= MK_CONTROL;
  return keys;
}

void NoteModifiers(unsigned int state) {
  NoteModifierKeys((state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0);
}

void X11Backend::Translate(const XEvent& event) {
  switch (event.type) {
    case KeyPress:
    case KeyRelease:
      NoteModifiers(event.xkey.state);
      break;
    case ButtonPress:
    case ButtonRelease:
      NoteModifiers(event.xbutton.state);
      break;
    case MotionNotify:
      NoteModifiers(event.xmotion.state);
      // Hover wants the pointer at rest: a move starts the time again.
      if (tracking_ & TME_HOVER)
        SetTimer(handle_, kHoverTimer, hoverMs_, reinterpret_cast<void*>(&HoverTimerProc));
      break;
    default:
      break;
  }
  switch (event.type) {
    case LeaveNotify:
      // Leaving because of a grab is no leave: the pointer still belongs to the window.
      if (event.xcrossing.mode == NotifyNormal && (tracking_ & TME_LEAVE)) PostLeave();
      return;
    case Expose:
      if (event.xexpose.count == 0) Post(WM_PAINT, 0, 0);  // the last of a series
      return;
    case ConfigureNotify:
      TranslateConfigure(event.xconfigure);
      return;
    case KeyPress:
    case KeyRelease:
      TranslateKey(event.xkey, event.type == KeyPress);
      return;
    case ButtonPress:
    case ButtonRelease:
      TranslateButton(event.xbutton, event.type == ButtonPress);
      return;
    case MotionNotify:
      Post(WM_MOUSEMOVE, MouseKeyState(event.xmotion.state),
           MakeLParam(event.xmotion.x, event.xmotion.y));
      return;
    case FocusIn:
    case FocusOut:
      if (event.xfocus.detail == NotifyPointer) return;
      Post(event.type == FocusIn ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
      return;
    case ClientMessage:
      if (event.xclient.message_type == connection_->wmProtocols() &&
          static_cast<Atom>(event.xclient.data.l[0]) == connection_->wmDeleteWindow()) {
        Post(WM_CLOSE, 0, 0);
      }
      return;
    default:
      return;
  }
}

void X11Backend::TranslateConfigure(const XConfigureEvent& configure) {
  int x = configure.x;
  int y = configure.y;
  if (!configure.send_event) {
    // A real event is relative to the parent, which a window manager may have put around the
    // window; a synthetic one (from the window manager) has root coordinates already.
    ::Window child = 0;
    XTranslateCoordinates(display(), xWindow_, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
  }
  if (configure.width != width_ || configure.height != height_) {
    width_ = configure.width;
    height_ = configure.height;
    Post(WM_SIZE, SIZE_RESTORED, MakeLParam(width_, height_));
  }
  if (x != x_ || y != y_) {
    x_ = x;
    y_ = y;
    Post(WM_MOVE, 0, MakeLParam(x_, y_));
  }
}

void X11Backend::TranslateKey(const XKeyEvent& key, bool down) {
  XKeyEvent copy = key;
  const uint32_t vk = VirtualKeyOfKeySym(XLookupKeysym(&copy, 0));
  const unsigned code = key.keycode & 0xFF;
  const bool wasDown = keysDown_.test(code);
  keysDown_.set(code, down);
  if (vk == 0) return;
  const bool alt = (key.state & Mod1Mask) != 0 || vk == VK_MENU;
  const bool system = alt || vk == VK_F10;
  // Repeat count 1; X key codes are evdev codes + 8, and evdev numbers the PC scan codes.
  uint32_t flags = 1u | (((key.keycode - 8) & 0xFF) << 16);
  if (alt) flags |= KF_ALTDOWN_BIT;
  if (!down || wasDown) flags |= KF_REPEAT_BIT;
  if (!down) flags |= KF_UP_BIT;
  const auto lParam = static_cast<LPARAM>(flags);
  if (!down) {
    Post(system ? WM_SYSKEYUP : WM_KEYUP, vk, lParam);
    return;
  }
  Post(system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam);
  // The character the key types (Latin-1 equals UTF-16 there), as TranslateMessage would make it.
  char text[8] = {};
  KeySym typed = 0;
  const int length = XLookupString(&copy, text, sizeof text, &typed, nullptr);
  if (length == 1) {
    Post(alt ? WM_SYSCHAR : WM_CHAR, static_cast<unsigned char>(text[0]), lParam);
  }
}

void X11Backend::TranslateButton(const XButtonEvent& button, bool down) {
  uint32_t keys = MouseKeyState(button.state);
  uint32_t message = 0;
  uint32_t own = 0;
  switch (button.button) {
    case Button1:
      message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      own = MK_LBUTTON;
      break;
    case Button2:
      message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      own = MK_MBUTTON;
      break;
    case Button3:
      message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      own = MK_RBUTTON;
      break;
    case Button4:
    case Button5: {
      // One notch per press; the position is in screen coordinates, as Windows reports it.
      if (!down) return;
      const int32_t delta = button.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
      Post(WM_MOUSEWHEEL, static_cast<WPARAM>(MakeLParam(static_cast<int32_t>(keys), delta)),
           MakeLParam(button.x_root, button.y_root));
      return;
    }
    default:
      return;
  }
  // The state is the one before the event: the button's own bit follows the event.
  keys = down ? keys | own : keys & ~own;
  Post(message, keys, MakeLParam(button.x, button.y));
}

std::shared_ptr<X11Backend> BackendOf(HWND window) {
  return std::dynamic_pointer_cast<X11Backend>(GetWindowBackend(window));
}

void HoverTimerProc(HWND window, uint32_t /*message*/, UINT_PTR /*id*/, uint32_t /*tick*/) {
  if (std::shared_ptr<X11Backend> backend = BackendOf(window)) {
    backend->HoverDue();
  } else {
    KillTimer(window, 0x4C57484F);
  }
}

Atom AtomOf(Display* d, const char* name) {
  return XInternAtom(d, name, False);
}

void X11Backend::ApplyWindowManagerHints() {
  Display* d = display();
  if (d == nullptr) return;
  if (exStyle_ & WS_EX_TOPMOST) {
    Atom above = AtomOf(d, "_NET_WM_STATE_ABOVE");
    XChangeProperty(d, xWindow_, AtomOf(d, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&above), 1);
  }
  // A window that must not take the focus when shown says so to the window manager.
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = (exStyle_ & WS_EX_NOACTIVATE) ? False : True;
  XSetWMHints(d, xWindow_, &hints);
  if (style_ & WS_POPUP) {
    // No frame and no title bar: flags "decorations", decorations none.
    long motif[5] = {2, 0, 0, 0, 0};
    XChangeProperty(d, xWindow_, AtomOf(d, "_MOTIF_WM_HINTS"), AtomOf(d, "_MOTIF_WM_HINTS"), 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
  }
}

bool X11Backend::WindowRect(RECT* out) {
  Display* d = display();
  if (!d || !xWindow_) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, xWindow_, &attributes)) return false;
  int x = 0;
  int y = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, xWindow_, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  *out = RECT{x, y, x + attributes.width, y + attributes.height};
  return true;
}

bool X11Backend::ClientSize(int32_t* width, int32_t* height) {
  Display* d = display();
  if (!d || !xWindow_) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, xWindow_, &attributes)) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool X11Backend::CursorPosition(POINT* screen) {
  Display* d = display();
  if (!d || !xWindow_) return false;
  ::Window root = 0;
  ::Window child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(d, xWindow_, &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
  *screen = POINT{rootX, rootY};
  return true;
}

bool X11Backend::Capture(bool on) {
  Display* d = display();
  if (!d || !xWindow_) return false;
  if (!on) {
    if (grabbed_) XUngrabPointer(d, CurrentTime);
    grabbed_ = false;
    // A round trip, so that the pointer is free for every other client once the release
    // returns, as the caller expects.
    XSync(d, False);
    return true;
  }
  const unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  grabbed_ = XGrabPointer(d, xWindow_, False, mask, GrabModeAsync, GrabModeAsync, None, None,
                          CurrentTime) == GrabSuccess;
  if (display() != nullptr) XFlush(d);
  return grabbed_;
}

bool X11Backend::TrackMouse(uint32_t kinds, bool cancel, uint32_t hoverMs) {
  if (!display() || !xWindow_) return false;
  if (cancel) {
    tracking_ &= ~kinds;
    if (kinds & TME_HOVER) StopHover();
    return true;
  }
  hoverMs_ = hoverMs;
  tracking_ |= kinds;
  if (kinds & TME_HOVER)
    SetTimer(handle_, kHoverTimer, hoverMs_, reinterpret_cast<void*>(&HoverTimerProc));
  if (kinds & TME_LEAVE) {
    // Asked while the pointer is outside already: the leave is reported at once, as on Windows.
    POINT screen{};
    RECT rect{};
    if (CursorPosition(&screen) && WindowRect(&rect) &&
        (screen.x < rect.left || screen.x >= rect.right || screen.y < rect.top ||
         screen.y >= rect.bottom)) {
      PostLeave();
    }
  }
  return true;
}

void X11Backend::StopHover() {
  KillTimer(handle_, kHoverTimer);
}

void X11Backend::PostLeave() {
  // A leave ends every kind of tracking, hover included.
  tracking_ = 0;
  StopHover();
  Post(WM_MOUSELEAVE, 0, 0);
}

void X11Backend::HoverDue() {
  StopHover();
  if (!(tracking_ & TME_HOVER)) return;
  tracking_ &= ~TME_HOVER;
  Display* d = display();
  ::Window root = 0;
  ::Window child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!d || !XQueryPointer(d, xWindow_, &root, &child, &rootX, &rootY, &x, &y, &mask)) return;
  Post(WM_MOUSEHOVER, MouseKeyState(mask), MakeLParam(x, y));
}

bool X11Backend::BringToFront() {
  Display* d = display();
  if (!d || !xWindow_) return false;
  XRaiseWindow(d, xWindow_);
  // Where a window manager runs, it decides about activation; without one the raise is all.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xWindow_;
  event.xclient.message_type = AtomOf(d, "_NET_ACTIVE_WINDOW");
  if (display() == nullptr) return false;  // the round trip found the server gone
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // source: a pager or the program itself
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(d);
  return true;
}

bool X11Backend::SetStackingAndVisibility(int topmost, int show, bool activate) {
  Display* d = display();
  if (!d || !xWindow_) return false;
  if (topmost >= 0) {
    // The window manager's state list holds "above" for a topmost window; a managed, mapped
    // window is asked through the root window, an unmanaged one keeps the property and is raised.
    Atom state = AtomOf(d, "_NET_WM_STATE");
    Atom above = AtomOf(d, "_NET_WM_STATE_ABOVE");
    if (topmost != 0) {
      XChangeProperty(d, xWindow_, state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&above), 1);
      XRaiseWindow(d, xWindow_);
    } else {
      XDeleteProperty(d, xWindow_, state);
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xWindow_;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = topmost != 0 ? 1 : 0;  // add or remove
    event.xclient.data.l[1] = static_cast<long>(above);
    event.xclient.data.l[3] = 2;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    if (topmost != 0)
      exStyle_ |= WS_EX_TOPMOST;
    else
      exStyle_ &= ~WS_EX_TOPMOST;
  }
  if (show == 1) {
    XMapRaised(d, xWindow_);
    if (activate) XSetInputFocus(d, xWindow_, RevertToParent, CurrentTime);
  } else if (show == 0) {
    XUnmapWindow(d, xWindow_);
  }
  // A round trip rather than a flush: the server has then carried the change out, so any other
  // client that looks at the window after this call sees it.
  XSync(d, False);
  return true;
}

bool X11Backend::Place(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags,
                       uint32_t style, bool raise) {
  Display* d = display();
  if (!d || !xWindow_) return false;
  if ((flags & SWP_FRAMECHANGED) != 0) {
    // The frame follows the style: a window manager decorates a window with a caption and
    // leaves one without undecorated (flags "decorations", all or none).
    style_ = style;
    long motif[5] = {2, 0, (style & WS_CAPTION) == WS_CAPTION ? 1 : 0, 0, 0};
    XChangeProperty(d, xWindow_, AtomOf(d, "_MOTIF_WM_HINTS"), AtomOf(d, "_MOTIF_WM_HINTS"), 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
  }
  const bool move = (flags & SWP_NOMOVE) == 0, size = (flags & SWP_NOSIZE) == 0;
  const auto w = static_cast<unsigned>(std::max(width, 1));
  const auto h = static_cast<unsigned>(std::max(height, 1));
  if (move && size) {
    XMoveResizeWindow(d, xWindow_, x, y, w, h);
  } else if (move) {
    XMoveWindow(d, xWindow_, x, y);
  } else if (size) {
    XResizeWindow(d, xWindow_, w, h);
  }
  if (raise) XRaiseWindow(d, xWindow_);
  // Carried out by the server before the call returns, as the stacking change is.
  XSync(d, False);
  return true;
}

bool X11Backend::TakeInputFocus() {
  Display* d = display();
  if (!d || !xWindow_) return false;
  XWindowAttributes attributes{};
  // Focus can only go to a viewable window: one that is not mapped keeps the focus where it is.
  if (XGetWindowAttributes(d, xWindow_, &attributes) == 0 || attributes.map_state != IsViewable) {
    return false;
  }
  XSetInputFocus(d, xWindow_, RevertToParent, CurrentTime);
  XFlush(d);
  return true;
}

// Position of the lowest set bit of a colour mask (its shift), and the mask's width.
int MaskShift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1ul)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

uint32_t Channel8(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const int shift = MaskShift(mask);
  const unsigned long top = mask >> shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255ul / top);
}

bool X11Backend::ReadClientPixels(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  if (attachment_ && attachment_->ReadClientPixels(pixels, width, height)) return true;
  Display* d = display();
  if (!d || !xWindow_) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, xWindow_, &attributes)) return false;
  if (attributes.map_state != IsViewable || attributes.width < 1 || attributes.height < 1) {
    return false;
  }
  const int w = attributes.width;
  const int h = attributes.height;
  // XGetImage refuses any part of the window that lies off the screen: read the visible part,
  // the rest stays black.
  int x = 0;
  int y = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, xWindow_, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  const int screenW = DisplayWidth(d, DefaultScreen(d));
  const int screenH = DisplayHeight(d, DefaultScreen(d));
  const int left = std::max(0, -x);
  const int top = std::max(0, -y);
  const int right = std::min(w, screenW - x);
  const int bottom = std::min(h, screenH - y);
  pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
  *width = w;
  *height = h;
  if (right <= left || bottom <= top) return true;
  XImage* image = XGetImage(d, xWindow_, left, top, static_cast<unsigned>(right - left),
                            static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (!image) return false;
  for (int row = top; row < bottom; ++row) {
    uint32_t* line = pixels->data() + static_cast<size_t>(row) * static_cast<size_t>(w);
    for (int column = left; column < right; ++column) {
      const unsigned long p = XGetPixel(image, column - left, row - top);
      line[column] = Channel8(p, image->blue_mask) | (Channel8(p, image->green_mask) << 8) |
                     (Channel8(p, image->red_mask) << 16);
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace

uint32_t VirtualKeyOfKeySym(unsigned long keySym) {
  if (keySym >= XK_a && keySym <= XK_z) return static_cast<uint32_t>('A' + (keySym - XK_a));
  if (keySym >= XK_A && keySym <= XK_Z) return static_cast<uint32_t>(keySym);
  if (keySym >= XK_0 && keySym <= XK_9) return static_cast<uint32_t>(keySym);
  if (keySym >= XK_F1 && keySym <= XK_F24) return VK_F1 + static_cast<uint32_t>(keySym - XK_F1);
  if (keySym >= XK_KP_0 && keySym <= XK_KP_9) {
    return VK_NUMPAD0 + static_cast<uint32_t>(keySym - XK_KP_0);
  }
  switch (keySym) {
    case XK_BackSpace:
      return VK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return VK_TAB;
    case XK_Return:
    case XK_KP_Enter:
      return VK_RETURN;
    case XK_Shift_L:
    case XK_Shift_R:
      return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
      return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      return VK_MENU;
    case XK_Pause:
      return VK_PAUSE;
    case XK_Caps_Lock:
      return VK_CAPITAL;
    case XK_Escape:
      return VK_ESCAPE;
    case XK_space:
      return VK_SPACE;
    case XK_Prior:
    case XK_KP_Prior:
      return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next:
      return VK_NEXT;
    case XK_End:
    case XK_KP_End:
      return VK_END;
    case XK_Home:
    case XK_KP_Home:
      return VK_HOME;
    case XK_Left:
    case XK_KP_Left:
      return VK_LEFT;
    case XK_Up:
    case XK_KP_Up:
      return VK_UP;
    case XK_Right:
    case XK_KP_Right:
      return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down:
      return VK_DOWN;
    case XK_Print:
      return VK_SNAPSHOT;
    case XK_Insert:
    case XK_KP_Insert:
      return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete:
      return VK_DELETE;
    case XK_Super_L:
      return VK_LWIN;
    case XK_Super_R:
      return VK_RWIN;
    case XK_Menu:
      return VK_APPS;
    case XK_KP_Multiply:
      return VK_MULTIPLY;
    case XK_KP_Add:
      return VK_ADD;
    case XK_KP_Subtract:
      return VK_SUBTRACT;
    case XK_KP_Decimal:
      return VK_DECIMAL;
    case XK_KP_Divide:
      return VK_DIVIDE;
    case XK_Num_Lock:
      return VK_NUMLOCK;
    case XK_Scroll_Lock:
      return VK_SCROLL;
    case XK_semicolon:
      return VK_OEM_1;
    case XK_equal:
      return VK_OEM_PLUS;
    case XK_comma:
      return VK_OEM_COMMA;
    case XK_minus:
      return VK_OEM_MINUS;
    case XK_period:
      return VK_OEM_PERIOD;
    case XK_slash:
      return VK_OEM_2;
    case XK_grave:
      return VK_OEM_3;
    case XK_bracketleft:
      return VK_OEM_4;
    case XK_backslash:
      return VK_OEM_5;
    case XK_bracketright:
      return VK_OEM_6;
    case XK_apostrophe:
      return VK_OEM_7;
    default:
      return 0;
  }
}

HWND CreateX11Window(uint32_t exStyle, const char* className, const char* windowName,
                     uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                     HINSTANCE instance, void* param, const X11WindowOptions& options) {
  X11Connection* connection = X11Connection::OfThisThread();
  if (!connection) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto backend = std::make_shared<X11Backend>(connection, windowName, style, exStyle, x, y, width,
                                              height, options);
  HWND window = CreateWindowWithBackend(backend, exStyle, className, windowName, style, x, y, width,
                                        height, nullptr, nullptr, instance, param);
  if (window && (style & WS_VISIBLE)) backend->Map();
  return window;
}

unsigned long GetX11Window(HWND window) {
  std::shared_ptr<X11Backend> backend = BackendOf(window);
  return backend ? backend->xWindow() : 0;
}

_XDisplay* GetX11Display(HWND window) {
  std::shared_ptr<X11Backend> backend = BackendOf(window);
  return backend ? backend->display() : nullptr;
}

bool AttachToX11Window(HWND window, X11WindowAttachment* attachment) {
  std::shared_ptr<X11Backend> backend = BackendOf(window);
  if (!backend || !attachment || !backend->xWindow() || backend->attachment()) return false;
  backend->SetAttachment(attachment);
  return true;
}

void DetachFromX11Window(HWND window, X11WindowAttachment* attachment) {
  std::shared_ptr<X11Backend> backend = BackendOf(window);
  if (backend && backend->attachment() == attachment) backend->SetAttachment(nullptr);
}

}  // namespace lwos::gfx

namespace lwos::gfx {
namespace {

HWND CreateNativeX11Window(uint32_t exStyle, const char* className, const char* windowName,
                           uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                           HINSTANCE instance, void* param) {
  return CreateX11Window(exStyle, className, windowName, style, x, y, width, height, instance,
                         param);
}

// The pointer is hidden for this thread's connection while its show count is negative.
void ApplyCursorVisibility(bool visible) {
  if (tlsConnection == nullptr || tlsConnection->display() == nullptr) return;
  Display* d = tlsConnection->display();
  if (visible) {
    XFixesShowCursor(d, DefaultRootWindow(d));
  } else {
    XFixesHideCursor(d, DefaultRootWindow(d));
  }
  XFlush(d);
}

// Native windows are X11 windows from the moment the platform library is loaded.
const bool kInstalledAtLoad = (SetNativeWindowCreator(&CreateNativeX11Window),
                               SetCursorVisibilitySink(&ApplyCursorVisibility), true);

}  // namespace

void InstallX11Windows() {
  SetNativeWindowCreator(&CreateNativeX11Window);
  SetCursorVisibilitySink(&ApplyCursorVisibility);
}

}  // namespace lwos::gfx
