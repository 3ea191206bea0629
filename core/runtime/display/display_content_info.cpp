/*
 * Builds one display's report entry from the parts its source record flags as present. The entry
 * is zeroed first, so a part without its flag reads as 0 and bValid stays 0 until the last test
 * sets it. Size has to be handled before offset, because the offset is added to a position that
 * starts out as the size.
 */
#include "core/runtime/display/display_content_info.h"

#include <cstring>

namespace lw {

int FillDisplayContentEntry(SLWDisplayContentEntry* entry, const SLWDisplayContentSource* source) {
  if (entry == nullptr) return 0;
  std::memset(entry, 0, sizeof(*entry));
  if (source == nullptr) return 0;
  const uint32_t f = source->fFlags;
  if (f & kContentName) {
    // At most 127 of the 128 units are copied, so the zeroed last unit still ends a name that came
    // without a terminator.
    size_t n = 0;
    while (n < 127 && source->name[n] != u'\0') ++n;
    std::memcpy(entry->name, source->name, n * sizeof(char16_t));
  }
  if (f & kContentValue) entry->iValue = source->iValue;
  if (f & kContentValues) std::memcpy(entry->values, source->values, sizeof(entry->values));
  if (f & kContentSize) {
    for (int i = 0; i < 2; ++i) entry->size[i] = entry->position[i] = source->size[i];
  }
  if (f & kContentOffset) {
    // With size 1920 and offset 10 the position becomes 1930; without a size part it is the offset
    // alone, counted from 0.
    for (int i = 0; i < 2; ++i) entry->position[i] += source->offset[i];
  }
  if (f & kContentGeometry) {
    std::memcpy(entry->geometry, source->geometry, sizeof(entry->geometry));
    std::memcpy(entry->factors, source->factors, sizeof(entry->factors));
  }
  if (f & kContentBlock) {
    std::memcpy(entry->block, source->block, sizeof(entry->block));
    entry->iBlockWord = source->iBlockWord;
  }
  constexpr uint32_t kNeeded = kContentValue | kContentGeometry | kContentBlock;
  // A NaN factor fails these comparisons too and leaves the entry invalid.
  if ((f & kNeeded) == kNeeded && entry->factors[0] > 1e-7f && entry->factors[1] > 1e-7f &&
      entry->factors[2] > 1e-7f) {
    entry->bValid = 1;
  }
  return entry->bValid;
}

void SLWDisplayContentInfo::Reset() {
  std::memset(header, 0, sizeof(header));
  iSelected = -1;
  qEntries = 0;
}

}  // namespace lw
