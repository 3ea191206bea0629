// Proves the window path under the display that scripts/test provides (Xvfb): an X11 window
// created from an EGL config's native visual, an OpenGL 3.3 core window surface on it, and the
// swapped frame arriving in the window's pixels; and native windows behind window handles whose
// X events reach their window procedure as WM_* messages while their thread waits.
#include "platform/gfx/x11_window.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include "platform/gfx/window_deliveries_test_support.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lwos::gfx {
namespace {

// Waits for an event of the given type on the window, polling the connection with a deadline.
bool WaitForEvent(Display* display, ::Window window, int type, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  XEvent event;
  for (;;) {
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (event.type == type && event.xany.window == window) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

TEST(X11Window, SwappedFrameReachesWindowPixels) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    GTEST_SKIP() << "no DISPLAY: X11 window tests need an X server (scripts/test starts Xvfb)";
  }
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr) << "cannot open DISPLAY " << name;

  EGLDisplay egl = eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, x, nullptr);
  ASSERT_NE(egl, EGL_NO_DISPLAY);
  EGLint major = 0;
  EGLint minor = 0;
  ASSERT_EQ(eglInitialize(egl, &major, &minor), EGL_TRUE) << "EGL error " << eglGetError();
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_SURFACE_TYPE,
                                     EGL_WINDOW_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  ASSERT_EQ(eglChooseConfig(egl, configAttributes, &config, 1, &count), EGL_TRUE);
  ASSERT_GT(count, 0) << "no window config";

  // The window takes the visual the config renders in.
  EGLint visualId = 0;
  ASSERT_EQ(eglGetConfigAttrib(egl, config, EGL_NATIVE_VISUAL_ID, &visualId), EGL_TRUE);
  XVisualInfo templ{};
  templ.visualid = static_cast<VisualID>(visualId);
  int visualCount = 0;
  XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &templ, &visualCount);
  ASSERT_NE(visual, nullptr) << "visual " << visualId << " not found";
  const ::Window root = RootWindow(x, visual->screen);
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(x, root, visual->visual, AllocNone);
  attributes.event_mask = StructureNotifyMask | ExposureMask;
  attributes.border_pixel = 0;
  constexpr int kWidth = 64;
  constexpr int kHeight = 48;
  ::Window window =
      XCreateWindow(x, root, 10, 10, kWidth, kHeight, 0, visual->depth, InputOutput, visual->visual,
                    CWColormap | CWEventMask | CWBorderPixel, &attributes);
  ASSERT_NE(window, 0u);
  XMapWindow(x, window);
  ASSERT_TRUE(WaitForEvent(x, window, MapNotify, 10000)) << "the window was not mapped in 10 s";

  ASSERT_EQ(eglBindAPI(EGL_OPENGL_API), EGL_TRUE);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, contextAttributes);
  ASSERT_NE(context, EGL_NO_CONTEXT) << "EGL error " << eglGetError();
  EGLSurface surface = eglCreatePlatformWindowSurfaceEXT(egl, config, &window, nullptr);
  ASSERT_NE(surface, EGL_NO_SURFACE) << "EGL error " << eglGetError();
  ASSERT_EQ(eglMakeCurrent(egl, surface, surface, context), EGL_TRUE);

  glViewport(0, 0, kWidth, kHeight);
  glClearColor(30 / 255.0f, 60 / 255.0f, 90 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t back[4] = {};
  glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(back[0], 30);
  EXPECT_EQ(back[1], 60);
  EXPECT_EQ(back[2], 90);
  ASSERT_EQ(eglSwapBuffers(egl, surface), EGL_TRUE);
  glFinish();
  XSync(x, False);

  XImage* image = XGetImage(x, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  const unsigned long pixel = XGetPixel(image, kWidth / 2, kHeight / 2);
  const unsigned long red = (pixel & visual->red_mask) >> __builtin_ctzl(visual->red_mask);
  const unsigned long green = (pixel & visual->green_mask) >> __builtin_ctzl(visual->green_mask);
  const unsigned long blue = (pixel & visual->blue_mask) >> __builtin_ctzl(visual->blue_mask);
  EXPECT_EQ(red, 30u);
  EXPECT_EQ(green, 60u);
  EXPECT_EQ(blue, 90u);
  XDestroyImage(image);

  eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(egl, surface);
  eglDestroyContext(egl, context);
  eglTerminate(egl);
  XDestroyWindow(x, window);
  XFreeColormap(x, attributes.colormap);
  XFree(visual);
  XCloseDisplay(x);
}

// --- native windows behind window handles -------------------------------------------------------

constexpr uint32_t kGenerousMs = 10'000;

using lwos::testing::Delivered;
using lwos::testing::Deliveries;

Deliveries* gDeliveries = nullptr;

// Asks the window's own connection for a new size and then waits for a reply through XCB
// directly, as the GL drivers do on the same connection: the reply's wait reads the configure
// event into XCB's queue, past Xlib's and out of the socket.
constexpr uint32_t kResizeThroughXcb = WM_USER + 7;

void ResizeAndWaitThroughXcb(HWND window, int width, int height) {
  Display* own = GetX11Display(window);
  XResizeWindow(own, GetX11Window(window), static_cast<unsigned>(width),
                static_cast<unsigned>(height));
  XFlush(own);
  xcb_connection_t* xcb = XGetXCBConnection(own);
  free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
}

LRESULT RecordingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (gDeliveries) gDeliveries->Add({message, wParam, lParam, GetCurrentThreadId()});
  if (message == kResizeThroughXcb) {
    ResizeAndWaitThroughXcb(window, static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// A native window on a thread of its own that waits in a pumping wait until stopped.
class NativeWindowTest : public ::testing::Test {
 protected:
  static constexpr const char* kClass = "LwX11WindowTest";

  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') GTEST_SKIP() << "no DISPLAY (scripts/test starts Xvfb)";
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    gDeliveries = &deliveries_;
    WNDCLASS wc{};
    wc.lpfnWndProc = &RecordingProcedure;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClass(&wc), 0);
    ready_ = CreateEvent(true, false);
    stop_ = CreateEvent(true, false);
    thread_ = CreateThread(&WindowThread, this, &threadId_);
    ASSERT_NE(thread_, nullptr);
    ASSERT_EQ(WaitForSingleObject(ready_, kGenerousMs), WAIT_OBJECT_0);
    ASSERT_NE(window_, nullptr);
    xWindow_ = GetX11Window(window_);
    ASSERT_NE(xWindow_, 0u);
  }
  void TearDown() override {
    if (thread_) {
      SetEvent(stop_);
      EXPECT_EQ(WaitForSingleObject(thread_, kGenerousMs), WAIT_OBJECT_0);
      CloseHandle(thread_);
    }
    if (stop_) CloseHandle(stop_);
    if (ready_) CloseHandle(ready_);
    UnregisterClass(kClass, nullptr);
    gDeliveries = nullptr;
    if (x_) XCloseDisplay(x_);
  }

  static uint32_t WindowThread(void* parameter) {
    auto* self = static_cast<NativeWindowTest*>(parameter);
    self->window_ =
        CreateX11Window(0, kClass, "x11 test", WS_VISIBLE, 20, 30, 100, 80, nullptr, nullptr);
    SetEvent(self->ready_);
    for (;;) {
      const uint32_t woken =
          MsgWaitForMultipleObjects(1, &self->stop_, false, INFINITE, QS_ALLINPUT);
      if (woken != WAIT_OBJECT_0 + 1) break;
      PumpPendingMessages();
    }
    if (IsWindow(self->window_)) DestroyWindow(self->window_);
    return 0;
  }

  // Sends a synthetic input event to the window's creator, as another client could.
  void Send(XEvent event, long mask) {
    event.xany.display = x_;
    event.xany.window = xWindow_;
    ASSERT_NE(XSendEvent(x_, xWindow_, False, mask, &event), 0);
    XFlush(x_);
  }
  XEvent Key(int type, KeySym symbol, unsigned int state = 0) {
    XEvent e{};
    e.xkey.type = type;
    e.xkey.root = DefaultRootWindow(x_);
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(x_, symbol);
    e.xkey.state = state;
    return e;
  }
  XEvent Button(int type, unsigned int button, int x, int y, unsigned int state) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.root = DefaultRootWindow(x_);
    e.xbutton.same_screen = True;
    e.xbutton.button = button;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = x + 20;
    e.xbutton.y_root = y + 30;
    e.xbutton.state = state;
    return e;
  }
  // The next delivery of message; fails the test after the generous time-out.
  Delivered Next(uint32_t message) {
    Delivered d{};
    EXPECT_TRUE(deliveries_.WaitFor(message, &d, &seen_))
        << "message 0x" << std::hex << message << " never reached the window procedure";
    EXPECT_EQ(d.thread, threadId_) << "the procedure ran on another thread";
    return d;
  }

  Display* x_ = nullptr;
  Deliveries deliveries_;
  size_t seen_ = 0;
  HANDLE ready_ = nullptr;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
  uint32_t threadId_ = 0;
  HWND window_ = nullptr;
  unsigned long xWindow_ = 0;
};

