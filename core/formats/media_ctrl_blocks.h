#pragma once
// The front end's view of an input's media-control record (control type 11) and of a command
// for it (control type 12), and the command back from the front end.
#include <cstdint>

#include "core/runtime/capture/camera_ctrl_param.h"
#include "core/runtime/capture/img_media_ctrl.h"

namespace lw {

struct SLWUMA_GUICtrlData;

inline constexpr int32_t kMediaCtrlType = 11;
inline constexpr int32_t kCameraCommandCtrlType = 12;
inline constexpr int32_t kLastCameraCommand = 21;

// The record into a type-11 block: the header's fields and, for a capture-card input, its
// input entries, else its mode summaries and parameter-set names. 1; 0 for no block or init
// buffer; -1 another type or no memory.
int PackImgMediaCtrl(const SLWImgMediaCtrl* record, SLWUMA_GUICtrlData* block);
// A command into a type-12 block; a code-21 command carries the record's current set name.
int PackCameraCtrlCommand(SLWUMA_GUICtrlData* block, const SLWCameraCtrlParam* command,
                          const SLWImgMediaCtrl* record);
// A type-12 block from the front end into the command; -1 (command unchanged) for another
// type, a code above 21 or a value the work buffer does not hold whole.
int UnpackCameraCtrlCommand(const SLWUMA_GUICtrlData* block, SLWCameraCtrlParam* command);

}  // namespace lw
