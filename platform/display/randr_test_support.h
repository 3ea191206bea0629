#pragma once
// RandR set-ups the display tests make on an X server of their own: monitors laid over the
// screen and an EDID planted on an output, and what the screen shows. Include after GoogleTest
// (Xlib's macros).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <sched.h>

#include <cstdint>
#include <vector>

#include "platform/os/clock.h"

namespace lwos::display::test {

// A 520 x 320 mm monitor at (x, 0); with an output it owns that output, else it is a piece of
// whatever CRTC lies under it. Width 0 gives a monitor of size 0.
inline void SetTestMonitor(Display* x, Window root, const char* name, int left, RROutput output,
                           bool primary, int width = 1920, int height = 1200) {
  XRRMonitorInfo* monitor = XRRAllocateMonitor(x, output != 0 ? 1 : 0);
  monitor->name = XInternAtom(x, name, False);
  monitor->primary = primary;
  monitor->x = left;
  monitor->y = 0;
  monitor->width = width;
  monitor->height = width == 0 ? 0 : height;
  monitor->mwidth = 520;
  monitor->mheight = 320;
  if (output != 0) monitor->outputs[0] = output;
  XRRSetMonitor(x, root, monitor);
  XRRFreeMonitors(monitor);
}

// The screen's first output; 0 when it has none.
inline RROutput FirstTestOutput(Display* x) {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
  if (resources == nullptr) return 0;
  const RROutput output = resources->noutput >= 1 ? resources->outputs[0] : 0;
  XRRFreeScreenResources(resources);
  return output;
}

// Two monitors of width x height side by side, "Left" (primary, owning the first output) and
// "Right". False when the screen has no output.
inline bool SetTwoTestMonitors(Display* x, int width, int height) {
  const RROutput output = FirstTestOutput(x);
  if (output == 0) return false;
  const Window root = DefaultRootWindow(x);
  SetTestMonitor(x, root, "Left", 0, output, true, width, height);
  SetTestMonitor(x, root, "Right", width, 0, false, width, height);
  XSync(x, False);
  return true;
}

// What the screen shows at (x, y) (0xRRGGBB) once it shows expected, or after timeoutMs: what
// another connection (a GL swap) drew reaches the server unsynchronised with this one.
inline uint32_t ScreenPixelOnce(Display* d, int x, int y, uint32_t expected, uint32_t timeoutMs) {
  const uint64_t deadline = lwos::GetTickCount64() + timeoutMs;
  uint32_t pixel = 0xFFFFFFFFu;
  do {
    XSync(d, False);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image != nullptr) {
      pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
      XDestroyImage(image);
    }
    if (pixel != expected) sched_yield();
  } while (pixel != expected && lwos::GetTickCount64() < deadline);
  return pixel;
}

inline void PlantTestEdid(Display* x, RROutput output, const std::vector<uint8_t>& edid) {
  XRRChangeOutputProperty(x, output, XInternAtom(x, "EDID", False), XA_INTEGER, 8, PropModeReplace,
                          edid.data(), static_cast<int>(edid.size()));
  XSync(x, False);
}

}  // namespace lwos::display::test
