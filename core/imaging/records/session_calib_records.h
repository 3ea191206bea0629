#pragma once
// Records that hold whole calibrations in memory for the sessions and their steps: the state of
// the manual multi-projector adjustment, the display correction of the network calibration and
// the list of 3D-model measurement results. Each copies deeply; a failed copy leaves the target
// partly filled (never freed twice).
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/transfer_records.h"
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

// The correction of one display as the network calibration keeps it: a word, the render
// parameters, the warp grid, the correction entries and the image.
struct SLWDisplayCorrection {
  int32_t iWord = 0;
  int32_t iReserved = 0;
  SLWCorrectionRenderParam renderParam;
  SLWWarpGrid grid;
  SLWMaskLayerList corrections;
  SLWImage image;

  SLWDisplayCorrection();
  SLWDisplayCorrection(const SLWDisplayCorrection&) = delete;
  SLWDisplayCorrection& operator=(const SLWDisplayCorrection&) = delete;

  // Grid, corrections and image freed; word 0, render parameters at their defaults.
  static void Clear(SLWDisplayCorrection* correction);
  // Words, render parameters, grid, corrections and image of source. 1; 0 for a null argument
  // or at the first part that cannot be copied.
  static int Assign(SLWDisplayCorrection* destination, const SLWDisplayCorrection* source);
};

// The 3D-model measurement results: a word and the list of per-device records (each with its
// grid).
struct SLW3DMeasureList {
  int32_t iWord = 0;
  SLWList<SLW3DMeasureRecord> records;

  // Word 0, records freed.
  static void Clear(SLW3DMeasureList* list);
  // Word and a node-by-node copy of the records. 1; 0 for a null argument or a record that
  // cannot be copied (the list is then empty).
  static int Assign(SLW3DMeasureList* destination, const SLW3DMeasureList* source);
};

}  // namespace lw
