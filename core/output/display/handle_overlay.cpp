/*
 * Marks the grid's points with their handles' selection, then fills in place the overlay record
 * that the link hands out by pointer, so the caller's grid is changed even when no record comes
 * back.
 */
#include "core/output/display/handle_overlay.h"

#include "core/agents/subscription_link.h"
#include "core/imaging/records/dx_content.h"
#include "core/output/display/display_data_sets.h"

namespace LWRunTimeEnvironement {

int WriteHandleOverlay(CLWInterOb* link, lw::SLWWarpGrid* grid, const lw::SLWHandleSet& handles,
                       int32_t source) {
  // The shorter list ends the loop: with 5 points and 3 handles, points 3 and 4 keep the bit they
  // had.
  for (int32_t i = 0; i < grid->points.count && i < handles.handles.count; ++i) {
    if (handles.handles.data[i].selected != 0) {
      grid->points.data[i].fUse |= 0x01;
    } else {
      grid->points.data[i].fUse &= ~0x01;
    }
  }
  SLWDxContent* layer = nullptr;
  if (link->Read(kChannelCalibStateBEdit, &layer) != 1 || layer == nullptr) return 1;
  layer->fChanged = kContentImageChanged;
  layer->tSource = source;
  if (lw::SLWWarpGrid::Assign(&layer->grid, grid) != 1) return 0;
  layer->secondRect[0] = 0.0f;
  return 1;
}

}  // namespace LWRunTimeEnvironement
