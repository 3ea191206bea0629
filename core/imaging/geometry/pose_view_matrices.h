#pragma once
// The renderer's matrices of poses: the view and off-centre projection of a projector or camera
// pose (3D scenes as the device sees them, exported projector matrices, view-projection
// products) and the placement matrix of an imported model node. 4 x 4 floats row by row, row
// vectors multiplied from the left (translation in the fourth row).
#include "core/imaging/geometry/model_mesh.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

// View = right-handed look-at from the eye onto the target (the stored point when bFixLookAt is
// set, else eye + direction) with vDevY as up; projection = right-handed off-centre perspective
// of the frustum vViewSize at distance 1 around the principal point vCenter, near 1. Far: the
// distance to the farthest corner of a valid scene box times 1.01 when that is above 1, else
// 1,000,000. Margins (left, top, right, bottom, image pixels; may be null) widen their side
// when above 1e-7 in magnitude. 1; an unusable pose gives two identity matrices and 0. Either
// matrix may be null.
int PoseToViewAndProjection(const SLWBounds3D* sceneBox, const SLWPoseRecord* pose,
                            float* projection, float* view, const float* margins);

// matrix := view x projection of the pose (no box, no margins): 1; else the identity and 0.
int PoseToViewProjMatrix(float* matrix, const SLWPoseRecord* pose);

// out := the yaw-pitch-roll rotation of angles (x pitch, y yaw, z roll, degrees) when any angle
// is outside -1e-7..1e-7, else the identity; a translation that is non-zero in the same sense is
// written into the fourth row. Either triple may be null (zero). 1.
int EulerPoseToMatrix(const float* angles, float* out, const float* translation);

// out := the placement's pose: identity for null; bUseMatrix 0 gives EulerPoseToMatrix of the
// rotation and the base point; otherwise the stored matrix, transposed when bit 7 of the flag
// byte (fCreateMesh) is set. 1.
int PoseToMatrix(float* out, const SLWModelPlacement* pose);

}  // namespace lw
