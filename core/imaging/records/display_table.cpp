#include "core/imaging/records/display_table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/imaging/images/pixel_formats.h"

namespace lw {

// The stored row layout: +4 set path, +264 core name, +336 count, +340 references.
static_assert(kDisplayTableHead + offsetof(SLWDisplayTableEntry, szCore) == 264);
static_assert(kDisplayTableHead + offsetof(SLWDisplayTableEntry, bUsed) == 336);
static_assert(kDisplayTableHead + offsetof(SLWDisplayTableEntry, references) == 340);

int32_t DisplayTableEntryCount(const SLWImage* table) {
  if (table == nullptr || table->desc.tImage != LW_PF_RECORD596 || table->desc.Width < 1 ||
      table->desc.Height < 1 || table->planes.count < 1 || table->planes.data == nullptr) {
    return -1;
  }
  const SLWImageBuffer* plane = table->planes.data[0];
  if (plane == nullptr || plane->data == nullptr) return -1;
  const uint64_t count =
      static_cast<uint64_t>(table->desc.Width) * static_cast<uint64_t>(table->desc.Height);
  // The head is the first row's reserved word: each entry read ends inside its own row, so the
  // rows alone hold them all (a table with a trailing head word is taken too).
  static_assert(kDisplayTableHead + sizeof(SLWDisplayTableEntry) <= kDisplayTableEntrySize);
  if (count > INT32_MAX || count * kDisplayTableEntrySize > static_cast<uint64_t>(plane->size)) {
    return -1;
  }
  return static_cast<int32_t>(count);
}

int ReadDisplayTableEntry(const SLWImage* table, int32_t i, SLWDisplayTableEntry* entry) {
  const int32_t count = DisplayTableEntryCount(table);
  if (i < 0 || i >= count) return 0;
  const uint8_t* at = table->planes.data[0]->data + kDisplayTableHead +
                      static_cast<size_t>(i) * kDisplayTableEntrySize;
  std::memcpy(entry, at, sizeof(*entry));
  entry->szCalibSet[sizeof(entry->szCalibSet) - 1] = '\0';
  entry->szCore[sizeof(entry->szCore) - 1] = '\0';
  return 1;
}

int32_t DisplayTableReferenceCount(const SLWDisplayTableEntry& entry) {
  return std::clamp(entry.bUsed, 0, kDisplayTableMaxReferences);
}

}  // namespace lw
