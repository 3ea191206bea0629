/*
 * Empties an overlap order for reuse and mirrors relation codes for the opposite matrix cell.
 */
#include "core/imaging/analysis/overlap_order.h"

namespace lw {

void SLWOverlapOrder::Reset(SLWOverlapOrder* order) {
  if (order == nullptr) return;
  order->entries.Reserve(0, false);
  SLWImage::Reset(&order->relations);
  SLWImage::Reset(&order->counts);
  order->maxOverlap = 0;
}

// Mirroring twice restores codes 0 to 6; anything above 6 collapses to unknown.
uint8_t MirrorOverlapCode(uint8_t code) {
  switch (code) {
    case kOverlapNone:
    case kOverlapUndirected:
      return code;
    case kOverlapRight:
      return kOverlapLeft;
    case kOverlapLeft:
      return kOverlapRight;
    case kOverlapBelow:
      return kOverlapAbove;
    case kOverlapAbove:
      return kOverlapBelow;
    default:
      return kOverlapUnknown;
  }
}

}  // namespace lw
