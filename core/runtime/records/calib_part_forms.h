#pragma once
// Memory and file forms of two small calibration parts the runtime owns: the 56-byte geometry
// block of the round cave (held by calibration records as it is) and the manual mapping-point
// set. Both are byte formats in native (little-endian) order with no padding between items.
//
// Memory writers take the cursor (advanced past what was written), the end of the buffer (one
// past its last byte) and the part: 0 for a null cursor, position, end or part or a position at
// or past the end; -1 as soon as an item would pass the end (items written so far stay, nothing
// past the end is touched); 1 when complete. File writers: 0 for no file or part, -1 for a short
// write, otherwise 1.
#include <cstdint>
#include <cstdio>

#include "core/runtime/records/manual_mp_records.h"
#include "core/runtime/records/round_cave_record.h"

namespace lw {

// --- geometry block: its 56 bytes as stored ---------------------------------------------------
inline constexpr uint64_t kGeometryBlockBytes = 56;
static_assert(sizeof(SLWRoundCaveGeometry) == kGeometryBlockBytes);

uint64_t GeometryBlockSize();
int GeometryBlockToMemory(uint8_t** cursor, const uint8_t* end, const SLWRoundCaveGeometry* block);
int GeometryBlockToFile(FILE* file, const SLWRoundCaveGeometry* block);
// Copies the 56 bytes; 1, or 0 for a missing argument. A record holding the block keeps the
// words it stores after it (its size word 56 and two words 0).
int CopyGeometryBlock(SLWRoundCaveGeometry* destination, const SLWRoundCaveGeometry* source);
// Zeroes the 56 bytes.
void ClearGeometryBlock(SLWRoundCaveGeometry* block);

// --- manual mapping-point set -----------------------------------------------------------------
// The 1604-byte header (the fourteen preset words, then the embedded entry), int32 entry count
// n, n x 1548 bytes of entries: 1608 + 1548 x entries (0 for no set).
inline constexpr uint64_t kManualMPHeaderBytes = 1604;

uint64_t ManualMPSetSize(const SLWManualMPPreset* preset);
int ManualMPSetToMemory(uint8_t** cursor, const uint8_t* end, const SLWManualMPPreset* preset);

}  // namespace lw
