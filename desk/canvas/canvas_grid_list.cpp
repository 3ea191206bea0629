// Walking the core's grid list.
#include "desk/canvas/canvas_grid_list.h"

#include <cstring>

#include "desk/shell/ctrl_data.h"

namespace lumadesk {

bool FindGridListRecord(int32_t i, const lw::SLWUMA_GUICtrlData* list, WarpEditInit** header,
                        CanvasNode** nodes) {
  // Plain refusals come first, because the code below reads the init block and the work buffer
  // through these pointers.
  if (list == nullptr || i < 0 || !IsValidBlock(*list) || list->initBuffer == nullptr ||
      list->initSize < sizeof(CanvasGridListInit) || list->workBuffer == nullptr) {
    return false;
  }
  CanvasGridListInit init;
  std::memcpy(&init, list->initBuffer, sizeof init);
  // Index 0 is the canvas, so with 3 displays the valid indexes are 0 to 3. A negative qDisplays
  // fails here too, since i is at least 0.
  if (init.bValid == 0 || init.qDisplays == 0 || i > init.qDisplays) return false;
  // The core's bytes: every record must lie inside the work buffer.
  uint64_t at = 0;
  for (int32_t k = 0; k <= init.qDisplays; ++k) {
    if (at + sizeof(WarpEditInit) > list->workSize) return false;
    auto* h = reinterpret_cast<WarpEditInit*>(list->workBuffer + at);
    // Widened before multiplying, so a huge recordCount cannot wrap to a small size and pass the
    // bounds check.
    const uint64_t nodeBytes = uint64_t{h->recordCount} * sizeof(CanvasNode);
    if (at + sizeof(WarpEditInit) + nodeBytes > list->workSize) return false;
    if (k == i) {
      if (header != nullptr) *header = h;
      if (nodes != nullptr)
        *nodes = reinterpret_cast<CanvasNode*>(list->workBuffer + at + sizeof(WarpEditInit));
      return true;
    }
    // Records differ in length, so record i can be found only by stepping over those before it.
    at += sizeof(WarpEditInit) + nodeBytes;
  }
  return false;
}

void FillGridCommandInit(CanvasGridCommandInit* init, int32_t i) {
  *init = CanvasGridCommandInit{};
  // Grid 0 gives display -1 with tOp 2; grid 3 gives display 2 with tOp 1.
  init->iDisplay = i - 1;
  init->qRecords = 1;
  init->tOp = i <= 0 ? 2 : 1;
}

}  // namespace lumadesk
