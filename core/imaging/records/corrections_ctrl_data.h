#pragma once
// A display's correction entries as control data (type 18): one fixed entry per node, then one
// tail per node with the header words and definition values of the node's mask.
#include <cstddef>
#include <cstdint>

#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

struct SLWUMA_CorrectionsInit {
  int32_t entryBytes;  // 256
  int32_t iWord1;      // 0
  int32_t tailBytes;   // 32
  int32_t count;
};
static_assert(sizeof(SLWUMA_CorrectionsInit) == 16);

struct SLWUMA_CorrectionEntry {
  int32_t entryId;
  char name[72];
  char16_t displayPath[128];
  int32_t width;
  int32_t height;
  int32_t iReserved;  // 0
  float color[4];
  float baseColor[4];
  int32_t bValid;  // 1
  int32_t value;
  int32_t tailOffset;  // from the start of the work buffer
  int32_t tailSize;    // 28 + definition bytes
};
static_assert(sizeof(SLWUMA_CorrectionEntry) == 392);
static_assert(offsetof(SLWUMA_CorrectionEntry, width) == 332);
static_assert(offsetof(SLWUMA_CorrectionEntry, color) == 344);
static_assert(offsetof(SLWUMA_CorrectionEntry, bValid) == 376);
static_assert(offsetof(SLWUMA_CorrectionEntry, tailOffset) == 384);

// The fixed part of a tail; the mask's definition values follow it.
struct SLWUMA_CorrectionTail {
  int32_t iWord0;  // 0
  int32_t maskState;
  int32_t maskViewW;
  int32_t maskViewH;
  int32_t maskKindOf;
  int32_t iWord5;  // 0
  uint32_t definitionBytes;
};
static_assert(sizeof(SLWUMA_CorrectionTail) == 28);

// Init {256, 0, 32, count}; work = count entries, then the tails in list order. An empty or
// missing list frees the work buffer and zeroes the init block. 1; 0 null block or no init
// buffer; -1 another type, a short init buffer or exhausted memory.
int CorrectionsToCtrlData(SLWUMA_GUICtrlData* block, const SLWMaskLayerList* list);

}  // namespace lw
