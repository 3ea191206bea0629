#pragma once
// A window of one colour on the test's X server, shown (and drawn by the server) before the
// call returns, for the tests that read the desktop back. Include after GoogleTest.
#include <X11/Xlib.h>

namespace lw::input_testing {

inline Window ShowColourWindow(Display* x, int left, int top, int width, int height,
                               unsigned long pixel) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = pixel;
  attributes.override_redirect = True;
  const Window window =
      XCreateWindow(x, DefaultRootWindow(x), left, top, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWBackPixel | CWOverrideRedirect, &attributes);
  XSelectInput(x, window, ExposureMask);
  XMapRaised(x, window);
  XEvent event;
  XWindowEvent(x, window, ExposureMask, &event);
  XSync(x, False);
  return window;
}

}  // namespace lw::input_testing
