#pragma once
// The usable area of a display described by a four-corner warp grid, as an axis-aligned
// rectangle: the largest one bounded by the innermost corner of each side, optionally shrunk
// about its centre to an aspect ratio. y grows downward in these quadrilaterals.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"

namespace lw {

// left, top, width, height (truncated). 1; 0 refused: the rectangle zeroed when the fitted
// corners are out of order, untouched on the earlier refusals. aspect below 1e-7: no aspect.
int FitInscribedRect(const SLWWarpGrid* grid, int32_t* rect, double aspect);

// The rectangle (or, without fit, the four corners as they are) as a regular 2 x 2 grid with
// the given interpolation. 1; 0 refused (out unchanged, except that a failed growth leaves it
// empty).
int FitInscribedRectWarpGrid(const SLWWarpGrid* grid, SLWWarpGrid* out, int32_t interpolate,
                             int fit, double aspect);

}  // namespace lw
