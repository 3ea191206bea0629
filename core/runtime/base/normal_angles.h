#pragma once
// The angles between the surface normal of a grid point and those of its neighbours, used to
// find creases in measured 3D grids.
#include <cstdint>

namespace lw {

// One grid point's unit normal; points without a measurement are not valid.
struct SLWNormalEntry {
  float normal[3];
  int32_t bValid;
};

// Compares the normal of point (row, column) with the valid neighbours in the row above and the
// row below (columns column - 1 .. column + 1, clipped to 0 .. lastColumn) and left and right in
// its own row. Each angle is acos of the dot product (clamped to -1 .. 1), in radians. maximum
// receives the largest angle, mean their sum over the number of neighbours; no neighbour gives
// 0 for both. rows holds lastRow + 1 row pointers of lastColumn + 1 entries each.
void NeighbourNormalAngles(int32_t lastColumn, float* maximum, float* mean, int32_t column,
                           int32_t row, const SLWNormalEntry* const* rows, int32_t lastRow);

}  // namespace lw