TEST_F(NativeWindowTest, XEventsReachTheProcedureAsWindowsMessagesWhileTheThreadWaits) {
  Next(WM_PAINT);  // the window was mapped and exposed

  const auto gCode = XKeysymToKeycode(x_, XK_g);
  Send(Key(KeyPress, XK_g), KeyPressMask);
  Delivered down = Next(WM_KEYDOWN);
  EXPECT_EQ(down.wParam, 71u);  // 'G'
  EXPECT_EQ(static_cast<uint32_t>(down.lParam), 1u | ((gCode - 8u) & 0xFF) << 16);
  EXPECT_EQ(Next(WM_CHAR).wParam, static_cast<WPARAM>('g'));
  Send(Key(KeyPress, XK_g), KeyPressMask);  // held: a repeat
  EXPECT_NE(static_cast<uint32_t>(Next(WM_KEYDOWN).lParam) & KF_REPEAT_BIT, 0u);
  Send(Key(KeyRelease, XK_g), KeyReleaseMask);
  Delivered up = Next(WM_KEYUP);
  EXPECT_EQ(up.wParam, 71u);
  EXPECT_EQ(static_cast<uint32_t>(up.lParam) & (KF_REPEAT_BIT | KF_UP_BIT),
            KF_REPEAT_BIT | KF_UP_BIT);

  struct KeyCase {
    KeySym symbol;
    unsigned int state;
    uint32_t message;
    uint32_t virtualKey;
  };
  for (const KeyCase& k :
       {KeyCase{XK_Escape, 0, WM_KEYDOWN, VK_ESCAPE}, KeyCase{XK_F2, 0, WM_KEYDOWN, 113},
        KeyCase{XK_Left, 0, WM_KEYDOWN, VK_LEFT}, KeyCase{XK_Return, 0, WM_KEYDOWN, VK_RETURN},
        KeyCase{XK_F10, 0, WM_SYSKEYDOWN, VK_F10}, KeyCase{XK_x, Mod1Mask, WM_SYSKEYDOWN, 'X'}}) {
    Send(Key(KeyPress, k.symbol, k.state), KeyPressMask);
    EXPECT_EQ(Next(k.message).wParam, k.virtualKey) << "key symbol " << k.symbol;
    Send(Key(KeyRelease, k.symbol, k.state), KeyReleaseMask);
  }

  Send(Button(ButtonPress, Button1, 10, 20, ShiftMask), ButtonPressMask);
  Delivered press = Next(WM_LBUTTONDOWN);
  EXPECT_EQ(press.wParam, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(press.lParam, MakeLParam(10, 20));
  Send(Button(ButtonRelease, Button1, 11, 21, Button1Mask), ButtonReleaseMask);
  Delivered release = Next(WM_LBUTTONUP);
  EXPECT_EQ(release.wParam, 0u);
  EXPECT_EQ(release.lParam, MakeLParam(11, 21));
  Send(Button(ButtonPress, Button3, 3, 4, ControlMask), ButtonPressMask);
  EXPECT_EQ(Next(WM_RBUTTONDOWN).wParam, MK_RBUTTON | MK_CONTROL);
  Send(Button(ButtonPress, Button5, 3, 4, 0), ButtonPressMask);
  Delivered wheel = Next(WM_MOUSEWHEEL);
  EXPECT_EQ(static_cast<int16_t>(wheel.wParam >> 16), -WHEEL_DELTA);
  EXPECT_EQ(wheel.lParam, MakeLParam(23, 34));  // screen coordinates

  XEvent motion{};
  motion.xmotion.type = MotionNotify;
  motion.xmotion.root = DefaultRootWindow(x_);
  motion.xmotion.same_screen = True;
  motion.xmotion.x = 5;
  motion.xmotion.y = -2;  // outside while a button is held: Windows sign-extends the word
  motion.xmotion.state = Button2Mask;
  Send(motion, PointerMotionMask);
  Delivered moved = Next(WM_MOUSEMOVE);
  EXPECT_EQ(moved.wParam, MK_MBUTTON);
  EXPECT_EQ(static_cast<int16_t>(moved.lParam >> 16), -2);

  // A real configure event from the server.
  XMoveResizeWindow(x_, xWindow_, 40, 50, 120, 90);
  XFlush(x_);
  EXPECT_EQ(Next(WM_SIZE).lParam, MakeLParam(120, 90));
  EXPECT_EQ(Next(WM_MOVE).lParam, MakeLParam(40, 50));

  // The window manager's close request closes the window through DefWindowProc.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  Send(close, NoEventMask);
  Next(WM_CLOSE);
  Next(WM_DESTROY);
}

// An event that another user of the thread's connection has read already (the GL drivers wait
// for their replies through XCB) still wakes the thread's wait: it is in no queue the socket's
// readiness tells of.
TEST_F(NativeWindowTest, AnEventReadWhileWaitingForAnotherReplyStillReachesTheWindow) {
  Next(WM_PAINT);
  ASSERT_TRUE(PostMessage(window_, kResizeThroughXcb, 130, 70));
  Next(kResizeThroughXcb);
  EXPECT_EQ(Next(WM_SIZE).lParam, MakeLParam(130, 70));
}

TEST(NativeWindowErrors, HiddenAndStaleHandlesHaveNoXWindow) {
  EXPECT_EQ(GetX11Window(nullptr), 0u);
  EXPECT_EQ(GetX11Display(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345))), nullptr);
  EXPECT_EQ(VirtualKeyOfKeySym(XK_Escape), 27u);
  EXPECT_EQ(VirtualKeyOfKeySym(XK_g), 71u);
  EXPECT_EQ(VirtualKeyOfKeySym(XK_F2), 113u);
  EXPECT_EQ(VirtualKeyOfKeySym(XK_VoidSymbol), 0u);
}

}  // namespace
}  // namespace lwos::gfx
