/*
 * Compares two snapshots of the board's image slots and calls draw for the output layers that
 * differ. One pass over the current slots finds new and changed pictures, a second over the
 * previous slots finds those that left. Nothing is kept between calls, so the caller must hold on
 * to the earlier snapshot.
 */
#include "core/output/display/board_layers.h"

namespace LWRunTimeEnvironement {
namespace {

const SLWContentImageSlot* FindSlot(const ContentImageSlotArray& slots, int32_t id) {
  for (int32_t i = 0; i < slots.count; ++i) {
    if (slots.data[i].parameter == id) return &slots.data[i];
  }
  return nullptr;
}

int32_t LayerOf(const lw::SLWArray<int32_t>& layerIds, int32_t id) {
  for (int32_t j = 0; j < layerIds.count; ++j) {
    if (layerIds.data[j] == id) return j;
  }
  return -1;
}

}  // namespace

int FollowBoardLayers(const ContentImageSlotArray& current, const ContentImageSlotArray& previous,
                      const lw::SLWArray<int32_t>& layerIds,
                      const std::function<int(int32_t layer, const lw::SLWImage* image)>& draw,
                      bool* changed) {
  *changed = false;
  for (int32_t i = 0; i < current.count; ++i) {
    const SLWContentImageSlot& slot = current.data[i];
    const int32_t layer = LayerOf(layerIds, slot.parameter);
    if (layer < 0) continue;
    const SLWContentImageSlot* before = FindSlot(previous, slot.parameter);
    // Any difference counts, not only a larger tick, so a counter that wrapped round still leads
    // to a draw.
    if (before != nullptr && before->tick == slot.tick) continue;
    *changed = true;
    // changed is already true here, even if this draw fails.
    if (draw(layer, slot.pImage) != 1) return -1;
  }
  for (int32_t i = 0; i < previous.count; ++i) {
    const SLWContentImageSlot& slot = previous.data[i];
    const int32_t layer = LayerOf(layerIds, slot.parameter);
    if (layer < 0 || FindSlot(current, slot.parameter) != nullptr) continue;
    *changed = true;
    if (draw(layer, nullptr) != 1) return -1;
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
