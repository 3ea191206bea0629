#pragma once
// A display's edge blend as control data (type 17): three sliders over plateau, gradient and
// gamma, each travelling as a fraction 0..1.
#include <cstdint>

#include "core/imaging/records/calib_compound.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

// The slider description of the three values (13 words).
struct SLWUMA_EdgeBlendInit {
  int32_t words[13];
};
static_assert(sizeof(SLWUMA_EdgeBlendInit) == 52);
// The work part: plateau, (gradient + 3) / 6, (gamma - 0.001) / 2.999.
struct SLWUMA_EdgeBlendWork {
  float plateau;
  float gradient;
  float gamma;
};
static_assert(sizeof(SLWUMA_EdgeBlendWork) == 12);

// An unavailable blend frees the work buffer and zeroes the init block; otherwise the slider
// description and the three fractions. 1; 0 null block or no init buffer; -1 another type, a
// short init buffer or exhausted memory.
int EdgeBlendToCtrlData(SLWUMA_GUICtrlData* block, const SLWEdgeBlendParam* record);

// *unchanged is 1 from the start (also for a refused block) and becomes 0 when one of the three
// values, clamped to its range, differs from the record: the record then takes all three.
// 1; 0 null block, no init or no work buffer; -1 another type or a work buffer under 12 bytes.
int CtrlDataToEdgeBlend(SLWEdgeBlendParam* record, const SLWUMA_GUICtrlData* block,
                        int32_t* unchanged);

}  // namespace lw
