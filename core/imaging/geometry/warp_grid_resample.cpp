// ResamplePositionSpace and ResampleTextureSpace of SLWWarpGrid (declared in warp_grid.h): a
// fresh evenly spaced grid through the homography of the old grid's four corners.
#include <limits>
#include <new>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/geometry/homography_fit.h"
#include "core/imaging/grid/warp_grid.h"

namespace lw {

namespace {

struct Normalised {
  double u, v;
};

// The four corners of a regular grid, in the working list the corner homography is fitted from
// (a normalised position and the texture coordinate, or the other way round), and the corners
// remembered by their exact edge flags.
struct Corners {
  SLWGridEntryArray list;
  Normalised tl{}, tr{}, bl{}, br{};
  int found = 0;  // bits 0..3 for TL, TR, BL, BR
};

// 1 with the corners; 0 when the grid does not have exactly the four corners 6, 10, 20, 24.
int CollectCorners(const SLWWarpGrid* grid, bool textureSpace, Corners* corners) {
  if (grid == nullptr || grid->tPtTopo != kGridTopoRegular || grid->points.count < 4 ||
      grid->points.data == nullptr) {
    return 0;
  }
  corners->list.Init();
  for (int32_t i = 0; i < grid->points.count; ++i) {
    const SLWGridEntry& point = grid->points.data[i];
    const bool rowBit = (point.fPos & (kGridEdgeTop | kGridEdgeBottom)) != 0;
    const bool columnBit = (point.fPos & (kGridEdgeLeft | kGridEdgeRight)) != 0;
    if (!rowBit || !columnBit) continue;
    SLWGridEntry entry = point;
    const float u = point.Position.X + 0.5f;
    const float v = 0.5f - point.Position.Y;
    if (textureSpace) {
      entry.Position = {point.Texture.X, point.Texture.Y, point.Texture.Z};
      entry.Texture = {u, v, point.Texture.Z};
    } else {
      entry.Position = {u, v, point.Position.Z};
    }
    try {
      if (corners->list.PushBack(entry) != 1) return -1;
    } catch (const std::bad_alloc&) {
      return -1;
    }
    const Normalised at =
        textureSpace ? Normalised{point.Texture.X, point.Texture.Y} : Normalised{u, v};
    switch (point.fPos) {
      case 6:
        corners->tl = at;
        corners->found |= 1;
        break;
      case 10:
        corners->tr = at;
        corners->found |= 2;
        break;
      case 20:
        corners->bl = at;
        corners->found |= 4;
        break;
      case 24:
        corners->br = at;
        corners->found |= 8;
        break;
      default:
        break;
    }
  }
  // Spacing needs every corner it interpolates between.
  const int needed = textureSpace ? (1 | 8) : 15;
  if (corners->list.count != 4 || (corners->found & needed) != needed) return 0;
  return 1;
}

// Keeps both ratios and resets the header for rows x cols fresh points; false when they cannot
// be had.
bool ResetForPoints(SLWWarpGrid* grid, uint32_t rows, uint32_t cols) {
  const uint64_t total = uint64_t{rows} * cols;
  if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  const float viewRatio = grid->viewRatio;
  const float prjRatio = grid->prjRatio;
  InitWarpGrid(grid);
  try {
    if (grid->points.Extend(static_cast<int32_t>(total)) != 1) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  grid->qPtRows = rows;
  grid->qPtCols = cols;
  grid->tPtTopo = kGridTopoRegular;
  grid->tPtInterpolate = 0;
  grid->tPtExtrapolate = 0;
  grid->viewRatio = viewRatio;
  grid->prjRatio = prjRatio;
  return true;
}

// (X, Y, W) = H (x, y, 1) divided by W; false when W is exactly 0.
bool Map(const cv::Mat& h, double x, double y, double* outX, double* outY) {
  const double w = h.at<float>(2, 0) * x + h.at<float>(2, 1) * y + h.at<float>(2, 2);
  if (w == 0.0) return false;
  *outX = (h.at<float>(0, 0) * x + h.at<float>(0, 1) * y + h.at<float>(0, 2)) / w;
  *outY = (h.at<float>(1, 0) * x + h.at<float>(1, 1) * y + h.at<float>(1, 2)) / w;
  return true;
}

void SetPoint(SLWGridEntry* entry, uint32_t i, uint32_t rows, uint32_t j, uint32_t cols, double u,
              double v, double tx, double ty) {
  InitGridEntry(entry);
  const int32_t row = i == 0 ? kGridEdgeTop : (i == rows - 1 ? kGridEdgeBottom : 0);
  const int32_t column = j == 0 ? kGridEdgeLeft : (j == cols - 1 ? kGridEdgeRight : 0);
  entry->fPos = row + column;
  entry->Position = {static_cast<float>(u - 0.5), static_cast<float>(0.5 - v), 0.0f};
  entry->Texture = {static_cast<float>(tx), static_cast<float>(ty), 1.0f};
}

int Resample(SLWWarpGrid* grid, uint32_t rows, uint32_t cols, bool textureSpace) {
  rows = rows < 2 ? 2 : rows;
  cols = cols < 2 ? 2 : cols;
  Corners corners;
  const int collected = CollectCorners(grid, textureSpace, &corners);
  if (collected == 0) return 0;
  cv::Mat h;
  bool ok = collected == 1;
  try {
    ok = ok && FindGridHomography(&corners.list, &h) == 1 && ResetForPoints(grid, rows, cols);
    std::vector<double> s(rows);
    std::vector<double> t(cols);
    for (uint32_t i = 0; i < rows; ++i) s[i] = static_cast<double>(i) / (rows - 1);
    for (uint32_t j = 0; j < cols; ++j) t[j] = static_cast<double>(j) / (cols - 1);
    SLWGridEntry* entry = grid->points.data;
    for (uint32_t i = 0; ok && i < rows; ++i) {
      const Normalised a{corners.tl.u + s[i] * (corners.bl.u - corners.tl.u),
                         corners.tl.v + s[i] * (corners.bl.v - corners.tl.v)};
      const Normalised b{corners.tr.u + s[i] * (corners.br.u - corners.tr.u),
                         corners.tr.v + s[i] * (corners.br.v - corners.tr.v)};
      for (uint32_t j = 0; ok && j < cols; ++j, ++entry) {
        double x = 0.0;
        double y = 0.0;
        if (textureSpace) {
          const double tx = corners.tl.u + t[j] * (corners.br.u - corners.tl.u);
          const double ty = corners.tl.v + s[i] * (corners.br.v - corners.tl.v);
          ok = Map(h, tx, ty, &x, &y);
          if (ok) SetPoint(entry, i, rows, j, cols, x, y, tx, ty);
        } else {
          const double u = a.u + t[j] * (b.u - a.u);
          const double v = a.v + t[j] * (b.v - a.v);
          ok = Map(h, u, v, &x, &y);
          if (ok) SetPoint(entry, i, rows, j, cols, u, v, x, y);
        }
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) return 1;
  SLWWarpGrid::Clear(grid);
  return -1;
}

}  // namespace

int SLWWarpGrid::ResamplePositionSpace(SLWWarpGrid* grid, uint32_t rows, uint32_t cols) {
  return Resample(grid, rows, cols, false);
}

int SLWWarpGrid::ResampleTextureSpace(SLWWarpGrid* grid, uint32_t rows, uint32_t cols) {
  return Resample(grid, rows, cols, true);
}

}  // namespace lw
