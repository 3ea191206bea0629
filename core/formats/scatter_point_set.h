#pragma once
// The point set of a scatter calibration: eleven tuning values (the header) and numbered point
// pairs. The scatter-calibration session loads it from the point file "CaveLB.pts"; display
// nodes keep one; the transfer form and the set files store it as one block: the 44-byte
// header, an int32 count N, then N points of 28 bytes (48 + 28 N bytes, little-endian).
#include <cstdint>
#include <cstdio>

#include "core/runtime/base/array.h"

namespace lw {

// One point pair (also its layout in files and buffers); new entries are zero.
struct SLWScatterPoint {
  int32_t id;
  int32_t a[3];
  int32_t b[3];
};
static_assert(sizeof(SLWScatterPoint) == 28);

using SLWScatterPointArray = SLWArray<SLWScatterPoint>;

inline constexpr int kScatterHeaderValues = 11;

struct SLWScatterPointSet {
  // factor0 (1.0), value1 (1000.0), then nine factors (1.0).
  float header[kScatterHeaderValues];
  int32_t headerSize = static_cast<int32_t>(sizeof(header));
  SLWScatterPointArray points;

  // Header defaults, no points with room for 5.
  SLWScatterPointSet();
  SLWScatterPointSet(const SLWScatterPointSet&) = delete;
  SLWScatterPointSet& operator=(const SLWScatterPointSet&) = delete;

  // Point count 0 (storage kept) and header defaults.
  void Reset();
  // Point storage freed and header defaults.
  void Release();
  // Point storage freed; the header stays.
  void ReleasePoints();
  // Header and points; 0 when the points cannot be copied (the header is then not copied).
  int CopyFrom(const SLWScatterPointSet& source);

  void SetHeaderDefaults();
};
static_assert(sizeof(SLWScatterPointSet().header) == 44);
// The name display nodes give their scatter-calibration part.
using SLWScatterCalibData = SLWScatterPointSet;

// Bytes of the block: 48 + 28 x points.
uint64_t GetScatterPointSetSize(const SLWScatterPointSet* set);
// Writes the block at the cursor and advances it. 1; 0 for a null cursor, end or set, or a
// cursor not below the end; -1 when the room left is too small for the next part (header,
// count, points: what fitted stays written).
int WriteScatterPointSet(uint8_t** cursor, const SLWScatterPointSet* set, const uint8_t* end);
// Header, count and points with one write each. 1; 0 for a null file; -1 when a write fails.
int WriteScatterPointSetFile(FILE* file, const SLWScatterPointSet* set);
// Releases the set and reads the block. 1 (a count of 0 or below gives an empty set); 0 for a
// null cursor or end or an exhausted buffer (set untouched); -1 when a part is short or the
// points cannot be had (the set is then released). A count larger than the bytes that follow
// is refused before anything is allocated for it.
int ReadScatterPointSet(const uint8_t** cursor, SLWScatterPointSet* set, const uint8_t* end);
int ReadScatterPointSetFile(FILE* file, SLWScatterPointSet* set);

// The point file of the scatter calibration, opened by its bare name in the current folder.
inline constexpr const char* kScatterPointFileName = "CaveLB.pts";
// Reads the point file at path: a count line [N], N point lines [id] [a0 a1 a2] [b0 b1 b2]
// (lines shorter than 2 characters skipped), then [factor0] [value1] (clamped to 0..10 and to 0
// or more). Lines are read 1023 characters at a time. 1; 0 when the file cannot be opened; -1
// for a missing or negative count (set untouched) or any later fault (set released).
int LoadScatterPointFile(SLWScatterPointSet* set, const char* path);
// The same with "CaveLB.pts".
int LoadScatterPointFile(SLWScatterPointSet* set);

}  // namespace lw
