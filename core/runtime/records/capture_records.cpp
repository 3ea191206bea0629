/*
 * Gives the capture records their starting values and holds two small conversions, from group bits
 * to slot flags and from frame duration to frame rate.
 */
#include "core/runtime/records/capture_records.h"

#include <cstring>

namespace lw {

void SLWCaptureDevice::Reset() {
  iDeviceId = -1;
  bDeviceInfoValid = 0;
  info.Reset();
  fCapture = 0;
  std::memset(reserved, 0, sizeof(reserved));
  reserved64 = 0;
  iSourceWord = 0;
  iInputIndex = -1;
}

void SLWCaptureFormatParam::Init() {
  // Must come first, as it wipes the whole record, pointers included; the values below are the
  // non-zero defaults.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  idSource = -1;
  idContent = -1;
  qRing = 10;
  qCandidates = 8;
  fLateFactor = 1.0;
  fSyncFactor = 0.6;
  timeout = 0xFFFFFFFFu;
}

int ExpandVideoControlGroups(uint32_t groupFlags, SLWVideoControlSlot* slots) {
  if ((groupFlags & 0xF) == 0 || slots == nullptr) return 0;
  // Group bit of each slot.
  static constexpr uint8_t kGroupOf[kVideoControlSlots] = {1, 1, 1, 2, 2, 0, 0, 0, 3, 0, 0, 0, 0,
                                                           0, 0, 0, 3, 3, 3, 2, 2, 2, 2, 2, 2};
  for (int i = 0; i < kVideoControlSlots; ++i) {
    // With groupFlags 10 (bits 1 and 3), slot 0 gives (10 >> 1) & 1 = 1 and slot 3 gives (10 >> 2)
    // & 1 = 0. iValue is left alone.
    slots[i].bApply = (groupFlags >> kGroupOf[i]) & 1u ? 1 : 0;
  }
  return 1;
}

int32_t FramesPerSecondOf(int64_t averageFrameDuration) {
  if (averageFrameDuration <= 0) return 0;
  // The division truncates: 333667 gives 29, not 30.
  return static_cast<int32_t>(10000000 / averageFrameDuration);
}

}  // namespace lw
