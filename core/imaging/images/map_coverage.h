#pragma once
// Where a point map has valid points and how densely: the summary the map analysis gives of a
// display's warp map. Export displays keep one, and the warp/blend writer stores its sixteen
// values (everything after the valid word) in each block header.
#include <cstddef>
#include <cstdint>

namespace lw {

#pragma pack(push, 4)
struct SLWMapCoverage {
  int32_t bValid;     // 1 when the analysis succeeded
  float firstColumn;  // smallest column with a valid point
  float firstRow;
  float lastColumn;
  float lastRow;
  float stepX;  // mean content distance per column
  float stepY;  // mean content distance per row
  float count;  // number of valid points
  float minX, minY, maxX, maxY;
  int32_t reserved;
  uint64_t subRect[2];  // the caller's pair: the sub-rectangle of combined split parts
};
#pragma pack(pop)
static_assert(sizeof(SLWMapCoverage) == 68);
static_assert(offsetof(SLWMapCoverage, subRect) == 52);

// The bytes after the valid word, as a warp block header stores them.
inline constexpr size_t kMapCoverageValuesBytes = sizeof(SLWMapCoverage) - sizeof(int32_t);

}  // namespace lw
