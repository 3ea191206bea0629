/*
 * Fills and reads small plain records and keeps no state of its own: results go into the caller's
 * record or come back as a number, a pointer or 0/1. Both forms of MapDeviceKindToMode draw on one
 * table, ModeOfKind, and differ in where the kind and group word come from and in what is done to
 * the result. Both colour parameter copies end in CopyColorParamsToItem, which holds the fallback
 * to the defaults. A null record makes the writers return without effect and the lookups answer 0,
 * -1 or null.
 */
#include "core/runtime/records/record_queries.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace lw {

void CopyColorParamsToItem(SLWColorParams* item, const SLWColorParams* source) {
  if (item == nullptr) return;
  *item = source != nullptr ? *source : SLWColorParams::Defaults();
}

void CopyColorParamsToAdjust(SLWColorAdjustRecord* record, const SLWColorParams* source) {
  if (record == nullptr) return;
  // Must come before the copy: it clears the two trailing words, which the copy does not reach.
  // For the same reason source must not point into this record, since it would be zeroed before
  // being read.
  std::memset(record, 0, sizeof *record);
  CopyColorParamsToItem(&record->params, source);
}

void SetGreyLevel(SLWColourValue* colour, uint8_t level) {
  if (colour == nullptr) return;
  const float v = static_cast<float>(level) / 255.0f;
  *colour = {v, v, v, 1.0f};
}

void ClearColourValues(SLWColourValue* colour) {
  if (colour == nullptr) return;
  *colour = {0.0f, 0.0f, 0.0f, 1.0f};
}

void SetClampedGrey(SLWColourValue* colour, float value) {
  if (colour == nullptr) return;
  // NaN fails the comparison and so takes the 0.0 branch; std::min(value, 1.0f) alone would pass
  // NaN through.
  const float v = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
  *colour = {v, v, v, 1.0f};
}

namespace {

// (available, set) of the table; false for kinds outside 0..3.
bool ModeOfKind(int32_t kind, int32_t subKind, int32_t limit, bool use119, uint32_t groupWord,
                uint32_t* available, uint32_t* set) {
  const uint32_t grouped = use119 ? 119 : 55;
  switch (kind) {
    case 3:
      if (subKind == 3 || subKind == 4) {
        *available = 3;
        *set = 3;
      } else if (subKind == 5) {
        *available = grouped;
        *set = groupWord;
      } else {
        *available = 41;
        *set = 1;
      }
      return true;
    case 0:
    case 1:
      // Only kinds 0 and 1 look at the limit, and they ignore subKind; kind 3 is decided by
      // subKind alone.
      if (limit != kSetupNoLimit) {
        *available = grouped;
        *set = groupWord;
      } else {
        *available = 1;
        *set = 1;
      }
      return true;
    case 2:
      *available = 1;
      *set = 1;
      return true;
    default:
      *available = 0;
      *set = 0;
      return false;
  }
}

}  // namespace

int MapDeviceKindToMode(const SLWResourceDeviceDesc* device, SLWResourceSetup* setup, int32_t value,
                        int32_t limit, uint32_t addBits, uint32_t removeBits) {
  if (device == nullptr || setup == nullptr) return 0;
  // These fields are copied before the kind is judged, so an unknown kind still leaves them filled
  // in; reserved is not written.
  setup->kind = device->kind;
  setup->subKind = device->subKind;
  setup->flags = device->flags;
  setup->value = value;
  setup->extraWord = device->extraWord;
  uint32_t available = 0;
  uint32_t set = 0;
  const bool known = ModeOfKind(device->kind, device->subKind, limit, (device->flags & 0x802) != 0,
                                static_cast<uint32_t>(device->groupWord), &available, &set);
  // An unknown kind ends here, so neither 0x80 nor the add bits reach the set-up.
  if (!known) {
    setup->available = 0;
    setup->set = 0;
    return 0;
  }
  available |= kSetupAvailableBase;
  // Adding comes before removing, so a bit in both masks ends up cleared, and removeBits can even
  // take out 0x80. With 119, group word 0x66 and removeBits 0x20, available goes 0x77, 0xF7, 0xD7
  // and set becomes 0x46.
  setup->available = (available | addBits) & ~removeBits;
  setup->set = (set | addBits) & ~removeBits;
  return 1;
}

