#pragma once
// The 80-byte tail of a warp-grid header (the polar model of the intrinsic camera model: sixteen
// floats, the radius, the observer point) and the four-corner grid a rectangle gives.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"

namespace lw {

inline constexpr uint32_t kWarpGridTailBytes = 80;

// Copies the tail block of source's header into destination's; nothing for a null grid.
void CopyGridTail(const SLWWarpGrid* source, SLWWarpGrid* destination);

// Clears the destination's tail block and sets its radius 1.0, then copies the source's tail
// (when a source is given). 0 without a destination, else 1.
int InitGridTail(SLWWarpGrid* destination, const SLWWarpGrid* source);

// Fills four grid entries with the corners of the rectangle (x, y, w, h) in view coordinates:
// top left, top right, bottom left, bottom right, with the edge flags 6, 10, 20 and 24, positions
// (x - 0.5, 0.5 - y) .. (x + w - 0.5, 0.5 - (y + h)) and texture coordinates (0, 0), (1, 0),
// (0, 1), (1, 1); the other words as in every generated entry (depth 0, texture weight 1, unit
// tangents, reserved 0). Nothing for null points.
void BuildCornerGrid(SLWGridEntry* points, float x, float y, float w, float h);

}  // namespace lw
