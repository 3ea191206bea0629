#pragma once
// The dot method's computation: the camera-to-projector and projector-to-camera maps, the
// optional camera mask and the result grid from the dot grid (or the line sweeps' sums), the
// sparse point lists and warp grids rendered dense by the display output's image jobs, and the
// results written into the session data set.
#include <cstdint>

#include "core/steps/geometry/geometry_measure.h"

namespace lw {

// Points in the warp-grid point layout: use 0, flags 0, tangents (1, 0).
SLWGridEntry MakeMapPoint(float px, float py, float tx, float ty, float tz);

// One point per camera pixel with both sweep weights: position = the swept projector position
// (normalised), texture = the camera pixel (normalised, z 1). 1; 0 without accumulators.
int PointListFromAccumulators(const SLWGeomMeasure& measure, SLWGridEntryArray* points);

// validity (float grey of the map's size, at least 2 planes, created when it is not): plane 0 is
// 1 where the map's third value exceeds 0.5, plane 1 is 1 on the edge of that area (valid pixels
// on the border or next to an invalid one). 1; 0 refused.
int BuildValidityPlanes(const SLWImage* map, int32_t mapPlane, SLWImage* validity);

// One point per edge pixel of the map (validity plane 1 and the map's validity above 0.5):
// position = the map's value, texture = the pixel (normalised, z 1). 1; 0 refused.
int PointListFromMapEdges(const SLWImage* map, const SLWImage* validity, SLWGridEntryArray* points);

// The projector area outlined in the camera image (float grey, plane 0) through the map and
// filled from inside. 1 when at least one fill was made; 0 otherwise.
int BuildContourMask(const SLWImage* map, const SLWImage* validity, SLWImage* camera);

// Splats every valid projector pixel of map plane 0 into the camera-to-projector map (count
// averaged): (column / width, row / height, 1). 1; 0 refused.
int SplatProjectorToCamera(const SLWImage* projectorToCamera, SLWImage* cameraToProjector);

// Plane 1 (the hypothesis) follows plane 0: where 0 is valid and 1 is not it takes 0's value,
// where 0 is invalid it is cleared.
void MergeHypothesisPlane(SLWImage* projectorToCamera);

}  // namespace lw
