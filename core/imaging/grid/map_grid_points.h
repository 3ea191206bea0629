#pragma once
// Warp-grid points taken from a point map (point_maps.h).
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"

namespace lw {

// Turns a point map into a list of at most 50 x 50 warp-grid points over the valid region
// (margin pixels kept off the map's borders): position (column / width, line / height, 0),
// texture (map x, map y, 0). 1 with at least 4 points written, else 0 and an empty array.
int SampleMapToVCPoints(SLWImage* image, SLWGridEntryArray* points, int margin);

// The valid points of a point map on every step-th line and column from (0, 0), as warp-grid
// points with the same position (column / width, line / height, 0) and texture (map x, map y, 0)
// as above. 1 with at least 4 points; 0 and an empty array otherwise (a step below 1 and an
// array that cannot grow included).
int SampleMapPoints(SLWImage* image, SLWGridEntryArray* points, int step);

}  // namespace lw
