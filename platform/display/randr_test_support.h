#pragma once
// RandR set-ups the display tests make on an X server of their own: monitors laid over the
// screen and an EDID planted on an output. Include after GoogleTest (Xlib's macros).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <vector>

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

inline void PlantTestEdid(Display* x, RROutput output, const std::vector<uint8_t>& edid) {
  XRRChangeOutputProperty(x, output, XInternAtom(x, "EDID", False), XA_INTEGER, 8,
                          PropModeReplace, edid.data(), static_cast<int>(edid.size()));
  XSync(x, False);
}

}  // namespace lwos::display::test
