#pragma once
// The output entry of a calibration compound in a presentation pipe's start parameters: single
// displays are keyed by their display's resID, display and super compounds by their numbers.
#include <cstdint>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/records/resource_param.h"

namespace lw {

// Finds or adds the entry (tResource 1, number): 1 and its index; a new one is appended unused
// (*index = the old entry count). 0 and -1 for a null node or compound, a negative number or
// exhausted memory.
int AddCompoundResource(SLWResourceParam* node, int32_t* index, const SLWCalibCompound* compound);

}  // namespace lw
