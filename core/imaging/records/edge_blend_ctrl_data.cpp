/*
 * Converts the edge blend parameters to and from a GUI control block. The control works on values
 * from 0 to 1, so one direction scales the record's ranges down and the other scales them back and
 * clamps them.
 */
#include "core/imaging/records/edge_blend_ctrl_data.h"

#include <algorithm>

#include "core/runtime/records/gui_converters.h"

namespace lw {

int EdgeBlendToCtrlData(SLWUMA_GUICtrlData* block, const SLWEdgeBlendParam* record) {
  const int check = CheckConverterBlock(block, 17);
  if (check != 1) return check;
  if (record == nullptr) return 0;
  if (block->initSize < sizeof(SLWUMA_EdgeBlendInit)) return -1;
  // An unavailable blend is a success: the control loses its work buffer and gets a zeroed init
  // block.
  if (record->bAvailable == 0) {
    DestroyGUICtrlWorkBuffer(block);
    WriteCtrlInit(block, SLWUMA_EdgeBlendInit{});
    return 1;
  }
  WriteCtrlInit(block, SLWUMA_EdgeBlendInit{{100, 0, 25, 50, 120, -120, 16, 8, 120, 0, 20, 20, 3}});
  // Gradient -3..3 and gamma 0.001..3 map to 0..1, so a gradient of 1.5 becomes 4.5 / 6 = 0.75.
  const SLWUMA_EdgeBlendWork work{record->plateau, (record->gradient + 3.0f) / 6.0f,
                                  (record->gamma - 0.001f) / 2.999f};
  return CreateGUICtrlWorkBuffer(block, sizeof(work), &work) == 1 ? 1 : -1;
}

int CtrlDataToEdgeBlend(SLWEdgeBlendParam* record, const SLWUMA_GUICtrlData* block,
                        int32_t* unchanged) {
  // Set first, so the early returns report an unchanged record as well.
  if (unchanged != nullptr) *unchanged = 1;
  const int check = CheckConverterBlock(block, 17);
  if (check != 1) return check;
  if (record == nullptr || block->workBuffer == nullptr) return 0;
  SLWUMA_EdgeBlendWork work;
  if (!ReadCtrlWork(*block, &work)) return -1;
  const float plateau = ClampFinite(work.plateau, 0.0f, 1.0f);
  // The inverse of the scaling above: 0.75 * 6 - 3 = 1.5.
  const float gradient = ClampFinite(work.gradient * 6.0f - 3.0f, -3.0f, 3.0f);
  const float gamma = ClampFinite(work.gamma * 2.999f + 0.001f, 0.001f, 3.0f);
  // The comparison is exact, so even a rounding difference counts as a change. bAvailable is
  // neither read nor written here.
  if (plateau != record->plateau || gradient != record->gradient || gamma != record->gamma) {
    record->plateau = plateau;
    record->gradient = gradient;
    record->gamma = gamma;
    if (unchanged != nullptr) *unchanged = 0;
  }
  return 1;
}

}  // namespace lw
