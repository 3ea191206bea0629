#pragma once
// Small queries on payload records of the sessions, the presenter and the network calibration:
// colour parameters and colour values, the resource set-up of presentation devices, folder
// numbers of calibration paths, lookups in device arrays and a few record tests.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/manual_mp_records.h"

namespace lw {

// The colour parameters of a display: two groups of four factors each followed by a flag word,
// and one word; defaults {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0}.
using SLWColorParams = SLWColorFactors;
static_assert(sizeof(SLWColorParams) == 44);

// Copies the source's parameters, or the defaults for a null source, into the colour parameters
// of a presentation item.
void CopyColorParamsToItem(SLWColorParams* item, const SLWColorParams* source);

// The 52-byte colour adjustment record: the parameters and two words.
struct SLWColorAdjustRecord {
  SLWColorParams params;
  int32_t words[2];
};
static_assert(sizeof(SLWColorAdjustRecord) == 52);
// Zeroes the record, then copies the source's parameters (the defaults for a null source).
void CopyColorParamsToAdjust(SLWColorAdjustRecord* record, const SLWColorParams* source);

// A colour value: red, green, blue, alpha.
struct SLWColourValue {
  float r, g, b, a;
};
// r = g = b = level / 255, alpha 1.0.
void SetGreyLevel(SLWColourValue* colour, uint8_t level);
// r = g = b = 0, alpha 1.0.
void ClearColourValues(SLWColourValue* colour);
// r = g = b = value clamped to [0, 1] (NaN gives 0), alpha 1.0.
void SetClampedGrey(SLWColourValue* colour, float value);

// A presentation device as the resource set-up reads it.
struct SLWResourceDeviceDesc {
  int32_t kind;
  int32_t subKind;
  uint32_t flags;
  int32_t groupWord;  // the set groups of kind 3, sub-kind 5
  int32_t extraWord;
};

// The resource set-up of a presentation input or output.
struct SLWResourceSetup {
  uint32_t available;
  uint32_t set;
  int32_t reserved;
  int32_t value;
  int32_t kind;
  int32_t subKind;
  uint32_t flags;
  int32_t extraWord;
};

inline constexpr uint32_t kSetupAvailableBase = 0x80;
inline constexpr int32_t kSetupNoLimit = 0x7FFFFFFF;

// Copies kind, sub-kind, flags, value and the device's extra word into the set-up, then chooses
// (available, set) by kind and sub-kind:
//   3 with 3 or 4: (3, 3); 3 with 5: (55, the group word), 119 instead of 55 when flags has a
//   bit of 0x802; 3 with another: (41, 1); 0 and 1: as 3 with 5, or (1, 1) with the limit
//   0x7FFFFFFF; 2: (1, 1); other kinds: (0, 0) and 0.
// Then 0x80 is added to available, the add bits to both and the remove bits removed from both:
// 1. 0 for a missing record.
int MapDeviceKindToMode(const SLWResourceDeviceDesc* device, SLWResourceSetup* setup, int32_t value,
                        int32_t limit, uint32_t addBits, uint32_t removeBits);
// The same table on a set-up that carries kind and sub-kind itself: value is the set word of
// kind 3 sub-kind 5, use119 selects 119 instead of 55, writeSet whether set is written at all.
// On success 0x80 is added to available (no add or remove bits): 1; other kinds (0, 0) and 0.
int MapDeviceKindToMode(SLWResourceSetup* setup, int32_t value, int32_t limit, int use119,
                        int writeSet);

// The number a calibration set's folder carries: when the path is longer than 4 characters and
// its part from the last separator on ('\' or '/', included) is too, the integer value of the
// characters after the separator (leading digits; 0 without); else -1.
int32_t FolderNumberOfPath(const char16_t* path);

// The first device whose uidStr equals uid, or null (also for an empty or missing uid).
const SLWDeviceInfo* FindDeviceByUid(const SLWArray<SLWDeviceInfo>* devices, const char16_t* uid);
// The index of the first device with that resID: 1; else index -1 and 0.
int FindDeviceIndexByResId(int32_t* index, const SLWArray<SLWDeviceInfo>* devices, int32_t resID);

// Copies words 1 and 3..11 of a manual mapping-point preset (valid word and word 2 stay).
void CopyPresetValues(SLWManualMPPreset* destination, const SLWManualMPPreset* source);

// A record of two value words.
int HasNonZeroPair(int32_t first, int32_t second);
// A record's first word and its flag word are both not 0.
int HasDataAndFlag(int32_t first, int32_t flag);

}  // namespace lw
