#include "core/runtime/pose_record.h"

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
