#pragma once
// The conversions of the export task that work on whole displays in the core's calibration store
// rather than on maps: taking displays out of their display compounds, merging display compounds
// and cloning calibrations onto placeholder displays. Each runs on the task's selected compounds
// with the store held for writing (SLWExportConversionStep: store, selected, stamp, frontend),
// counts the records it changed in step->stored and leaves what it changed in place when it
// fails. 1 done (error 1: nothing to do); -1 with error (21 a record missing, 34 no new number,
// 37 a copy that could not be added).
#include <cstdint>

#include "core/export/writers/export_writers.h"
#include "core/imaging/records/calib_compound.h"
#include "core/runtime/base/array.h"

namespace lw {

inline constexpr int32_t kConvertErrorNoNumber = 34;

// Among the selected compounds the first display compound with a number and no super compound
// (kind 3) or super compound with a number (kind 4) that is not removed, then every later one of
// the same kind whose camera image has its size. 1 found, 0 none (kind 5), -1 when the group
// cannot grow.
int CollectCompoundGroup(const SLWArray<SLWCalibCompound>& selected,
                         SLWArray<SLWCalibCompound>* group, int32_t* kind);

// The selected single displays that belong to a display compound leave it; a compound left
// without displays is marked removed.
int ExcludeCompoundDisplays(SLWExportConversionStep* step, int32_t* error);
// The displays of the group's further display compounds move into its first; a compound left
// without displays is marked removed.
int MergeCalibrations(SLWExportConversionStep* step, int32_t* error);
// Each selected single display and display compound is copied onto placeholder displays (" CLONE"
// appended to the names, "\DUMMY\000" to the device paths); super compounds are not cloned.
int CloneCalibrations(SLWExportConversionStep* step, int32_t* error);

}  // namespace lw
