#pragma once
// The markers of a 3D-model calibration: the run of the core's 3D markers the calibration
// selection chooses, and each camera's marker file (its observations from an earlier
// measurement: one point per marker with the marker id and its image position), taken over only
// when it observed exactly the chosen markers.
//
// A camera's marker file lies in the core's data folder under the camera's store-record name
// with the extension ".dat" (the measurement record's grid file).
#include <cstdint>
#include <vector>

#include "core/formats/marker_defs.h"
#include "core/imaging/records/transfer_records.h"
#include "core/runtime/records/validity_checks.h"

namespace LWRunTimeEnvironement {

// The calibration selection's marker modes.
inline constexpr int32_t kMarkersRun = 0;
inline constexpr int32_t kMarkersAll = 1;
// Too few markers for a measurement.
inline constexpr int kErrTooFewMarkers = 81;

// The chosen markers, as reference points (index = marker id, the marker's 3D position): mode
// kMarkersAll every marker of the list; any other mode the run that begins at the entry of id
// firstId and takes at most count entries whose ids go up by one, stopping at the first gap or
// the end of the list. 1; -1 with kErrTooFewMarkers when 3 or fewer are chosen (run emptied).
int SelectCalibMarkers(const lw::SLW3DMarkerArray& markers, int32_t mode, int32_t firstId,
                       int32_t count, std::vector<lw::SLWMarkerPoint>* run, int* error);

// Reads the camera's marker file from folder (a name that is no plain file name reads as no
// file): its observations replace the record's; an observation of a chosen marker takes the
// marker's 3D position. Then the record keeps its observations only when they are a marker grid
// (topology 6) of exactly one observation per chosen marker (each naming one, none twice);
// otherwise they are reset (no points, topology 7, scale factors 1). 1 kept; 0 reset.
int TakeCameraMarkers(lw::SLW3DMeasureRecord* record, const char* folder,
                      const std::vector<lw::SLWMarkerPoint>& run);

}  // namespace LWRunTimeEnvironement
