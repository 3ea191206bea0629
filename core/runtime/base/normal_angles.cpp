/*
 * Compares the normal at one grid point with those around it and reports the largest and the mean
 * angle. One lambda gathers maximum, sum and count for every neighbour, whichever row it is in.
 */
#include "core/runtime/base/normal_angles.h"

#include <algorithm>
#include <cmath>

namespace lw {

void NeighbourNormalAngles(int32_t lastColumn, float* maximum, float* mean, int32_t column,
                           int32_t row, const SLWNormalEntry* const* rows, int32_t lastRow) {
  // Zeroing first lets every early return leave 0 behind; either output may be null.
  if (maximum != nullptr) *maximum = 0.0f;
  if (mean != nullptr) *mean = 0.0f;
  if (rows == nullptr || row < 0 || row > lastRow || column < 0 || column > lastColumn ||
      rows[row] == nullptr) {
    return;
  }
  const float* centre = rows[row][column].normal;
  float largest = 0.0f;
  double sum = 0.0;
  int32_t count = 0;
  auto compare = [&](int32_t r, int32_t c) {
    if (rows[r] == nullptr) return;
    const SLWNormalEntry& n = rows[r][c];
    if (n.bValid == 0) return;
    const float dot = centre[0] * n.normal[0] + centre[1] * n.normal[1] + centre[2] * n.normal[2];
    // Rounding can push the dot product just past 1, where acos gives NaN.
    const float angle = std::acos(std::clamp(dot, -1.0f, 1.0f));
    largest = std::max(largest, angle);
    sum += angle;
    ++count;
  };
  // Column 0 with lastColumn 2 gives the range 0 .. 1.
  const int32_t first = std::max(0, column - 1);
  const int32_t last = std::min(lastColumn, column + 1);
  for (int32_t r : {row - 1, row + 1}) {
    if (r < 0 || r > lastRow) continue;
    for (int32_t c = first; c <= last; ++c) compare(r, c);
  }
  if (column > 0) compare(row, column - 1);
  if (column < lastColumn) compare(row, column + 1);
  // Without a valid neighbour the mean would divide by zero.
  if (count == 0) return;
  if (maximum != nullptr) *maximum = largest;
  if (mean != nullptr) *mean = static_cast<float>(sum / count);
}

}  // namespace lw
