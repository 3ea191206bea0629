#pragma once
// The state of the manual multi-projector adjustment, which holds whole calibrations in memory
// for the session and its step. It copies deeply; a failed copy leaves the target partly filled
// (never freed twice).
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/measure_list.h"
#include "core/runtime/array.h"
#include "core/runtime/calibration_defaults.h"
#include "core/runtime/correction_records.h"
#include "core/runtime/element_policies.h"
#include "core/runtime/list.h"
#include "core/runtime/session_records.h"

namespace lw {

using SLWDeviceInfoArray =
    SLWArray<SLWDeviceInfo, ElementsInitializedBy<SLWDeviceInfo, &SLWDeviceInfo::Reset>>;
using SLWEntityNameArray =
    SLWArray<SLWEntityName, ElementsInitializedBy<SLWEntityName, &SLWEntityName::Reset>>;

// The working state of the manual multi-projector adjustment: four leading words (the first the
// mode), the adjustment grid, the devices adjusted and the names of the agents taking part.
struct SLWManualMPState {
  int32_t iWords[4] = {0, 0, 0, 0};
  SLWWarpGrid grid;
  SLWDeviceInfoArray devices;
  SLWEntityNameArray names;

  SLWManualMPState();
  SLWManualMPState(const SLWManualMPState&) = delete;
  SLWManualMPState& operator=(const SLWManualMPState&) = delete;

  // Words 0, grid emptied, devices and names freed.
  static void Clear(SLWManualMPState* state);
  // Words, grid, devices and names of source. 1; 0 for a null argument or at the first part
  // that cannot be copied.
  static int Assign(SLWManualMPState* destination, const SLWManualMPState* source);
};

}  // namespace lw