int MapDeviceKindToMode(SLWResourceSetup* setup, int32_t value, int32_t limit, int use119,
                        int writeSet) {
  if (setup == nullptr) return 0;
  uint32_t available = 0;
  uint32_t set = 0;
  const bool known = ModeOfKind(setup->kind, setup->subKind, limit, use119 != 0,
                                static_cast<uint32_t>(value), &available, &set);
  setup->available = known ? available | kSetupAvailableBase : 0;
  // A known kind keeps its old set word when writeSet is 0; an unknown kind clears it regardless,
  // as ModeOfKind has put 0 into set.
  if (writeSet != 0 || !known) setup->set = set;
  return known ? 1 : 0;
}

int32_t FolderNumberOfPath(const char16_t* path) {
  if (path == nullptr) return -1;
  size_t length = 0;
  size_t last = static_cast<size_t>(-1);
  for (; path[length] != 0; ++length) {
    if (path[length] == u'\\' || path[length] == u'/') last = length;
  }
  // The separator counts in length - last: "D:\a\1234" gives 9 - 4 = 5 and passes, "D:\a\123"
  // gives 4 and fails. The test for no separator is needed by itself, because subtracting the
  // marker wraps to length + 1.
  if (length <= 4 || last == static_cast<size_t>(-1) || length - last <= 4) return -1;
  // The integer conversion of the C library: blanks, sign, digits; clamped to int32.
  const char16_t* p = path + last + 1;
  while (*p == u' ' || (*p >= u'\t' && *p <= u'\r')) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  int64_t v = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    // Capping at 2^31 on each step keeps v * 10 from overflowing however many digits follow. The
    // cap is one above INT32_MAX so that a negative number can still reach INT32_MIN.
    v = std::min<int64_t>(v * 10 + (*p - u'0'), int64_t{1} << 31);
  }
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

const SLWDeviceInfo* FindDeviceByUid(const SLWArray<SLWDeviceInfo>* devices, const char16_t* uid) {
  if (devices == nullptr || uid == nullptr || uid[0] == 0) return nullptr;
  constexpr size_t kUidChars = sizeof(SLWDeviceInfo::uidStr) / sizeof(char16_t);
  for (int32_t i = 0; i < devices->count; ++i) {
    const SLWDeviceInfo& d = devices->data[i];
    size_t n = 0;
    while (n < kUidChars && d.uidStr[n] != 0 && d.uidStr[n] == uid[n]) ++n;
    // The scan stops at a difference, at the end of the text or at the end of the field. Inside
    // the field only two terminators are equal there; a completely filled field matches only if
    // uid ends exactly at its length. The result points into the array's own storage.
    if (n < kUidChars ? d.uidStr[n] == uid[n] : uid[n] == 0) return &d;
  }
  return nullptr;
}

int FindDeviceIndexByResId(int32_t* index, const SLWArray<SLWDeviceInfo>* devices, int32_t resID) {
  // Set before the null test, so a missing array also leaves -1 behind.
  if (index != nullptr) *index = -1;
  if (devices == nullptr) return 0;
  for (int32_t i = 0; i < devices->count; ++i) {
    if (devices->data[i].resID == resID) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

void CopyPresetValues(SLWManualMPPreset* destination, const SLWManualMPPreset* source) {
  if (destination == nullptr || source == nullptr) return;
  // Words 0..11 are the preset's leading words; 0 (valid) and 2 are not copied.
  static_assert(offsetof(SLWManualMPPreset, iWords2) == 12 * sizeof(int32_t));
  auto* to = reinterpret_cast<uint8_t*>(destination);
  const auto* from = reinterpret_cast<const uint8_t*>(source);
  // Byte 4 is word 1; byte 12 starts words 3 to 11, which end at byte 48, where iWords2 begins.
  // The assertion above guards these offsets against a changed layout.
  std::memcpy(to + 4, from + 4, 4);
  std::memcpy(to + 12, from + 12, 9 * 4);
}

int HasNonZeroPair(int32_t first, int32_t second) {
  return first != 0 || second != 0 ? 1 : 0;
}

int HasDataAndFlag(int32_t first, int32_t flag) {
  return first != 0 && flag != 0 ? 1 : 0;
}

}  // namespace lw
