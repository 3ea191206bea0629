/*
 * Rewrites one half of each grid point in place: positions by division, or textures from an even
 * lattice. Both functions finish their checks and allocation before the first write, so a 0 or -1
 * return leaves the grid as it was.
 */
#include "core/imaging/grid/grid_scaling.h"

#include <cmath>
#include <new>
#include <vector>

namespace lw {
namespace {

constexpr int32_t kTopLeft = kGridEdgeTop | kGridEdgeLeft;
constexpr int32_t kBottomRight = kGridEdgeBottom | kGridEdgeRight;

}  // namespace

int ScaleGridPositions(SLWWarpGrid* grid, float sx, float sy) {
  // Written as a negated >= so that a NaN factor is refused too. A negative factor passes and
  // mirrors its axis.
  if (grid == nullptr || grid->points.count < 1 || !(std::abs(sx) >= 1e-7f) ||
      !(std::abs(sy) >= 1e-7f)) {
    return 0;
  }
  for (int32_t i = 0; i < grid->points.count; ++i) {
    SLWVCVector& p = grid->points.data[i].Position;
    p.X /= sx;
    p.Y /= sy;
  }
  return 1;
}

int SetGridTextureLattice(SLWWarpGrid* grid, const SLWContentRect* rect) {
  // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32.
  if (grid == nullptr || rect == nullptr || rect->bValid == 0 || grid->points.count <= 3 ||
      grid->tPtTopo != kGridTopoRegular || grid->tPtInterpolate == 2 || grid->qPtRows < 2 ||
      grid->qPtCols < 2 ||
      uint64_t(grid->points.count) != uint64_t(grid->qPtRows) * grid->qPtCols ||
      grid->points.data[0].fPos != kTopLeft ||
      grid->points.data[grid->points.count - 1].fPos != kBottomRight) {
    return 0;
  }
  const uint32_t rows = grid->qPtRows, cols = grid->qPtCols;
  std::vector<float> lattice;
  try {
    lattice.resize(cols);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const float stepX = (rect->right - rect->left) / float(cols - 1);
  for (uint32_t j = 0; j < cols; ++j) {
    // Both ends are copied from the rectangle, so rounding in left + stepX * j cannot move the
    // border columns.
    lattice[j] = j == 0 ? rect->left : j == cols - 1 ? rect->right : rect->left + stepX * float(j);
  }
  const float stepY = (rect->bottom - rect->top) / float(rows - 1);
  for (uint32_t i = 0; i < rows; ++i) {
    const float y = i == 0          ? rect->top
                    : i == rows - 1 ? rect->bottom
                                    : rect->top + stepY * float(i);
    for (uint32_t j = 0; j < cols; ++j) {
      SLWVCVector& t = grid->points.data[size_t(i) * cols + j].Texture;
      t.X = lattice[j];
      t.Y = y;
    }
  }
  return 1;
}

}  // namespace lw
