#pragma once
// Questions and small edits over the points of a warp grid: whether a grid carries a usable set
// of points, the bounds of its valid points in normalised view coordinates, its aspect as the
// lengths of its rows and columns tell it, and moving or unmarking all points at once.
//
// Positions are those of warp_grid.h: (u - 0.5, 0.5 - v) for a normalised point (u, v).
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"

namespace lw {

// Use flag of a point that takes no part in the bounds (hidden or rejected).
inline constexpr int32_t kPointOutOfBounds = 0x40;

// A rectangle in normalised view coordinates (u to the right, v downward).
struct SLWBoundsRect {
  float left;
  float top;
  float right;
  float bottom;
};

// Bounds of the points whose use flags lack kPointOutOfBounds: {min x + 0.5, 0.5 - max y,
// max x + 0.5, 0.5 - min y} and 1. With no such point (or a count below 1, or no points) the
// whole view {0, 0, 1, 1} and 0. A null out gives 0.
int GetPointListBounds(int32_t count, const SLWGridEntry* points, SLWBoundsRect* out);

// 1 when the grid has more than 3 points (the fewest any topology can warp with).
int WarpGridHasPoints(const SLWWarpGrid* grid);

// Sets every point's use flags to 0. 1; 0 when there are no points.
int ClearPointFlags(SLWWarpGrid* grid);

// Adds dx to every point's x; y becomes dy - y with mirror, y + dy without. 1; 0 when there are
// no points.
int ShiftPoints(SLWWarpGrid* grid, float dx, float dy, int mirror);

// GetPointListBounds over the grid's points; an empty grid gives {0, 0, 1, 1} and 0.
int WarpGridBounds(const SLWWarpGrid* grid, SLWBoundsRect* out);

// For a regular grid (topology 2, more than 3 points, rows x columns of them) and a ratio above
// 1e-7: out = ratio x mean row length / mean column length and 1. A row's length is the distance
// between its first and its last point, a column's the distance between a point of the first row
// and the point of the last row below it. out is 0 and the result 0 when the grid does not
// qualify or either mean is not above 1e-7.
int WarpGridAspect(const SLWWarpGrid* grid, float ratio, float* out);

}  // namespace lw
