#pragma once
// What the blending of a display compound takes out of each display's calibration record (its
// geometry image: per projector pixel the camera position, and its blend image: the display's
// coverage of the camera image), and the two corrections that may follow on each display's
// output: highlights lowered in its weight map, a colour cast evened out in its colour factors.
//
// Images are three-float images (pixel format 6): two values and a validity, valid above 0.5.
#include <cstdint>

#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

// The display's coverage of the camera image into plane 0 of destination (made by the caller at
// the camera size): plane 3 of the camera map of a camera measurement; for a grid-only record
// (colour kind 3, geometry kind 5) its grid image drawn by the display output `display` (the
// session's first display agent; message 32). 1 filled; 0 refused or not applicable (no
// display output for a grid record); -1 the render request failed.
int FetchBlendSource(CLWAgent* display, lw::SLWImage* destination, const lw::SLWCalibData* record,
                     float viewRatio);

// The record's projector-to-camera map composed into plane 0 of destination (made by the caller
// in the projector map's layout): for geometry kind 2 the coarse mapping (its second mapping in
// plane 3, else its homography, else plane 0 as it stands) plus the displacement field of plane 0
// taken `share` times (1: the whole measured displacement, positions as measured); for kind 1
// plane 0 as it stands. Colour kinds 0 and 1 only. 1 composed; 0 refused; -1 when the
// homography cannot be applied.
int ComposeProjectorMap(const lw::SLWCalibData* record, lw::SLWImage* destination, float share);

// The display's projector-to-camera map into plane 0 of destination (made at the record's
// projector-map size): plane 0 of the projector map, through its homography when it has one,
// or its second mapping (plane 3) with plane 0 added as the level-of-detail share; for a grid
// record its grid drawn by the display output. 1 filled; 0 refused or not applicable; -1 when
// the homography cannot be applied or the render request failed.
int FetchGeometrySource(CLWAgent* display, lw::SLWImage* destination,
                        const lw::SLWCalibData* record, float viewRatio);

// Scales the weight map down where the measured brightness in plane `plane` of the plane list
// (the record's projector map) lies above the target (the mean of the values above the mean,
// moved by factor). 1 applied; 0 refused or nothing to do.
int CompensateOutputHighlights(lw::SLWImage* weights, const lw::SLWImage* geometry,
                               const lw::SLWImage* planes, int32_t plane, float factor);

// Evens out the colour cast the plane shows over the geometry's valid pixels by shifting the
// three colour factors (red, green, blue). 1 applied; 0 refused.
int CompensateOutputChroma(int32_t plane, float* factors, const lw::SLWImage* geometry,
                           const lw::SLWImage* planes);

}  // namespace LWRunTimeEnvironement
