#pragma once
// The overlay of hand-moved points that an agent hands a display output while the user moves
// them with handles: the points' grid, each point marked with its handle's selection, written
// into the output's overlay request in place.
#include <cstdint>

#include "core/imaging/geometry/screen_handles.h"
#include "core/imaging/grid/warp_grid.h"

namespace LWRunTimeEnvironement {

class CLWInterOb;

// Sets bit 0 of each point's fUse where its handle is selected (clears it elsewhere), then fills
// the overlay request the output hands out through link (which holds write access; channel 109):
// changed, the source (kOverlaySourceGrid for a grid, kOverlaySourcePoints for point markers),
// the grid, the overlay's mode flag 0. The caller's unlock with notification shows it. 1, also
// when the output has no request record; 0 when the grid cannot be copied.
int WriteHandleOverlay(CLWInterOb* link, lw::SLWWarpGrid* grid, const lw::SLWHandleSet& handles,
                       int32_t source);

}  // namespace LWRunTimeEnvironement
