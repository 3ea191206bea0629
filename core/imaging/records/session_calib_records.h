#pragma once
// The state of the manual multi-projector adjustment, which holds whole calibrations in memory
// for the session and its step. It copies deeply; a failed copy leaves the target partly filled
// (never freed twice).
#include <cstdint>
#include <vector>

#include "core/imaging/geometry/screen_handles.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/transfer_records.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/session_records.h"

namespace lw {

using SLWDeviceInfoArray =
    SLWArray<SLWDeviceInfo, ElementsInitializedBy<SLWDeviceInfo, &SLWDeviceInfo::Reset>>;
using SLWEntityNameArray =
    SLWArray<SLWEntityName, ElementsInitializedBy<SLWEntityName, &SLWEntityName::Reset>>;

using SLWWarpGridList = SLWList<SLWWarpGrid>;
using SLWHandleSetList = SLWList<SLWHandleSet>;

// The working state of the manual multi-projector adjustment: valid, the rectangle mode, the
// canvas's size; the common grid of the compound with its changed flag; one content grid per
// display with its changed flag (in rectangle mode a 2 x 2 grid over the display's part of the
// content, its corners' edge flags 6, 10, 20 and 24; otherwise the display's whole warp grid);
// in rectangle mode also each display's warp grid and its screen handles; the devices adjusted,
// in the lists' order; and one 80-byte entry per display naming the agent (or remote core) it
// belongs to. Grids and handle sets in the lists belong to the state.
struct SLWManualMPState {
  int32_t bValid = 0;
  int32_t bRectMode = 0;
  int32_t canvasW = 0;
  int32_t canvasH = 0;
  int32_t headerSize = 16;
  SLWWarpGrid grid;  // the common grid
  int32_t bGridChanged = 0;
  SLWWarpGridList contentGrids;
  std::vector<int32_t> contentChanged;  // one flag per content grid
  SLWDeviceInfoArray devices;
  SLWWarpGridList warpGrids;    // rectangle mode
  SLWHandleSetList handleSets;  // rectangle mode
  SLWEntityNameArray names;     // the 80-byte entries
  SLWManualMPState* next = nullptr;
  SLWManualMPState* previous = nullptr;

  SLWManualMPState();
  SLWManualMPState(const SLWManualMPState&) = delete;
  SLWManualMPState& operator=(const SLWManualMPState&) = delete;
  ~SLWManualMPState() = default;

  // Words and flags 0, grid emptied (storage kept), lists emptied, both array counts 0.
  static void Reset(SLWManualMPState* state);
  // The same with the grid's and the arrays' storage freed.
  static void Clear(SLWManualMPState* state);
  // Words, grids and their flags, devices, warp grids, handle sets and entries of source. 1; 0 for
  // a null argument or at the first part that cannot be copied (the parts copied so far stay).
  static int Assign(SLWManualMPState* destination, const SLWManualMPState* source);
  // A null source clears (1); otherwise Assign.
  static int AssignOrClear(SLWManualMPState* destination, const SLWManualMPState* source);

  // Adds a display's calibration of this PC: a copy of the device record and a content grid,
  // not changed (outside rectangle mode: the grid image CamBmp as a regular grid; rectangle
  // mode: a 2 x 2 grid over the part rectangle, plus a copy of the calibration's grid as the
  // display's warp grid and its handles for a rDimW x rDimH view). 1 added; 0 for a missing
  // calibration or device record, or a device whose resID differs from the calibration's; -1 when
  // anything cannot be built or appended (parts already appended stay).
  static int AddDisplayCalib(const SLWCalibData* calib, SLWManualMPState* state,
                             const SLWDeviceInfo* device, float viewRatio);
  // The same for a calibration received from a remote core (device PrjInfo of its compound,
  // its grid, its first image and its part content), then a copy of the 80-byte entry is
  // appended. 1; 0 for a missing record; -1 as above.
  static int AddTransferCalib(SLWManualMPState* state, const SLWTransferCalib* record,
                              float viewRatio, const SLWEntityName* entry);
};

// The content grid seen from the display: each point placed where its texture lies on the
// display and textured with its place on the canvas, so that a render of it gives, for every
// display pixel, the canvas position it shows (and its coverage). The display output draws a
// grid's map only in the grid's own frame. False when the grid cannot be copied.
bool DisplayFrameGrid(const SLWWarpGrid& grid, SLWWarpGrid* swapped);

// A display that fills its part of a compound's content without a camera (a map of its own)
// draws its grid over that part only: the grid's texture coordinates, which span the whole
// content, are moved into the part's rectangle (left, top, right, bottom; 0..1, v downward).
// A part that is not available or has no area leaves the grid as it is.
void IntoContentPart(SLWWarpGrid* grid, const SLWPartCntInfo& part);

}  // namespace lw
