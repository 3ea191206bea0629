/*
 * Clears calibration records to zero or their reset values and copies network-calibration
 * parameters.
 */
#include "core/runtime/calib_session_records.h"

#include <cstring>

namespace lw {

void SLWPatternAreaRecord::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

void SLWIntrinsicPrjSetup::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

void SLWNetCalibParam::Reset() {
  std::memset(&block, 0, sizeof(block));
  // Must follow the memset, which would wipe both values.
  block.contentAspect = 4.0f / 3.0f;
  block.factor = 1.2f;
  cores.Reserve(0, false);
}

int SLWNetCalibParam::CopyFrom(SLWNetCalibParam* destination, const SLWNetCalibParam* source) {
  if (destination == nullptr || source == nullptr) return 0;
  // Copying onto itself succeeds without passing one array as both target and source.
  if (destination == source) return 1;
  destination->block = source->block;
  return AssignArray(&destination->cores, &source->cores);
}

}  // namespace lw
