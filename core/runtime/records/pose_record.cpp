#include "core/runtime/records/pose_record.h"

#include <cmath>
#include <cstring>

namespace lw {

int SLWPoseRecord::IsValid(const SLWPoseRecord* pose) {
  // The single-precision 1e-7 taken as a double (1.0000000116860974e-7), not the double 1e-7.
  constexpr double kMinViewSize = static_cast<double>(1e-7f);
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
  pose->vViewSize[1] = static_cast<double>(height) / width;
  pose->vCenter[0] = 0.5;
  pose->vCenter[1] = 0.5;
  return 1;
}

int SLWIntrinsicParameter::HasResolution(const SLWIntrinsicParameter* entry) {
  return entry != nullptr && entry->width >= 1 && entry->height >= 1 ? 1 : 0;
}

void SLWIntrinsicParameter::CopyTo(const SLWIntrinsicParameter* source,
                                   SLWIntrinsicParameter* destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  std::memcpy(destination, source, sizeof(*destination));
}

int ExtractIntrinsics(const SLWModelCamera* record, SLWIntrinsicParameter* target) {
  if (record == nullptr || target == nullptr) return 0;
  SLWIntrinsicParameter::CopyTo(&record->intrinsics, target);
  return 1;
}

}  // namespace lw
