#pragma once
// The record of a display pose (pose files, network calibration): the display's device
// information and the pose of its image, with the blocks the pose readers fill. It is stored
// byte for byte (2904 bytes, the same in both builds), so its layout is binding.
#include <cstddef>
#include <cstdint>

#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

inline constexpr int32_t kDisplayPoseSize = 2904;

// One of the three indexed sub-records of a display pose.
struct SLWDisplayPoseSlot {
  int32_t index;  // -1 none
  int32_t words[2];
  uint8_t data[120];
};
static_assert(sizeof(SLWDisplayPoseSlot) == 132);

struct SLWDisplayPoseRecord {
  int32_t sizeWord;
  char name[72];
  uint8_t reserved0[16];
  SLWDeviceInfo device;
  int32_t word0;
  SLWPoseRecord pose;
  uint8_t imageAndMatrices[516];
  SLWDisplayPoseSlot slots[3];
  int64_t tail[2];

  SLWDisplayPoseRecord() { Reset(this); }
  // Size word 2904, name, image and matrix blocks cleared, the device reset, each slot index -1
  // with its words and bytes 0, both final 64-bit words 0.
  static void Reset(SLWDisplayPoseRecord* record);
};
static_assert(sizeof(SLWDisplayPoseRecord) == kDisplayPoseSize);
static_assert(offsetof(SLWDisplayPoseRecord, device) == 92);
static_assert(offsetof(SLWDisplayPoseRecord, device) + offsetof(SLWDeviceInfo, uidStr) == 608);
static_assert(offsetof(SLWDisplayPoseRecord, device) + offsetof(SLWDeviceInfo, resID) == 1420);
static_assert(offsetof(SLWDisplayPoseRecord, pose) == 1544);
static_assert(offsetof(SLWDisplayPoseRecord, pose) + offsetof(SLWPoseRecord, vViewSize) == 1696);
static_assert(offsetof(SLWDisplayPoseRecord, slots) == 2492);
static_assert(offsetof(SLWDisplayPoseRecord, tail) == 2888);

}  // namespace lw
