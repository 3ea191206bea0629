#pragma once
// A warp grid inside a record element of a calibration set: the 45 header values as attributes,
// the point entries (52 bytes each, as they lie in memory) as one data block, so that grids of
// many thousands of points cost one `data` element. The payload stores the display's grid under
// `VCDef`, the content-space conversion its grid under `TransVC`.
#include "core/imaging/grid/warp_grid.h"
#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// The largest point count a stored grid may name is one below this.
inline constexpr uint32_t kMaxStoredGridPoints = 10000000;

// The 45 header attributes, qPoints and a `data` child naming the points (also for a grid
// without points: binSize 0). The points must stay alive and unchanged until the set writer has
// copied them. Returns 1.
int WriteWarpGridRecord(const SLWWarpGrid* grid, lwos::xml::Node element);
// Reads the header into the grid (absent attributes keep their field; the camera model is
// reset first and read only when bUseIC is present), then the points from their block.
// 1 when the points were read; 0 when qPoints is absent, 0 or too large (points untouched), or
// the block is missing or cannot hold that many points (no points). A valid qPoints without a
// `data` child raises E_POINTER.
int ReadWarpGridRecord(SLWWarpGrid* grid, const lwos::xml::Node& element, BinSectionMap* blocks);

}  // namespace lw
