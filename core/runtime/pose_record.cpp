/*
 * Builds and checks pose records, converts them in place between two forms, and copies camera
 * intrinsics. The flag bFixLookAt tells whether vViewDir holds a point or a direction, and both
 * conversions flip it, so repeating one changes nothing. Each conversion first asks IsValid and
 * leaves a refused record as it was. InitDefault produces the look-at form.
 */
#include "core/runtime/pose_record.h"

#include <cmath>
#include <cstring>

namespace lw {

int SLWPoseRecord::IsValid(const SLWPoseRecord* pose) {
  // The single-precision 1e-7 taken as a double (1.0000000116860974e-7), not the double 1e-7.
  constexpr double kMinViewSize = static_cast<double>(1e-7f);
  // The sizes are tested as "not greater than zero" so that a NaN is refused as well.
  if (pose == nullptr || pose->bValid == 0 || !(pose->width > 0.0) || !(pose->height > 0.0)) {
    return 0;
  }
  return std::fabs(pose->vViewSize[0]) > kMinViewSize &&
                 std::fabs(pose->vViewSize[1]) > kMinViewSize
             ? 1
             : 0;
}

int SLWPoseRecord::InitDefault(SLWPoseRecord* pose, int32_t width, int32_t height) {
  if (pose == nullptr || width < 1 || height < 1) return 0;
  std::memset(pose, 0, sizeof(*pose));
  pose->bValid = 1;
  pose->bFixLookAt = 1;
  pose->width = width;
  pose->height = height;
  const double eye[4] = {0, 0, 500, 1};
  const double lookAt[4] = {0, 0, 0, 1};
  const double devX[4] = {1, 0, 0, 1};
  const double devY[4] = {0, 1, 0, 1};
  std::memcpy(pose->vEyePoint, eye, sizeof(eye));
  std::memcpy(pose->vViewDir, lookAt, sizeof(lookAt));
  std::memcpy(pose->vDevX, devX, sizeof(devX));
  std::memcpy(pose->vDevY, devY, sizeof(devY));
  pose->vViewSize[0] = 1.0;
  // The cast keeps the division in floating point: 480 / 640 gives 0.75, where integers would give
  // 0 and IsValid would refuse the new pose.
  pose->vViewSize[1] = static_cast<double>(height) / width;
  pose->vCenter[0] = 0.5;
  pose->vCenter[1] = 0.5;
  return 1;
}

namespace {

double Dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross3(const double* a, const double* b, double* out) {
  // The results wait in locals, so out may be the same array as a or b.
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Scales the vector to length 1; false (untouched) for a vector too short to have a direction.
bool Normalize3(double* v) {
  const double squared = Dot3(v, v);
  if (!(squared > 1e-14)) return false;
  const double length = std::sqrt(squared);
  for (int i = 0; i < 3; ++i) v[i] /= length;
  return true;
}

}  // namespace

int SLWPoseRecord::ResolveLookAt(SLWPoseRecord* pose) {
  if (IsValid(pose) == 0) return 0;
  if (pose->bFixLookAt == 0) return 1;
  // Work goes on in local arrays and reaches the record only after the last check, so a failure
  // halfway leaves the pose unchanged.
  double dir[3] = {pose->vViewDir[0] - pose->vEyePoint[0], pose->vViewDir[1] - pose->vEyePoint[1],
                   pose->vViewDir[2] - pose->vEyePoint[2]};
  // The limit applies to the squared distance, about 0.0003 in length. It is far stricter than the
  // 1e-14 in Normalize3, which is why that call's result is not looked at.
  if (Dot3(dir, dir) < 1e-7) return 0;
  Normalize3(dir);
  double up[3] = {pose->vDevY[0], pose->vDevY[1], pose->vDevY[2]};
  // Subtracting the part of up that runs along dir leaves it square to the view. For the default
  // pose dir is (0, 0, -1), up stays (0, 1, 0), and dir x up gives the device x axis (1, 0, 0).
  const double along = Dot3(up, dir);
  for (int i = 0; i < 3; ++i) up[i] -= along * dir[i];
  double devX[3];
  if (Normalize3(up)) {
    Cross3(dir, up, devX);
  } else {
    // The up axis ran along the view: the device x axis is kept and the up axis rebuilt from it.
    devX[0] = pose->vDevX[0];
    devX[1] = pose->vDevX[1];
    devX[2] = pose->vDevX[2];
    // The factor order keeps the same handedness as above: (1, 0, 0) x (0, 0, -1) is (0, 1, 0). If
    // the x axis also runs along the view, the product vanishes and the pose is refused.
    Cross3(devX, dir, up);
    if (!Normalize3(up)) return 0;
    Cross3(dir, up, devX);
  }
  if (!Normalize3(devX)) return 0;
  for (int i = 0; i < 3; ++i) {
    pose->vViewDir[i] = dir[i];
    pose->vDevY[i] = up[i];
    pose->vDevX[i] = devX[i];
  }
  pose->vViewDir[3] = 1.0;
  pose->bFixLookAt = 0;
  return 1;
}

int SLWPoseRecord::ToLookAt(SLWPoseRecord* pose, bool scaled) {
  if (IsValid(pose) == 0) return 0;
  if (pose->bFixLookAt != 0) return 1;
  double s = 1.0;
  if (scaled) {
    const double squared = Dot3(pose->vEyePoint, pose->vEyePoint);
    if (squared > 1.0) {
      s = std::sqrt(squared);
    } else if (squared < 1e-7) {
      s = 1000.0;
    }
  }
  // Direction form no longer knows how far away the old look-at point was, so s stands in for it.
  // The default pose, resolved and turned back, looks at the origin again with scaled (s = 500),
  // but at (0, 0, 499) without.
  for (int i = 0; i < 3; ++i) pose->vViewDir[i] = pose->vEyePoint[i] + pose->vViewDir[i] * s;
  pose->vViewDir[3] = 1.0;
  pose->bFixLookAt = 1;
  return 1;
}

int SLWIntrinsicParameter::HasResolution(const SLWIntrinsicParameter* entry) {
  return entry != nullptr && entry->width >= 1 && entry->height >= 1 ? 1 : 0;
}

void SLWIntrinsicParameter::CopyTo(const SLWIntrinsicParameter* source,
                                   SLWIntrinsicParameter* destination) {
  // A self-copy is skipped because memcpy must not be given overlapping memory.
  if (source == nullptr || destination == nullptr || source == destination) return;
  std::memcpy(destination, source, sizeof(*destination));
}

int ExtractIntrinsics(const SLWModelCamera* record, SLWIntrinsicParameter* target) {
  if (record == nullptr || target == nullptr) return 0;
  SLWIntrinsicParameter::CopyTo(&record->intrinsics, target);
  return 1;
}

}  // namespace lw
