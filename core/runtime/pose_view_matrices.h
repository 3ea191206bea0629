#pragma once
// The view and projection matrices of a pose, for the renderer and the projector pose files.
#include "core/runtime/pose_record.h"

namespace lw {

// For a usable pose: the right-handed look-at view matrix (eye, the point looked at or eye plus
// direction, up = vDevY) and the off-centre perspective of the pose's view size and centre, near
// 1 and far sceneDistance (1,000,000 when it is not positive), both row by row in single
// precision; 1. An unusable pose gives two zero matrices and 0.
int PoseViewMatrices(const SLWPoseRecord* pose, float* view, float* projection,
                     double sceneDistance = 0.0);

}  // namespace lw
