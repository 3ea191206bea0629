/*
 * Clears, copies and converts the calibration session records, chiefly the network-calibration
 * parameters. These consist of a fixed block and an array of core descriptors; the front-end form
 * splits them the same way, with the values in the init buffer and the descriptors in the work
 * buffer. Reading a form back checks its sizes before changing the record, then lets the record's
 * own validity bits choose which values are taken.
 */
#include "core/runtime/records/calib_session_records.h"

#include <cstring>
#include <new>

namespace lw {

void SLWPatternAreaRecord::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

void SLWIntrinsicPrjSetup::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

namespace {

// The values are addressed as one run of ten words from values0 on, through the two floats, so the
// path has to follow them directly: 24 + 40 = 64.
constexpr size_t kNetCalibValuesAt = offsetof(SLWNetCalibBlock, values0);
static_assert(offsetof(SLWNetCalibBlock, szSuperSet) - kNetCalibValuesAt ==
              kNetCalibValueCount * sizeof(int32_t));

int32_t NonNegative(int32_t value) {
  return value < 0 ? 0 : value;
}

}  // namespace

// Copies the raw bits, since two of the values are floats: i = 3 reads byte 24 + 12 = 36, the
// content aspect. The index is not checked and must be 0..9.
int32_t NetCalibValue(const SLWNetCalibBlock& block, int i) {
  int32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&block) + kNetCalibValuesAt + 4 * i, 4);
  return word;
}

void SetNetCalibValue(SLWNetCalibBlock* block, int i, int32_t word) {
  std::memcpy(reinterpret_cast<uint8_t*>(block) + kNetCalibValuesAt + 4 * i, &word, 4);
}

void SLWNetCalibParam::Reset() {
  std::memset(&block, 0, sizeof(block));
  block.contentAspect = 4.0f / 3.0f;
  block.factor = 1.2f;
  cores.Reserve(0, false);
}

int SLWNetCalibParam::CopyFrom(SLWNetCalibParam* destination, const SLWNetCalibParam* source) {
  if (destination == nullptr || source == nullptr) return 0;
  // Copying onto itself ends here, before the array assignment sees the same array twice.
  if (destination == source) return 1;
  destination->block = source->block;
  return AssignArray(&destination->cores, &source->cores);
}

int SLWNetCalibParam::AssignOrReset(const SLWNetCalibParam* source) {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  return CopyFrom(this, source);
}

int SLWNetCalibParam::ToControlData(SLWUMA_GUICtrlData* ctrl) const {
  if (ctrl == nullptr || ctrl->type != kGUICtrlTypeNetCalibParam || ctrl->initBuffer == nullptr ||
      ctrl->initSize < sizeof(SLWNetCalibCtrlInit)) {
    return 0;
  }
  std::memset(ctrl->initBuffer, 0, ctrl->initSize);
  const int32_t count = cores.count > 0 && cores.data != nullptr ? cores.count : 0;
  if (count == 0) {
    DestroyGUICtrlWorkBuffer(ctrl);
  } else {
    // The work buffer's size is a 32-bit number, so at most 12782640 descriptors of 336 bytes can
    // be handed over. On failure the init buffer stays zeroed and announces none.
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(SLWNetCalibCore);
    if (bytes > UINT32_MAX ||
        CreateGUICtrlWorkBuffer(ctrl, static_cast<uint32_t>(bytes), cores.data) != 1) {
      return -1;
    }
  }
  SLWNetCalibCtrlInit init{};
  init.fValid = block.fValid;
  for (int i = 0; i < kNetCalibValueCount; ++i) init.values[i] = NetCalibValue(block, i);
  // Only the form is corrected; the record keeps its stored value.
  init.values[kNetCalibNonNegativeValue] = NonNegative(init.values[kNetCalibNonNegativeValue]);
  std::memcpy(init.szPath, block.szSuperSet, sizeof(init.szPath));
  init.count = count;
  std::memcpy(ctrl->initBuffer, &init, sizeof(init));
  return 1;
}

int SLWNetCalibParam::FromControlData(const SLWUMA_GUICtrlData* ctrl) {
  if (ctrl == nullptr || ctrl->type != kGUICtrlTypeNetCalibParam || ctrl->initBuffer == nullptr ||
      ctrl->initSize < sizeof(SLWNetCalibCtrlInit)) {
    return 0;
  }
  SLWNetCalibCtrlInit init;
  std::memcpy(&init, ctrl->initBuffer, sizeof(init));
  const int32_t count = ctrl->workBuffer != nullptr && init.count > 0 ? init.count : 0;
  // Multiplied in 64 bits and checked before anything is changed, so a refused form leaves the
  // record as it was.
  if (static_cast<uint64_t>(count) * sizeof(SLWNetCalibCore) > ctrl->workSize) return 0;
  try {
    if (cores.Reserve(static_cast<uint32_t>(count), false) != 1) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (count > 0) std::memcpy(cores.data, ctrl->workBuffer, count * sizeof(SLWNetCalibCore));
  cores.count = count;
  for (int i = 0; i < kNetCalibValueCount; ++i) {
    // The validity word inside the form is not consulted: with 0x1000 in this record only value 5
    // is taken, whatever the sender set.
    if ((block.fValid & kNetCalibValueFlags[i]) != 0) SetNetCalibValue(&block, i, init.values[i]);
  }
  // Runs whether or not the value was taken, so a negative one already stored is raised to 0 too.
  SetNetCalibValue(&block, kNetCalibNonNegativeValue,
                   NonNegative(NetCalibValue(block, kNetCalibNonNegativeValue)));
  if ((block.fValid & kNetCalibPathFlag) != 0) {
    std::memcpy(block.szSuperSet, init.szPath, sizeof(block.szSuperSet));
    // A path that fills all 260 bytes arrives without a terminator and loses its last character
    // here.
    block.szSuperSet[sizeof(block.szSuperSet) - 1] = '\0';
  }
  return 1;
}

}  // namespace lw
