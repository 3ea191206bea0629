/*
 * Goes both ways between a warp grid and the virtual rig's geometry. IdealWarpGrid sends each
 * regular point's projector pixel to the screen and stores the content coordinate it hits as
 * texture. ContentWarpFromGrid cuts a grid into cells of four neighbouring points, finds for each
 * content node a cell whose textures hold it, and interpolates the pixel there. Pixel centres lie
 * at whole numbers in both, hence the 0.5 offsets.
 */
#include "core/imaging/grid/rig_warp_grid.h"

#include <algorithm>
#include <cmath>

namespace lw {
namespace {

struct Cell {
  cv::Point2d t[4];  // textures: top left, top right, bottom left, bottom right
  cv::Point2d p[4];  // positions
  // Bounding box of the textures, a cheap test before the iterative Invert.
  cv::Point2d low, high;
};

cv::Point2d Bilinear(const cv::Point2d (&c)[4], double s, double t) {
  return (c[0] * (1 - s) + c[1] * s) * (1 - t) + (c[2] * (1 - s) + c[3] * s) * t;
}

// The cell coordinates (s, t) whose texture is want; false when the cell does not hold it.
bool Invert(const Cell& cell, const cv::Point2d& want, double* s, double* t) {
  // Newton's method from the cell's centre. A parallelogram is solved by the first step; other
  // shapes need more.
  double a = 0.5, b = 0.5;
  for (int i = 0; i < 12; ++i) {
    const cv::Point2d f = Bilinear(cell.t, a, b) - want;
    const cv::Point2d ds = (cell.t[1] - cell.t[0]) * (1 - b) + (cell.t[3] - cell.t[2]) * b;
    const cv::Point2d dt = (cell.t[2] - cell.t[0]) * (1 - a) + (cell.t[3] - cell.t[1]) * a;
    // ds and dt are the derivatives by s and t. A determinant near 0 means they are parallel or
    // vanish, and the step cannot be solved.
    const double det = ds.x * dt.y - dt.x * ds.y;
    if (std::abs(det) < 1e-18) return false;
    a -= (f.x * dt.y - dt.x * f.y) / det;
    b -= (ds.x * f.y - f.x * ds.y) / det;
  }
  const double eps = 1e-9;
  // The slack keeps a node on an edge shared by two cells from being lost to rounding. The negated
  // form also rejects NaN.
  if (!(a >= -eps && a <= 1 + eps && b >= -eps && b <= 1 + eps)) return false;
  // The number of iterations is fixed, so convergence has to be confirmed by the remaining error.
  const cv::Point2d f = Bilinear(cell.t, a, b) - want;
  if (std::abs(f.x) + std::abs(f.y) > 1e-9) return false;
  *s = a;
  *t = b;
  return true;
}

}  // namespace

int IdealWarpGrid(const lwos::rig::VirtualRig& rig, size_t projector, uint32_t rows, uint32_t cols,
                  SLWWarpGrid* grid) {
  const lwos::rig::Intrinsics& in = rig.model().projectors[projector].intrinsics;
  if (SLWWarpGrid::InitRegular(grid, static_cast<float>(in.width) / in.height, 2, 0, rows, cols) !=
      1) {
    return 0;
  }
  grid->prjRatio = static_cast<float>(in.width) / static_cast<float>(in.height);
  for (int32_t i = 0; i < grid->points.count; ++i) {
    SLWGridEntry& e = grid->points.data[i];
    // Positions are centred with Y up, while u and v run from the top left: (-0.5, 0.5) gives u =
    // v = 0 and pixel (-0.5, -0.5), the outer corner of the first pixel.
    const double u = e.Position.X + 0.5, v = 0.5 - e.Position.Y;
    cv::Vec3d point;
    if (!rig.geometry().ProjectorPixelToSurface(
            projector, {u * in.width - 0.5, v * in.height - 0.5}, &point)) {
      // The grid has already been rebuilt and earlier points hold new textures, so its contents
      // are not usable after a 0.
      return 0;
    }
    const cv::Vec2d content = rig.geometry().screen().ContentOf(point);
    e.Texture = {static_cast<float>(content[0]), static_cast<float>(content[1]), 1.0f};
  }
  return 1;
}

lwos::rig::ContentWarp ContentWarpFromGrid(const SLWWarpGrid& grid, int32_t projectorWidth,
                                           int32_t projectorHeight, int32_t columns, int32_t rows) {
  lwos::rig::ContentWarp warp;
  const uint32_t gr = grid.qPtRows, gc = grid.qPtCols;
  if (grid.tPtTopo != kGridTopoRegular || gr < 2 || gc < 2 ||
      static_cast<uint64_t>(gr) * gc != static_cast<uint64_t>(grid.points.count)) {
    return warp;
  }
  std::vector<Cell> cells;
  for (uint32_t r = 0; r + 1 < gr; ++r) {
    for (uint32_t c = 0; c + 1 < gc; ++c) {
      Cell cell;
      const uint32_t at[4] = {r * gc + c, r * gc + c + 1, (r + 1) * gc + c, (r + 1) * gc + c + 1};
      for (int k = 0; k < 4; ++k) {
        const SLWGridEntry& e = grid.points.data[at[k]];
        cell.t[k] = {e.Texture.X, e.Texture.Y};
        cell.p[k] = {(e.Position.X + 0.5) * projectorWidth - 0.5,
                     (0.5 - e.Position.Y) * projectorHeight - 0.5};
      }
      cell.low = cell.high = cell.t[0];
      for (const cv::Point2d& t : cell.t) {
        cell.low = {std::min(cell.low.x, t.x), std::min(cell.low.y, t.y)};
        cell.high = {std::max(cell.high.x, t.x), std::max(cell.high.y, t.y)};
      }
      cells.push_back(cell);
    }
  }
  // At least two nodes per axis, since the spacing divides by the count less one.
  warp.columns = std::max(columns, 2);
  warp.rows = std::max(rows, 2);
  for (int32_t j = 0; j < warp.rows; ++j) {
    for (int32_t i = 0; i < warp.columns; ++i) {
      const cv::Point2d want(static_cast<double>(i) / (warp.columns - 1),
                             static_cast<double>(j) / (warp.rows - 1));
      // Stays NaN when no cell holds the node. It is stored all the same, so node (i, j) remains
      // at j * columns + i.
      cv::Point2d pixel(NAN, NAN);
      for (const Cell& cell : cells) {
        double s = 0, t = 0;
        if (want.x < cell.low.x - 1e-9 || want.x > cell.high.x + 1e-9 ||
            want.y < cell.low.y - 1e-9 || want.y > cell.high.y + 1e-9 ||
            !Invert(cell, want, &s, &t)) {
          continue;
        }
        pixel = Bilinear(cell.p, s, t);
        // The first cell that fits wins, also where cells overlap in texture.
        break;
      }
      warp.pixels.push_back(pixel);
    }
  }
  return warp;
}

}  // namespace lw
