/*
 * Turns a pose into a view and a projection matrix. All arithmetic stays in double precision until
 * StoreRows narrows the finished elements to float.
 */
#include "core/runtime/pose_view_matrices.h"

#include <cstring>

#include "core/runtime/d3d_matrix.h"

namespace lw {

namespace {

void StoreRows(const d3d::Matrix& m, float* out) {
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) out[row * 4 + col] = static_cast<float>(m[row][col]);
  }
}

}  // namespace

int PoseViewMatrices(const SLWPoseRecord* pose, float* view, float* projection,
                     double sceneDistance) {
  // Each output is cleared on its own before any check, so a refusal leaves zeros even when the
  // other pointer is null.
  if (view != nullptr) std::memset(view, 0, 16 * sizeof(float));
  if (projection != nullptr) std::memset(projection, 0, 16 * sizeof(float));
  if (SLWPoseRecord::IsValid(pose) == 0 || view == nullptr || projection == nullptr) return 0;
  const glm::dvec3 eye(pose->vEyePoint[0], pose->vEyePoint[1], pose->vEyePoint[2]);
  glm::dvec3 at(pose->vViewDir[0], pose->vViewDir[1], pose->vViewDir[2]);
  // LookAtRH takes a point, so a direction is first moved to the eye.
  if (pose->bFixLookAt == 0) at += eye;
  const glm::dvec3 up(pose->vDevY[0], pose->vDevY[1], pose->vDevY[2]);
  const double sx = pose->vViewSize[0], sy = pose->vViewSize[1];
  const double cx = pose->vCenter[0], cy = pose->vCenter[1];
  const double far = sceneDistance > 0.0 ? sceneDistance : 1000000.0;
  StoreRows(d3d::LookAtRH(eye, at, up), view);
  // The centre is measured from the left and top edges: size 0.75 with centre 0.5 gives bottom
  // -0.375 and top 0.375.
  StoreRows(d3d::PerspectiveOffCenterRH(-cx * sx, sx - cx * sx, cy * sy - sy, cy * sy, 1.0, far),
            projection);
  return 1;
}

}  // namespace lw
