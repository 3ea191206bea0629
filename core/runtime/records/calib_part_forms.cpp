/*
 * Turns the geometry block and the manual mapping-point set into raw bytes and reports how many
 * bytes each form takes. The set's fixed header and each of its entries are written as stored,
 * while the entry count is cleaned up first by a helper that the size function shares, so size and
 * output agree. A caller can therefore size a buffer first and then fill it through the advancing
 * cursor.
 */
#include "core/runtime/records/calib_part_forms.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/runtime/files/transfer_io.h"

namespace lw {
namespace {

static_assert(std::is_trivially_copyable_v<SLWRoundCaveGeometry>);
static_assert(std::is_trivially_copyable_v<SLWManualMPEntry>);
static_assert(std::is_standard_layout_v<SLWManualMPPreset>);
// The header is written as one run from the start of the preset, so it has to end exactly where
// headerSize begins; a field added before that would shift the form.
static_assert(offsetof(SLWManualMPPreset, headerSize) == kManualMPHeaderBytes);

// A missing array or a negative count yields 0, so the entry loop never runs on them; a count of
// -3 gives the size of an empty set.
int32_t EntryCount(const SLWManualMPPreset& preset) {
  return preset.entries.data != nullptr ? std::max(preset.entries.count, 0) : 0;
}

template <typename Writer>
bool PutManualMPSet(Writer& writer, const SLWManualMPPreset& preset) {
  const int32_t count = EntryCount(preset);
  // The cleaned count goes out, not the stored word, so a reader finds exactly as many entries as
  // follow.
  if (!writer.Put(&preset, kManualMPHeaderBytes) || !writer.PutValue(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!writer.Put(&preset.entries.data[i], sizeof(SLWManualMPEntry))) return false;
  }
  return true;
}

}  // namespace

uint64_t GeometryBlockSize() {
  return kGeometryBlockBytes;
}

int GeometryBlockToMemory(uint8_t** cursor, const uint8_t* end, const SLWRoundCaveGeometry* block) {
  MemoryTransferWriter writer(cursor, end);
  if (block == nullptr || !writer.Usable()) return 0;
  return writer.Put(block, kGeometryBlockBytes) ? 1 : -1;
}

int GeometryBlockToFile(FILE* file, const SLWRoundCaveGeometry* block) {
  StreamTransferWriter writer(file);
  if (block == nullptr || !writer.Usable()) return 0;
  return writer.Put(block, kGeometryBlockBytes) ? 1 : -1;
}

int CopyGeometryBlock(SLWRoundCaveGeometry* destination, const SLWRoundCaveGeometry* source) {
  if (destination == nullptr || source == nullptr) return 0;
  // memmove also allows source and destination to overlap or be the same block.
  std::memmove(static_cast<void*>(destination), source, kGeometryBlockBytes);
  return 1;
}

void ClearGeometryBlock(SLWRoundCaveGeometry* block) {
  if (block != nullptr) std::memset(static_cast<void*>(block), 0, kGeometryBlockBytes);
}

uint64_t ManualMPSetSize(const SLWManualMPPreset* preset) {
  if (preset == nullptr) return 0;
  // The product is formed in 64 bits; three entries give 1604 + 4 + 3 * 1548 = 6252.
  return kManualMPHeaderBytes + sizeof(int32_t) +
         uint64_t{sizeof(SLWManualMPEntry)} * static_cast<uint64_t>(EntryCount(*preset));
}

int ManualMPSetToMemory(uint8_t** cursor, const uint8_t* end, const SLWManualMPPreset* preset) {
  MemoryTransferWriter writer(cursor, end);
  if (preset == nullptr || !writer.Usable()) return 0;
  return PutManualMPSet(writer, *preset) ? 1 : -1;
}

}  // namespace lw
