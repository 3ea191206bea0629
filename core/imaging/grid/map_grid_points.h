#pragma once
// Warp-grid points taken from a point map (point_maps.h).
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"

namespace lw {

// Turns a point map into a list of at most 50 x 50 warp-grid points over the valid region
// (margin pixels kept off the map's borders): position (column / width, line / height, 0),
// texture (map x, map y, 0). 1 with at least 4 points written, else 0 and an empty array.
int SampleMapToVCPoints(SLWImage* image, SLWGridEntryArray* points, int margin);

}  // namespace lw
