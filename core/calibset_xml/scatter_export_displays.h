#pragma once
// The export displays of a compound built by scatter calibration: one per projector of its
// scatter entries, each with the compound of that projector's own display and the colour the
// export applies.
#include <cstdint>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/export_calib.h"

namespace lw {

// Clears the export and fills it from a display compound (fExtCalib 0x2) or a super compound
// (0x800) and the list of all compounds of the set: the compound and its name (at most 71
// bytes) copied, one display per collected scatter entry whose projector has a plain compound
// in the list, coloured with the entry's measured colour (useMeasuredColour), its top-level
// colour (a super compound, or fExtCalib 0x400), else its primary colour. 1 (error 0); 0 with
// error 13 (missing argument, no compound kind, or a negative id: the export then holds the
// copied compound and name), -1 with error 43 or 37 (the export cleared).
int BuildScatterExportDisplays(const char* name, const SLWCalibCompound* compound,
                               SLWExportCalib* exportCalib, const SLWCalibCompound* compounds,
                               int32_t count, int32_t useMeasuredColour, int32_t* error);

}  // namespace lw
