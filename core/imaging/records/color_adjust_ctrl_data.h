#pragma once
// The colour and blend adjustment of a display as the front end's adjustment windows edit it: a
// type-6 block of switches and a type-9 block of eleven sliders in 0..1, converted to and from
// the correction render parameters whose colour factors the renderer applies. For the red,
// green and blue gains the slider's midpoint gives the factor 1 in every kind.
#include <cstdint>

#include "core/runtime/records/correction_records.h"

namespace lw {

struct SLWUMA_GUICtrlData;

inline constexpr int32_t kColorSwitchCtrlType = 6;
inline constexpr int32_t kColorSliderCtrlType = 9;
inline constexpr int32_t kColorSwitchItems = 15;
inline constexpr int32_t kColorSwitchItemSize = 536;
inline constexpr uint32_t kColorSliderInitSize = 108;

// A block from the front end into the record. 1 record changed; 0 unchanged (switches) or a
// block, init or work buffer missing; -1 refused (another type, too few switch items, too few
// sliders, or sliders made for another kind).
int ApplyColorAdjustCtrlData(const SLWUMA_GUICtrlData* block, SLWCorrectionRenderParam* param);
// The record into a switch or slider block of the block's type. 1; 0 without block or init
// buffer; -1 another type or no memory.
int ColorAdjustToCtrlData(const SLWCorrectionRenderParam* param, SLWUMA_GUICtrlData* block);
// A slider block of the default settings of a kind 0..3. 1; 0 bad arguments; -1 no memory.
int BuildColorAdjustCtrlDataDefaults(SLWUMA_GUICtrlData* block, int32_t kind);

}  // namespace lw
