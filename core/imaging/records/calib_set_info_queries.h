#pragma once
// Lookups in a block of calibration-set information (control type 21): the summary in the init
// buffer gives the number of sets, the work buffer holds one ChangeInfo entry per set with its
// wide name and wide path. Front ends hand such blocks back with the sets they chose; the core
// finds a chosen set again by name and path, or by name within the same folder.
#include <cstdint>

#include "core/imaging/records/calib_set_list.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

// 1 when the block has a type (not 0), its summary counts at least one set and its work buffer
// holds entries; else 0 (also for null and for a block whose init buffer is shorter than the
// summary).
int HasSets(const SLWUMA_GUICtrlData* holder);

// The index of the first set named name whose path is exactly path: 1. When none is and path
// holds a backslash, the first set named name whose path begins with path's folder (up to and
// including its last backslash): 1. Otherwise (also for a null argument or a holder without
// sets) index -1 and 0. Only the entries that lie wholly in the work buffer are read.
int FindSetByNameAndPath(const SLWUMA_GUICtrlData* holder, int32_t* index, const char16_t* path,
                         const char16_t* name);

}  // namespace lw
