/*
 * Builds 4 x 4 float matrices from camera poses and model placements. They are stored row by row
 * for row vectors, with the translation in elements 12 to 14. PoseToViewProjMatrix multiplies the
 * two results of PoseToViewAndProjection, while PoseToMatrix uses a stored matrix or hands angles
 * and position to EulerPoseToMatrix. Output pointers may be null, and an invalid pose yields
 * identity matrices with a return of 0.
 */
#include "core/imaging/geometry/pose_view_matrices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/runtime/base/d3d_matrix.h"

namespace lw {

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr double kFarDefault = 1000000.0;

void StoreIdentity(float* out) {
  if (out != nullptr) std::memcpy(out, kIdentity, sizeof(kIdentity));
}

glm::vec3 ToFloat3(const double* v) {
  return glm::vec3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// The farthest of the box's eight corners from the eye, times 1.01 when that is above 1.
double FarPlane(const SLWBounds3D* box, const glm::vec3& eye) {
  if (box == nullptr || box->bValid == 0) return kFarDefault;
  const float xs[2] = {box->minX, box->maxX}, ys[2] = {box->minY, box->maxY},
              zs[2] = {box->minZ, box->maxZ};
  double farthest = 0.0;
  for (float x : xs) {
    for (float y : ys) {
      for (float z : zs) {
        const glm::dvec3 d = glm::dvec3(x, y, z) - glm::dvec3(eye);
        farthest = std::max(farthest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
      }
    }
  }
  // Straight-line distance is never less than depth along the view axis, so no corner falls beyond
  // the far plane. A farthest corner at 100 gives 101; one at 0.5 gives 0.505, which is not beyond
  // the near plane at 1, so the default is used.
  const double far = farthest * 1.01;
  return far > 1.0 ? far : kFarDefault;
}

bool NonZero(const float* v) {
  // NaN components compare false, so a vector of NaN counts as zero.
  return v != nullptr &&
         (std::fabs(v[0]) > 1e-7f || std::fabs(v[1]) > 1e-7f || std::fabs(v[2]) > 1e-7f);
}

}  // namespace

int PoseToViewAndProjection(const SLWBounds3D* sceneBox, const SLWPoseRecord* pose,
                            float* projection, float* view, const float* margins) {
  if (SLWPoseRecord::IsValid(pose) == 0) {
    StoreIdentity(projection);
    StoreIdentity(view);
    return 0;
  }
  const glm::vec3 eye = ToFloat3(pose->vEyePoint);
  glm::vec3 target = ToFloat3(pose->vViewDir);
  // Without bFixLookAt, vViewDir is a direction and becomes a point by adding the eye; otherwise
  // it is already the point looked at.
  if (pose->bFixLookAt == 0) target += eye;
  const glm::vec3 up = ToFloat3(pose->vDevY);
  const double w = pose->vViewSize[0], h = pose->vViewSize[1];
  const double cx = pose->vCenter[0], cy = pose->vCenter[1];
  // The window's edges at distance 1, matching the near plane passed below. A width of 2 with cx
  // 0.5 runs from -1 to 1; another cx shifts the window off centre.
  double left = -cx * w, right = w - cx * w, bottom = cy * h - h, top = cy * h;
  const double far = FarPlane(sceneBox, eye);
  if (margins != nullptr) {
    // Margins are pixels in the order left, top, right, bottom, and positive ones widen the
    // window. With w 2 over 1000 pixels, a margin of 50 moves an edge by 0.1.
    const double perPixelX = w / pose->width, perPixelY = h / pose->height;
    if (std::fabs(margins[0]) > 1e-7f) left -= margins[0] * perPixelX;
    if (std::fabs(margins[2]) > 1e-7f) right += margins[2] * perPixelX;
    if (std::fabs(margins[3]) > 1e-7f) bottom -= margins[3] * perPixelY;
    if (std::fabs(margins[1]) > 1e-7f) top += margins[1] * perPixelY;
  }
  if (view != nullptr)
    d3d::ToFloats(d3d::LookAtRH(glm::dvec3(eye), glm::dvec3(target), glm::dvec3(up)), view);
  if (projection != nullptr) {
    d3d::ToFloats(d3d::PerspectiveOffCenterRH(left, right, bottom, top, 1.0, far), projection);
  }
  return 1;
}

int PoseToViewProjMatrix(float* matrix, const SLWPoseRecord* pose) {
  if (matrix == nullptr) return 0;
  float view[16], projection[16];
  if (PoseToViewAndProjection(nullptr, pose, projection, view, nullptr) != 1) {
    StoreIdentity(matrix);
    return 0;
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      // View comes first because row vectors multiply from the left.
      for (int k = 0; k < 4; ++k) sum += view[r * 4 + k] * projection[k * 4 + c];
      matrix[r * 4 + c] = sum;
    }
  }
  return 1;
}

int EulerPoseToMatrix(const float* angles, float* out, const float* translation) {
  if (out == nullptr) return 1;
  if (NonZero(angles)) {
    const float k = 0.0174532924f;
    // Angles are in degrees about x, y and z; yaw is the turn about y, so element 1 goes first.
    d3d::ToFloats(d3d::RotationYawPitchRoll(angles[1] * k, angles[0] * k, angles[2] * k), out);
  } else {
    StoreIdentity(out);
  }
  // Must follow the rotation, which fills all sixteen elements and would erase the translation.
  if (NonZero(translation)) {
    out[12] = translation[0];
    out[13] = translation[1];
    out[14] = translation[2];
  }
  return 1;
}

int PoseToMatrix(float* out, const SLWModelPlacement* pose) {
  if (out == nullptr) return 1;
  if (pose == nullptr) {
    StoreIdentity(out);
    return 1;
  }
  if (pose->bUseMatrix == 0) return EulerPoseToMatrix(pose->rotation, out, pose->basePoint);
  // Bit 0x80 marks a matrix stored transposed; out[1] is then read from matrix[4].
  const bool transposed = (pose->fCreateMesh & 0x80) != 0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c)
      out[r * 4 + c] = transposed ? pose->matrix[c * 4 + r] : pose->matrix[r * 4 + c];
  }
  return 1;
}

}  // namespace lw
