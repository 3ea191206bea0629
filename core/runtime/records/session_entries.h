#pragma once
// The output and device entries that calibration sessions and the presenter keep per display
// output and per input device. Only the records and their new-element defaults are here.
#include <cstdint>

#include "core/runtime/records/calibration_defaults.h"

namespace lw {

// One display output of a session (800 bytes); a new entry is zero with its third and fifth
// words -1.
struct SLWSessionOutputEntry {
  int32_t iWords[200] = {0, 0, -1, 0, -1};
};
static_assert(sizeof(SLWSessionOutputEntry) == 800);

// One input device of a session (1460 bytes).
struct SLWSessionDeviceEntry {
  int32_t iWord0 = 0;
  int32_t iIndex = -1;
  SLWDeviceInfo device;  // resID -1
  int32_t iWord1 = 0;
};
static_assert(sizeof(SLWSessionDeviceEntry) == 1460);

}  // namespace lw
