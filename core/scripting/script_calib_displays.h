#pragma once
// The displays a script names for a single-client calibration, as the display ids the calibration
// request carries: a single display by the description of an in-use display, a display compound
// by its name with every display it holds.
#include <cstdint>
#include <vector>

#include "core/agents/data_sets/resource_data_sets.h"
#include "core/imaging/records/calib_compound.h"
#include "core/scripting/script_params.h"

namespace lw {

// The most display ids a calibration request carries (the rest of its path field).
inline constexpr int32_t kCalibRequestMostDisplays = 52;

// The ids of the references in order. False, with ids emptied, when a reference is of another
// kind, names nothing, or the ids would be none or more than the request carries: the user then
// chooses the displays.
bool ResolveCalibDisplays(const ScriptDeviceList& references,
                          const LWRunTimeEnvironement::SLWDeviceInfoArray& displays,
                          const SLWArray<SLWCalibCompound>& compounds, std::vector<int32_t>* ids);

// Writes the ids into a calibration request's path field as its start block's display list.
void WriteCalibDisplayList(const std::vector<int32_t>& ids, char (&path)[260]);

}  // namespace lw
