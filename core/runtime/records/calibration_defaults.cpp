/*
 * Gives the calibration data records their default state and compares and reads device records.
 * Each reset zeroes the whole record first and then sets the fields whose default is not zero, so
 * the order of the two steps matters.
 */
#include "core/runtime/records/calibration_defaults.h"

#include <cstring>

namespace lw {

void SLWMethDesc::SetDefaults() {
  // Zeroing the record as a whole also covers the padding after minCamCtrlDiff, so no leftover
  // bytes travel when it is copied or stored.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  tTexMapping = 1;
  defCntRatio = 4.0f / 3.0f;
  bOrthogonalCnt = 1;
  bKeepCntRatio = 1;
  bSkipMPCamAdjust = 1;
  vDefBgColor3 = 1.0f;
  vP2CMapBoundR = 1.0f;
  vP2CMapBoundB = 1.0f;
  fGeomCorrAreaSz = 1.2f;
  tDisplayArrangement = 1;
}

void SLWDeviceInfo::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  iSysEnum = -1;
  resID = -1;
  tDevClass = -1;
  iIndex = -1;
}

namespace {

// Texts up to their terminator (or the end of the field) are equal, unit by unit.
template <size_t N>
bool SameText(const char16_t (&a)[N], const char16_t (&b)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (a[i] != b[i]) return false;
    // Stops at the shared terminator, so leftovers behind it do not make equal texts differ.
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

int64_t SLWDeviceInfo::StatusValue(int index) const {
  if (index < 0 || index >= kStatusValues) return 0;
  int64_t value = 0;
  // Copied bytewise because afterRate starts at byte 1380, which is not a multiple of 8. Index 4
  // covers bytes 1412 to 1419, the last ones before splitRow.
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(afterRate) + index * sizeof(value),
              sizeof(value));
  return value;
}

void SLWDeviceInfo::SetStatusValue(int index, int64_t value) {
  if (index < 0 || index >= kStatusValues) return;
  std::memcpy(reinterpret_cast<uint8_t*>(afterRate) + index * sizeof(value), &value, sizeof(value));
}

// bPrimary, bHeld and iIndex are not compared either, so a display that becomes primary stays the
// same device, while a new resolution or refresh rate makes it a different one.
int SLWDeviceInfo::SameDevice(const SLWDeviceInfo* a, const SLWDeviceInfo* b) {
  if (a == nullptr || b == nullptr) return 0;
  const bool same = a->iWord0 == b->iWord0 && SameText(a->uidStr, b->uidStr) &&
                    SameText(a->orgDescStr, b->orgDescStr) && a->resID == b->resID &&
                    a->tDevClass == b->tDevClass &&
                    a->bPresent == b->bPresent && a->bOffFrontend == b->bOffFrontend && a->rDimX == b->rDimX &&
                    a->rDimY == b->rDimY && a->rDimW == b->rDimW && a->rDimH == b->rDimH &&
                    a->bitsPerPixel == b->bitsPerPixel && a->refreshRate == b->refreshRate;
  return same ? 1 : 0;
}

void SLWDisplaySplit::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  iAdapter = -1;
}

void SLWAutoBrightParam::SetDefaults() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  fFullPrjBrightness = 1.0f;
  fSessionValue = 0.5f;
  maxCamBright = 1.0f;
  highlightCompensationFactor = 1.0f;
}

}  // namespace lw
