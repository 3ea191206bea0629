#pragma once
// The grid list of the virtual canvas as the core hands it over (control type 25: a 20-byte init,
// then one record per grid, a header and its nodes) and the grid command the desk sends back
// (type 26: a 20-byte init, then records of the same form).
#include <cstdint>

#include "core/runtime/base/gui_ctrl_data.h"
#include "desk/canvas/canvas_grid.h"

namespace lumadesk {

// The grid list the core fills (control type 25) and the grid command the desk sends (type 26).
inline constexpr int32_t kGUICtrlTypeGridList = 25;
inline constexpr int32_t kGUICtrlTypeGridCommand = 26;
struct CanvasGridListInit {
  int32_t bValid;
  int32_t reserved[3];
  int32_t qDisplays;
};
static_assert(sizeof(CanvasGridListInit) == 20);
struct CanvasGridCommandInit {
  int32_t tOp;  // 1 one display grid, 2 the virtual-canvas grid, 3 all grids
  int32_t iDisplay;
  int32_t qRecords;
  int32_t reserved[2];
};
static_assert(sizeof(CanvasGridCommandInit) == 20);

// Record i of a grid list (0 the virtual canvas, 1..n the displays): its header and its first
// node record. False for a block that is not a valid list with grids, an index beyond the list,
// or a record whose header or nodes would lie past the end of the work buffer.
bool FindGridListRecord(int32_t i, const lw::SLWUMA_GUICtrlData* list, WarpEditInit** header,
                        CanvasNode** nodes);
// The command init for grid i: one record, the virtual canvas (0 or less) or display i - 1.
void FillGridCommandInit(CanvasGridCommandInit* init, int32_t i);

}  // namespace lumadesk
