#pragma once
// A core's calibration sets as the network calibration sees them: the core's display compounds
// that its chosen displays make up, rebuilt whenever the core's compounds arrive before or after
// its runs. A run of the core's displays calibrates a set of them together again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/imaging/records/calib_compound.h"
#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {

// The core's compounds as it sent them (request 12).
std::vector<lw::SLWCalibCompound> CoreCompounds(const SLWNetCalibCoreNode& node);

// The core's calibration sets rebuilt from its compounds for the displays it takes part with
// (its earlier sets are let go). 1 with *error 0, or 1 when there is nothing to build from (no
// displays or no compounds: no sets); 0 with *error 43 when memory ran out (no sets).
int RebuildCoreCalibSets(SLWNetCalibCoreNode* node, int32_t* error);

// The displays of the core's calibration set that holds the display, in the set's order; empty
// when no set holds it.
std::vector<int32_t> CalibSetDisplaysOf(const SLWNetCalibCoreNode& node, int32_t display);

// The next display still to calibrate from that position of the core's vRemoteIndices on, with
// the other displays of its calibration set, when every one of them is still to calibrate there:
// taken (set to -1) and returned in the set's order. Empty, nothing taken, when no display is
// left, no set holds it or one of its set's displays is no longer left.
std::vector<int32_t> TakeSetOfNextDisplay(SLWNetCalibCoreNode* node, size_t from);

}  // namespace LWRunTimeEnvironement
