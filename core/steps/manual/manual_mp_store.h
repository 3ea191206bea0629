#pragma once
// What the manual multi-projector adjustment writes into a display's calibration record when the
// user confirms: in rectangle mode the content rectangle its 2 x 2 grid spans (and the display's
// warp grid), otherwise the adjusted grid as the record's grid image; and the compound's blend
// maps and coverage preview that go with it.
#include <cstdint>
#include <vector>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_set_lookups.h"

namespace LWRunTimeEnvironement {

// The content rectangle between the grid's top-left (edge flags 6) and bottom-right (24) points:
// left x + 0.5, top 0.5 - y, right and bottom alike, bAvailable 1. The whole content (0, 0, 1, 1)
// with bAvailable 0 when the grid has fewer than 4 points or lacks one of the two corners.
void ContentRectangleFromGrid(const lw::SLWWarpGrid& grid, lw::SLWPartCntInfo* part);

// The grid as a grid image: columns x rows pixels of one grid point each (format 34), tContent
// 16 for interpolation 1, 17 for 2, else 18, stamped. 0 when the grid is not regular or its
// point count is not rows x columns; -1 when the image cannot be made.
int WarpGridToGridImage(const lw::SLWWarpGrid& grid, uint64_t stamp, lw::SLWImage* image);

// Writes an adjusted display into its record and stamps it. Rectangle mode: the content
// rectangle of `content` and a copy of `warp` (the display's own grid); otherwise `content`'s
// header replaces the record's grid header and its points become the record's grid image
// (`warp` unused). 1 written; 0 bad arguments or a grid that cannot be an image; -1 a copy or
// allocation failed (the record may then be partly written, as the caller's copy is dropped).
int StoreAdjustedDisplay(lw::SLWCalibData* record, const lw::SLWWarpGrid& content,
                         const lw::SLWWarpGrid* warp, bool rectangleMode, uint64_t stamp);

// Whether the compound being adjusted is still the one the step knows, after the compounds
// changed: 0 when the display compound compoundID still carries stamp (the one read when the
// step began, or the one its last write-back gave it), 8 when another writer stamped it since,
// 7 when it is gone.
int CheckAdjustedCompoundStamp(const lw::SLWCalibCompoundArray& compounds, int32_t compoundID,
                               uint64_t stamp);

// The compound's coverage preview from the displays' coverage renders (float RGB, coverage in the
// third channel): the size of the first usable render, float RGB, the background 32/255,
// 128/255, 164/255 in channel order, and every pixel a display covers (third value above 0.5)
// 0.9 in all three channels. Renders of another size or format, and null ones, are skipped.
// 1 painted; 0 when no render is usable (preview untouched); -1 when it cannot be made.
int PaintCoveragePreview(lw::SLWImage* preview, const std::vector<const lw::SLWImage*>& coverages);

// After a grid changed the computed blending no longer fits: every display node's blend map
// (float RGB, two planes) gets weight 1.0 in plane 0 and attenuation 0 in plane 1, so that each
// display shows its whole content until the blending is computed again. Nodes without such a map
// are left alone. The count of maps reset.
int ResetBlendMaps(lw::SLWCalibData* compound);

}  // namespace LWRunTimeEnvironement
