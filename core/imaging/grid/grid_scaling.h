#pragma once
// Two edits of a warp grid made outside its own operations: the projector-space positions of a
// grid received from another core rescaled, and the texture coordinates of a regular grid
// spread evenly over a content rectangle.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"

namespace lw {

// A content rectangle with its valid flag.
struct SLWContentRect {
  int32_t bValid;
  float left, top, right, bottom;
};

// Every position's X divided by sx and Y by sy. 1; 0 for a grid without points or a factor
// below 1e-7 in magnitude.
int ScaleGridPositions(SLWWarpGrid* grid, float sx, float sy);

// The texture coordinates of a regular grid (corners top-left first and bottom-right last) on
// an even lattice over the rectangle; positions, flags and tangents stay. 1; 0 not applicable
// (the grid unchanged); -1 out of memory.
int SetGridTextureLattice(SLWWarpGrid* grid, const SLWContentRect* rect);

}  // namespace lw
