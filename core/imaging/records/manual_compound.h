#pragma once
// The compound of displays placed without a camera: one single-display record of regular grids
// per arranged display and the display compound over them, stored in MANAGE_ABSRESOURCE. The
// multi-projector session's manual method makes it from its arrangement, and a controlling core
// asks a remote core for its part of a network calibration's layout the same way.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/manual_mp_records.h"

namespace LWRunTimeEnvironement {

// The camera number of a display placed without a camera.
inline constexpr int32_t kNoCameraId = 0x7FFFFFFD;

// The preset words the arrangement reads and writes: the fill flag, the arrangement, and the
// canvas width and height (whole pixels). The grid counts: gridColumns the number of rows,
// gridRows the number of displays per row.
inline int32_t PresetFillMode(const lw::SLWManualMPPreset& preset) {
  return preset.iWords[0];
}
inline int32_t PresetArrangement(const lw::SLWManualMPPreset& preset) {
  return preset.iWords[2];
}
inline int32_t PresetCanvasWidth(const lw::SLWManualMPPreset& preset) {
  return preset.iWords2[0];
}
inline int32_t PresetCanvasHeight(const lw::SLWManualMPPreset& preset) {
  return preset.iWords2[1];
}

// A colour group (f, f, f, 1).
void SetColourGroup(float* colour, float f);

// A new display node at the end of the compound's list for the display: stamped now, kind 1, an
// empty target display, the display as its source, the tile id, and all three colour groups
// (f, f, f, 1). Null when no memory.
lw::SLWCalibDisplayNode* AppendCompoundNode(lw::SLWCalibData* compound,
                                            const lw::SLWDeviceInfo& display, int32_t tileID,
                                            float f);

// The manual method's compound: what the session hands over once the displays are arranged.
struct SLWManualCompoundRequest {
  const lw::SLWManualMPEntryArray* entries = nullptr;  // the arranged entries
  const lw::SLWManualMPPreset* preset = nullptr;
  lw::SLWMethDesc method;  // the session's
  lw::SLWEdgeBlendParam edgeBlend{1, 0.5f, 0.2f, 0.5f};
  int32_t compoundID = -1;
  int32_t gridParameter = 1;  // the interpolation of the generated grids
  const lw::SLWCalibData* previous = nullptr;
  // One warp grid per entry that its display's record takes instead of a regular one (null, or
  // a null or empty grid for an entry: the regular grid of its aspect).
  const lw::SLWWarpGrid* const* grids = nullptr;
  const char16_t* name = nullptr;  // the compound's name (null: none)
};

// The content grid of the compound made from the preset: in fill mode the regular 2 x 2 grid of
// the content's ratio (gridParameter its interpolation), else the four corners of the preset's
// used area. False when no memory.
bool ManualCompoundGrid(const lw::SLWManualMPPreset& preset, int32_t gridParameter,
                        lw::SLWWarpGrid* grid);

// One single-display record of regular grids per arranged display (its map 1.0 everywhere, its
// content part or mapping points on its rectangle, no camera) and the compound over them, all
// stored in MANAGE_ABSRESOURCE. 1 the compound was stored; 0 the store refused the compound;
// -1 with error 13 (no entry, a display without size), 18 (the store cannot be held), 43 (no
// memory) or 75 (a display record was refused).
int StoreManualCompound(CLWAgent* agent, CLWDataSet* store, uint32_t timeout,
                        const SLWManualCompoundRequest& request, int* error);
// The same under a hold of the store that the caller has taken exclusively; *stored (may be
// null) counts the records the store took, so that the caller knows whether to notify. The
// records stored before a failure stay.
int StoreManualCompoundLocked(CLWAgent* agent, CLWDataSet* store,
                              const SLWManualCompoundRequest& request, int* error,
                              int32_t* stored);

}  // namespace LWRunTimeEnvironement
