#pragma once
// The session start block as control data (type 37): the front end sees who runs the session and
// which options it may change, and hands back the options it chose.
#include <cstddef>
#include <cstdint>

#include "core/agents/agent_status.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

struct SLWUMA_SessionStartInit {
  int32_t ownerId;
  int32_t processKind;
  int32_t tOrigin;
  int32_t requestedMask;  // the front end's request: 0x1 new options, 0x2 refuse the start
  int32_t permittedMask;
  int32_t fOptions;  // low 5 bits
  int32_t bAccepted;
};
static_assert(sizeof(SLWUMA_SessionStartInit) == 28);
static_assert(offsetof(SLWUMA_SessionStartInit, requestedMask) == 12);
static_assert(offsetof(SLWUMA_SessionStartInit, fOptions) == 20);

// Frees the work buffer; init = the block with a requested mask of 0. 1; 0 null block or no init
// buffer; -1 another type or a short init buffer.
int SessionStartToCtrlData(SLWUMA_GUICtrlData* block, const SLWSessionStart* record);

// *accepted starts at 1. With 0x1 requested and permitted and other options in the block (low 5
// bits), target->fOptions takes them; with 0x2 requested and permitted *accepted becomes 0.
// 1 when the options changed; 0 (and *accepted 0) when they did not; -1 (*accepted 0) for a
// missing or wrong block.
int CtrlDataToSessionStart(const SLWUMA_GUICtrlData* block, int32_t* accepted,
                           SLWSessionStart* target);

}  // namespace lw
