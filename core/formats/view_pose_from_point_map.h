#pragma once
// The perspective view from an eye point that just contains everything a display shows: from
// the display's 3D point map (the world position each of its pixels lands on, with a validity),
// a direction-form pose that looks at the centre of the points' bounding box, rolled so that
// the map's best-filled row runs along the view's x axis (or its best-filled column along y),
// with a symmetric view size that encloses all points and 1 % more.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

// The map has pixel format 6: the third float of a pixel of validityPlane is its validity
// (valid above 0.5), the three floats of positionPlane its world position; pixels at the eye
// point or with a position that is not finite take no part. The box outputs (3 floats each,
// may be null) are zeroed first and filled once the points are known. 1 with a usable pose; 0
// otherwise (the pose zeroed or with bValid 0).
int EstimateViewPoseFromPointMap(int32_t validityPlane, const SLWImage* map, SLWPoseRecord* pose,
                                 int32_t positionPlane, const float* eye, float* boxMin,
                                 float* boxMax);

}  // namespace lw
