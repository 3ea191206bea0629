#pragma once
// Warp grid records and the virtual rig's ground truth: the ideal warp of a projector as a warp
// grid (regular in the projector's image, each point with the content coordinate it must show),
// and a warp grid turned into the content -> projector mapping the rig measures.
#include <cstddef>
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "platform/rig/rig_truth.h"

namespace lw {

// rows x cols points spread evenly over the projector's image (the positions InitRegular
// gives), each with the content coordinate of the screen point that pixel lights. 1, or 0 when
// the grid cannot be allocated or a pixel's light misses the screen.
int IdealWarpGrid(const lwos::rig::VirtualRig& rig, size_t projector, uint32_t rows, uint32_t cols,
                  SLWWarpGrid* grid);

// The content -> projector pixel mapping of a regular grid (topology 2), inverted cell by cell
// (bilinear between the points) at columns x rows content nodes; nodes that no cell holds are
// not shown. An empty mapping for another topology.
lwos::rig::ContentWarp ContentWarpFromGrid(const SLWWarpGrid& grid, int32_t projectorWidth,
                                           int32_t projectorHeight, int32_t columns, int32_t rows);

}  // namespace lw
