#pragma once
// A warp grid's rows or columns rebuilt through its warp mesh: the rebuild that the grid's
// control data registers for its edit mode 3. Apart from warp_mesh.h, so that the start-up code
// that registers it needs none of the mesh's records.
#include <cstdint>

namespace lw {

struct SLWWarpGrid;

// Rebuilds a regular grid with delta columns (bColumns) or rows added through its warp mesh (for
// a 1280 x 1024 output); the grid keeps its display ratio. 1; 0 when the mesh cannot be built
// (the grid unchanged); otherwise WarpMeshToGrid's result.
int ResampleGridThroughMesh(SLWWarpGrid* grid, int32_t bColumns, int32_t delta);

}  // namespace lw
