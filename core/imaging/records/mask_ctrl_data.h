#pragma once
// A mask as control data (type 31): the header words, then in the work buffer the bitmap (as a
// bitmap file's information header and the bytes of its first plane) and the definition values.
#include <cstddef>
#include <cstdint>

#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

struct SLWUMA_MaskInit {
  int32_t iWord0;  // 0
  int32_t state;
  int32_t viewW;
  int32_t viewH;
  int32_t fKindOf;
  uint32_t bitmapBytes;      // header and plane bytes at the start of the work buffer; 0 none
  uint32_t definitionBytes;  // 2 per definition value, after the bitmap
};
static_assert(sizeof(SLWUMA_MaskInit) == 28);
static_assert(offsetof(SLWUMA_MaskInit, bitmapBytes) == 20);

// Init = {0, state, view width, view height, kind, bitmap bytes, definition bytes}. A bitmap
// with a first plane and a positive size goes first into the work buffer (its header, 40 bytes
// or 1064 with a grey palette for one channel, then the plane), the definitions after it;
// neither frees the work buffer. 1; 0 null block, no init buffer or another type; -1 a short
// init buffer or exhausted memory (work buffer freed).
int MaskToCtrlData(SLWUMA_GUICtrlData* block, const SLWMask* record);

}  // namespace lw
