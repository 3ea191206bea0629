#pragma once
// The monitor a window lies on: the attached display that overlaps the window's rectangle most,
// else (as asked) the nearest one, the primary one or none. A monitor is named by its display
// number (n of \\.\DISPLAYn), 0 for none.
#include <cstdint>

#include "platform/display/randr_displays.h"
#include "platform/os/types.h"

namespace lwos::display {

inline constexpr uint32_t MONITOR_DEFAULTTONULL = 0;
inline constexpr uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr uint32_t MONITOR_DEFAULTTONEAREST = 2;

// The display of the snapshot for rect under flags; 0 when none qualifies.
uint32_t MonitorFromRect(const DisplaySnapshot& snapshot, const RECT& rect, uint32_t flags);
// The same for a window's rectangle, against the displays as they are now (the virtual rig's
// while it is active, else the X server's). 0 for no window or no displays.
uint32_t MonitorFromWindow(HWND window, uint32_t flags);

}  // namespace lwos::display
