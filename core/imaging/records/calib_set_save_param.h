#pragma once
// Where a calibration set is to be saved: the front end's answer (control-data type 38) to the
// step that asks for it, taken into the step's save parameters. The file name always ends up a
// calibration-set name: ".lws" is appended when missing, and an empty name becomes a time-stamped
// one.
#include <cstdint>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/frame/frame_clock.h"

namespace lw {

inline constexpr ELWUMA_GUICtrlTyp kCalibSetSaveCtrlType = 38;
inline constexpr uint32_t kCalibSetSaveInitSize = 524;

// Field bits of the block and of the record's mask.
inline constexpr int32_t kCalibSetSavePath = 0x1;
inline constexpr int32_t kCalibSetSaveText = 0x4;

// The init buffer of a type-38 block (524 bytes).
struct SLWCalibSetSaveCtrl {
  int32_t reserved;
  int32_t fFields;
  char path[260];
  char16_t text[128];
};
static_assert(sizeof(SLWCalibSetSaveCtrl) == kCalibSetSaveInitSize);

// The save parameters of a calibration step, the fields the front end may set.
struct SLWCalibSetSaveParam {
  int32_t fFieldMask = 0;  // the field bits the step accepts
  char path[260] = {};
  char16_t text[128] = {};
};

// Takes the block's fields that the record's mask accepts. complete (set non-zero by the caller)
// becomes 0 when the block carries a field the mask refuses or when the path had to be made a
// calibration-set name; it is never set back. 1 applied; 0 when the block, its init buffer or
// the record is missing (or the buffer is short of the type's size); -1 for another type.
int ApplyCalibSetSaveCtrlData(const SLWUMA_GUICtrlData* block, SLWCalibSetSaveParam* param,
                              int* complete, const FrameTimeSource& time = RealFrameTime());

}  // namespace lw
