#pragma once
// Two parts of a measured display's result in the multi-projector session: the camera image of
// its stored record reduced as the calibration-set options ask, and a finished compound's
// results copied into the other stored compounds of the same displays. (The display's cache
// file is the temporary display record, SLWDisplayCalibTemp.)
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/manual_mp_records.h"

namespace LWRunTimeEnvironement {

// The camera image of a stored record as the option fReducedCalibSet asks: bit 0 frees it; bit
// 1 shrinks it by the largest whole factor that keeps it at least the minimum size (400 x 300
// when not given; ScaleImageForTransport). 1 done (or nothing asked), -1 no memory.
int ReduceRecordCameraImage(lw::SLWCalibData* record, uint32_t reducedCalibSet, int32_t minWidth,
                            int32_t minHeight);

// Copies the compound compoundID's display calibrations (images, colour parameters, time) into
// every other stored compound of the same displays (matched by the part of the display name
// after its last blank and the device record), then its own. Under the store's exclusive hold.
// 1 ran; 0 when the compound is not found (or the store cannot be held).
int CloneResultsIntoSets(CLWAgent* agent, CLWDataSet* store, uint32_t timeout, int32_t compoundID);

// The manual method's compound: what the session hands over once the displays are arranged.
struct SLWManualCompoundRequest {
  const lw::SLWManualMPEntryArray* entries = nullptr;  // ArrangeDisplays's entries
  const lw::SLWManualMPPreset* preset = nullptr;
  lw::SLWMethDesc method;  // the session's
  lw::SLWEdgeBlendParam edgeBlend{1, 0.5f, 0.2f, 0.5f};
  int32_t compoundID = -1;
  int32_t gridParameter = 1;  // the interpolation of the generated grids
  const lw::SLWCalibData* previous = nullptr;
};

// One single-display record of regular grids per arranged display (its map 1.0 everywhere, its
// content part or mapping points on its rectangle, no camera) and the compound over them, all
// stored in MANAGE_ABSRESOURCE. 1 the compound was stored; 0 the store refused the compound;
// -1 with error 13 (no entry, a display without size), 18 (the store cannot be held), 43 (no
// memory) or 75 (a display record was refused).
int StoreManualCompound(CLWAgent* agent, CLWDataSet* store, uint32_t timeout,
                        const SLWManualCompoundRequest& request, int* error);

}  // namespace LWRunTimeEnvironement
