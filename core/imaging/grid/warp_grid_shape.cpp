/*
 * Measures and moves the points of a warp grid. The functions taking a grid refuse an empty one
 * with 0, and those with an output give it a defined value before they can fail, unless the output
 * pointer is null. Bounds skip flagged points and turn the upward y of positions into downward
 * view coordinates, while the aspect needs a regular grid whose header matches its point count.
 */
#include "core/imaging/grid/warp_grid_shape.h"

#include <algorithm>
#include <cmath>

namespace lw {
namespace {

constexpr float kTiny = 1e-7f;

bool HasAnyPoint(const SLWWarpGrid* grid) {
  return grid != nullptr && grid->points.count > 0 && grid->points.data != nullptr;
}

// Z is ignored: lengths are measured in the view plane.
double Distance(const SLWVCPoint& a, const SLWVCPoint& b) {
  const double dx = static_cast<double>(b.Position.X) - a.Position.X;
  const double dy = static_cast<double>(b.Position.Y) - a.Position.Y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

int GetPointListBounds(int32_t count, const SLWGridEntry* points, SLWBoundsRect* out) {
  if (out == nullptr) return 0;
  *out = {0.0f, 0.0f, 1.0f, 1.0f};
  if (points == nullptr || count < 1) return 0;
  bool any = false;
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int32_t i = 0; i < count; ++i) {
    const SLWGridEntry& p = points[i];
    if ((p.fUse & kPointOutOfBounds) != 0) continue;
    // The first valid point seeds all four extremes; starting from 0 would wrongly pull the origin
    // into the bounds.
    if (!any) {
      minX = maxX = p.Position.X;
      minY = maxY = p.Position.Y;
      any = true;
      continue;
    }
    minX = std::min(minX, p.Position.X);
    maxX = std::max(maxX, p.Position.X);
    minY = std::min(minY, p.Position.Y);
    maxY = std::max(maxY, p.Position.Y);
  }
  // Past this check y is flipped, so the largest y becomes the top: y from -0.5 to 0.125 gives top
  // 0.375 and bottom 1.0.
  if (!any) return 0;
  *out = {minX + 0.5f, 0.5f - maxY, maxX + 0.5f, 0.5f - minY};
  return 1;
}

int WarpGridHasPoints(const SLWWarpGrid* grid) {
  return grid != nullptr && grid->points.count > 3 ? 1 : 0;
}

int ClearPointFlags(SLWWarpGrid* grid) {
  if (!HasAnyPoint(grid)) return 0;
  for (int32_t i = 0; i < grid->points.count; ++i) grid->points.data[i].fUse = 0;
  return 1;
}

int ShiftPoints(SLWWarpGrid* grid, float dx, float dy, int mirror) {
  if (!HasAnyPoint(grid)) return 0;
  for (int32_t i = 0; i < grid->points.count; ++i) {
    SLWVCVector& position = grid->points.data[i].Position;
    position.X += dx;
    position.Y = mirror != 0 ? dy - position.Y : position.Y + dy;
  }
  return 1;
}

int WarpGridBounds(const SLWWarpGrid* grid, SLWBoundsRect* out) {
  // Passing no points still lets the callee write the whole-view default and handle a null out.
  if (!HasAnyPoint(grid)) return GetPointListBounds(0, nullptr, out);
  return GetPointListBounds(grid->points.count, grid->points.data, out);
}

int WarpGridAspect(const SLWWarpGrid* grid, float ratio, float* out) {
  if (out == nullptr) return 0;
  *out = 0.0f;
  // Written as a negated comparison so that a NaN ratio is refused too.
  if (!HasAnyPoint(grid) || grid->points.count <= 3 || !(ratio > kTiny) ||
      grid->tPtTopo != kGridTopoRegular) {
    return 0;
  }
  const uint64_t rows = grid->qPtRows;
  const uint64_t cols = grid->qPtCols;
  // The indexing below relies on this match. As the count is above 3, it also rules out zero rows
  // or columns.
  if (rows * cols != static_cast<uint64_t>(grid->points.count)) return 0;
  const SLWGridEntry* p = grid->points.data;
  double rowSum = 0.0;
  for (uint64_t r = 0; r < rows; ++r) rowSum += Distance(p[r * cols], p[r * cols + cols - 1]);
  double colSum = 0.0;
  const SLWGridEntry* lastRow = p + (rows - 1) * cols;
  for (uint64_t c = 0; c < cols; ++c) colSum += Distance(p[c], lastRow[c]);
  const double rowMean = rowSum / static_cast<double>(rows);
  const double colMean = colSum / static_cast<double>(cols);
  // Guards the division: in a 1 x 4 grid the first row is also the last, so each column has length
  // 0.
  if (!(rowMean > kTiny) || !(colMean > kTiny)) return 0;
  *out = static_cast<float>(ratio * rowMean / colMean);
  return 1;
}

}  // namespace lw
