#pragma once
// Triangle mesh of a point map, as the calibration export writes a display's mapping: every
// valid point a vertex, neighbouring valid points joined into triangles, and fully valid blocks
// of cells optionally merged into one rectangle of two triangles.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/runtime/base/array.h"

namespace lw {

// Neighbour flags of a mesh vertex (fPos): the right, lower and lower-right points are valid.
inline constexpr int32_t kMeshRightValid = 8;
inline constexpr int32_t kMeshBelowValid = 16;
inline constexpr int32_t kMeshBelowRightValid = 32;

// Fills vertices (one per valid point in row order: fUse the number of valid forward
// neighbours, fPos their flags, Position the column and row, Texture the point's x, y and
// validity) and indices (three per triangle). mergeLimit L > 0 replaces runs of fully valid
// cells by rectangles of up to L + 1 vertices a side; rectangles of neighbouring rows are not
// checked against each other, so their triangles may overlap where they meet.
// 1 done (also with empty lists for a map one point wide or high); 0 refused (no plane 0, not
// float, fewer than 3 channels); -1 memory short. Both lists are emptied first.
int TriangulatePointMap(SLWGridEntryArray* vertices, SLWArray<int32_t>* indices,
                        const SLWImage* pointMap, uint32_t mergeLimit);

}  // namespace lw
