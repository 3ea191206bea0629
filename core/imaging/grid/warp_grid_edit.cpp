// Crop and ReduceToCorners of SLWWarpGrid (declared in warp_grid.h).
#include <limits>
#include <new>

#include "core/imaging/grid/warp_grid.h"

namespace lw {

namespace {

// Gate for both edits: Crop finds points by row and column and ReduceToCorners by corner flags, so
// a point list, a null grid or fewer than four points is refused before anything changes.
bool IsEditableGrid(const SLWWarpGrid* grid) {
  return grid != nullptr && grid->tPtTopo == kGridTopoRegular && grid->points.count >= 4 &&
         grid->points.data != nullptr;
}

// Fresh storage of n constructed entries; false when it cannot be had.
bool MakeEntries(SLWGridEntryArray* array, uint64_t n) {
  // Extend takes a signed 32-bit count, so a larger n has to be refused before the cast.
  if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  try {
    return array->Init() == 1 && array->Extend(static_cast<int32_t>(n)) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Row and column flags are different bits, so the sum acts as a union: top 2 plus right 8 gives
// 10, and an inner point gives 0. Needs rows and cols of at least 2, or first and last would
// coincide.
int32_t EdgeFlags(uint32_t i, uint32_t rows, uint32_t j, uint32_t cols) {
  const int32_t row = i == 0 ? kGridEdgeTop : (i == rows - 1 ? kGridEdgeBottom : 0);
  const int32_t column = j == 0 ? kGridEdgeLeft : (j == cols - 1 ? kGridEdgeRight : 0);
  return row + column;
}

}  // namespace

int SLWWarpGrid::Crop(SLWWarpGrid* grid, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!IsEditableGrid(grid)) return 0;
  const int64_t oldRows = grid->qPtRows;
  const int64_t oldCols = grid->qPtCols;
  // A header whose size the points do not fill is not cropped.
  if (oldRows * oldCols > grid->points.count) return 0;
  // Negative margins count as 0, so a crop can't enlarge the grid.
  const int64_t l = left > 0 ? left : 0;
  const int64_t t = top > 0 ? top : 0;
  const int64_t r = right > 0 ? right : 0;
  const int64_t b = bottom > 0 ? bottom : 0;
  const int64_t rows = oldRows - t - b;
  const int64_t cols = oldCols - l - r;
  if (rows < 2 || cols < 2) return 0;
  if (rows == oldRows && cols == oldCols) return 1;
  // The result is built aside, so a failed allocation returns -1 with the grid unchanged.
  SLWGridEntryArray fresh;
  if (!MakeEntries(&fresh, static_cast<uint64_t>(rows * cols))) return -1;
  for (int64_t i = 0; i < rows; ++i) {
    for (int64_t j = 0; j < cols; ++j) {
      SLWGridEntry& entry = fresh.data[i * cols + j];
      // In a 5 x 5 grid with l = 1 and t = 1, new point (0, 0) comes from index 1 * 5 + 1 = 6.
      entry = grid->points.data[(t + i) * oldCols + l + j];
      // The copied flags describe the old position; an inner point may now lie on an edge.
      entry.fPos = EdgeFlags(static_cast<uint32_t>(i), static_cast<uint32_t>(rows),
                             static_cast<uint32_t>(j), static_cast<uint32_t>(cols));
    }
  }
  grid->points.Swap(fresh);
  grid->qPtRows = static_cast<uint32_t>(rows);
  grid->qPtCols = static_cast<uint32_t>(cols);
  return 1;
}

int SLWWarpGrid::ReduceToCorners(SLWWarpGrid* grid) {
  if (!IsEditableGrid(grid)) return 0;
  SLWGridEntryArray corners;
  if (!MakeEntries(&corners, 4)) return -1;
  for (int32_t i = 0; i < grid->points.count; ++i) {
    const SLWGridEntry& point = grid->points.data[i];
    // Corners are found by flags, not by the header's size. A slot without a match keeps its
    // constructed entry, and a repeated corner flag lets the last point win.
    const int32_t slot = point.fPos == 6    ? 0
                         : point.fPos == 10 ? 1
                         : point.fPos == 20 ? 2
                         : point.fPos == 24 ? 3
                                            : -1;
    if (slot >= 0) corners.data[slot] = point;
  }
  // InitWarpGrid resets both ratios and empties the points, so the ratios are saved first and the
  // corners swapped in afterwards.
  const float viewRatio = grid->viewRatio;
  const float prjRatio = grid->prjRatio;
  InitWarpGrid(grid);
  grid->points.Swap(corners);
  grid->tPtTopo = kGridTopoRegular;
  grid->tPtInterpolate = 2;
  grid->tPtExtrapolate = 0;
  grid->qPtRows = 2;
  grid->qPtCols = 2;
  grid->viewRatio = viewRatio;
  grid->prjRatio = prjRatio;
  return 1;
}

}  // namespace lw
