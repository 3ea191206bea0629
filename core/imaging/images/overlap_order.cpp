/*
 * Empties an overlap record for reuse and finds a display's statistics in it.
 */
#include "core/imaging/images/overlap_order.h"

namespace lw {

void SLWOverlapOrder::Reset(SLWOverlapOrder* order) {
  if (order == nullptr) return;
  order->entries.Reserve(0, false);
  SLWImage::Reset(&order->relations);
  SLWImage::Reset(&order->counts);
  order->maxOverlap = 0;
}

const SLWOverlapStats* SLWOverlapOrder::FindEntry(const SLWOverlapOrder* order, int32_t index) {
  if (order == nullptr || order->entries.data == nullptr) return nullptr;
  for (int32_t i = 0; i < order->entries.count; ++i) {
    // Compares the stored index, not the position: displays without coverage have no entry, so the
    // two can differ.
    if (order->entries.data[i].index == index) return &order->entries.data[i];
  }
  return nullptr;
}

}  // namespace lw
