#pragma once
// What the core reports about the content of its displays: a 96-byte summary, the selected entry
// and one 512-byte entry per display, filled from the display's record part by part according to
// the record's flag word.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"

namespace lw {

struct SLWDisplayContentEntry {
  int32_t bValid;
  char16_t name[128];
  uint8_t reserved0[144];
  int32_t iValue;
  uint64_t values[3];
  int32_t size[2];
  int32_t position[2];
  double geometry[2];
  float factors[3];
  uint8_t block[32];
  int32_t iBlockWord;
};
static_assert(sizeof(SLWDisplayContentEntry) == 512);
static_assert(offsetof(SLWDisplayContentEntry, iValue) == 404);
static_assert(offsetof(SLWDisplayContentEntry, values) == 408);
static_assert(offsetof(SLWDisplayContentEntry, size) == 432);
static_assert(offsetof(SLWDisplayContentEntry, position) == 440);
static_assert(offsetof(SLWDisplayContentEntry, factors) == 464);
static_assert(offsetof(SLWDisplayContentEntry, block) == 476);

// The entries a scheduler collects for message 39 (the payload of its completion): one per
// display it shows, appended in turn.
using SLWDisplayContentEntryArray = SLWArray<SLWDisplayContentEntry>;

// The parts of a display record that an entry is filled from; fFlags tells which are present.
struct SLWDisplayContentSource {
  uint32_t fFlags;
  char16_t name[128];  // 0x20
  int32_t iValue;      // 0x04
  uint64_t values[3];  // 0x08
  int32_t size[2];     // 0x200
  int32_t offset[2];   // 0x10: added to the position
  double geometry[2];  // 0x2000, with factors
  float factors[3];
  uint8_t block[32];  // 0x4000, with iBlockWord
  int32_t iBlockWord;
};

inline constexpr uint32_t kContentValue = 0x04;
inline constexpr uint32_t kContentValues = 0x08;
inline constexpr uint32_t kContentOffset = 0x10;
inline constexpr uint32_t kContentName = 0x20;
inline constexpr uint32_t kContentSize = 0x200;
inline constexpr uint32_t kContentGeometry = 0x2000;
inline constexpr uint32_t kContentBlock = 0x4000;

// Clears the entry and copies the parts the source has. The entry is valid when value, geometry
// and block are all present and the three factors exceed 1e-7. Returns bValid (0 without source).
int FillDisplayContentEntry(SLWDisplayContentEntry* entry, const SLWDisplayContentSource* source);

struct SLWDisplayContentInfo {
  uint8_t header[96];
  int32_t iSelected = -1;
  int32_t qEntries = 0;
  SLWArray<SLWDisplayContentEntry> entries;  // zeroed entries

  SLWDisplayContentInfo() {
    Reset();
    entries.Init();  // room for 5
  }
  // Clears the summary, no selection, no entries counted (the entries stay to their array).
  void Reset();
};

}  // namespace lw
