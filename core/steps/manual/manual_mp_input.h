#pragma once
// The input rules of the manual multi-projector adjustment: a mouse or key event of a display's
// window, as its output publishes it ("%s_UCI", channel 124), applied to the display's warp grid
// and the screen handles over its points. The left button picks and drags points (with Ctrl all
// of them), the mouse hovers the selection, Tab walks it, the arrow keys nudge the selected point,
// I and M switch the grid's interpolation and extrapolation and F5 to F8 change its density.
#include <cstdint>

#include "core/imaging/geometry/screen_handles.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/runtime/display/display_window.h"

namespace LWRunTimeEnvironement {

// What an input event did to the grid and its handles.
enum ManualMPInputResult : int {
  kInputFailed = -1,   // a density change could not be made (the grid may be cleared)
  kInputNothing = 0,   // nothing changed
  kInputRedraw = 1,    // the handles' selection changed: the overlay is drawn again
  kInputModified = 2,  // grid points moved or the grid changed: the display's warp follows
};

// A cursor position packed as the events carry it: x in the low, y in the high 16 bits.
int32_t PackCursor(int32_t x, int32_t y);
void UnpackCursor(int32_t packed, int32_t* x, int32_t* y);

// The rules themselves are CLWPA_ManualMPAdjust::ApplyInputEvent.

}  // namespace LWRunTimeEnvironement
