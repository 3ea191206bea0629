// Proves the window path under the display that scripts/test provides (Xvfb): an X11 window
// created from an EGL config's native visual, an OpenGL 3.3 core window surface on it, and the
// swapped frame arriving in the window's pixels.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

}  // namespace
}  // namespace lwos::gfx
