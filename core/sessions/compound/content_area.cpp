// The compound's content area and the arrangement of displays placed without a camera.
#include "core/sessions/compound/content_area.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

#include "core/imaging/geometry/inscribed_rect.h"
#include "core/imaging/images/opencv_bridge.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kTopLeft = 6, kTopRight = 10, kBottomLeft = 20, kBottomRight = 24;
// A ratio at or below this counts as not given, so zero in the preset means "no ratio".
constexpr float kRatioEpsilon = 1e-7f;
// Limit in pixels on the stored canvas, applied outside fill mode only.
constexpr float kLongestCanvasSide = 3072.0f;

// A four-point grid of the corners (camera pixels), ratios 1 so that aspect ratios given to the
// rectangle fits count in camera pixels.
bool FourCornerGrid(lw::SLWWarpGrid* grid, const cv::Point2f corners[4]) {
  lw::SLWWarpGrid::Clear(grid);
  // On a failed resize the caller's grid is left cleared, so callers must not use it after false.
  if (grid->points.Resize(4) != 1) return false;
  grid->tPtTopo = lw::kGridTopoFourCorners;
  const int32_t flags[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
  for (int i = 0; i < 4; ++i) {
    lw::SLWGridEntry& e = grid->points.data[i];
    // The entry is initialised first, so the position and flag set next are not overwritten.
    lw::InitGridEntry(&e);
    e.fPos = flags[i];
    e.Position = {corners[i].x, corners[i].y, 0.0f};
  }
  return true;
}

// Makes a 2 x 2 grid that ignores the measured displays. Topologies other than the regular one
// become 1. The result, 0 or -1, is what ComputeContentGrid returns, so 1 stays reserved for a
// grid that was really fitted.
int Fallback(const SLWContentGridParams& params, lw::SLWWarpGrid* grid, float viewRatio,
             float prjRatio) {
  const int made = lw::SLWWarpGrid::InitRegular(
      grid, viewRatio, params.topology == lw::kGridTopoRegular ? lw::kGridTopoRegular : 1,
      static_cast<uint32_t>(params.interpolation), 2, 2);
  if (made != 1) return -1;
  grid->prjRatio = prjRatio;
  return 0;
}

// The aspect ratio shared by the displays' pictures, or 1 when there is no common size. Two nodes
// of 1920 x 1080 give 1.78; if one of them is 100 wide the result is 1. Nodes without
// kNodePictureSize have no say.
float ProjectorRatio(const std::vector<SLWContentSource>& nodes) {
  const SLWContentSource* first = nullptr;
  for (const SLWContentSource& n : nodes) {
    if ((n.flags & kNodePictureSize) == 0) continue;
    if (first == nullptr) {
      // Checking the first size is enough: later sizes must equal it, so the division below never
      // meets a zero height.
      if (n.pictureWidth <= 0 || n.pictureHeight <= 0) return 1.0f;
      first = &n;
    } else if (n.pictureWidth != first->pictureWidth || n.pictureHeight != first->pictureHeight) {
      return 1.0f;
    }
  }
  return first != nullptr
             ? static_cast<float>(first->pictureWidth) / static_cast<float>(first->pictureHeight)
             : 1.0f;
}

}  // namespace

// Finds four outer corners from the mapping points, fits a rectangle into them, trims it against
// the coverage mask, then fits the content into what is left. All of this works in camera pixels;
// positions are normalised only at the end. A step that finds nothing goes to Fallback, which also
// receives the two ratios, so they are computed first.
int ComputeContentGrid(const SLWContentGridParams& params,
                       const std::vector<SLWContentSource>& nodes, lw::SLWWarpGrid* grid,
                       int32_t cameraWidth, int32_t cameraHeight) {
  if (grid == nullptr) return -1;
  const int32_t w = cameraWidth, h = cameraHeight;
  // Two pixels per side are the minimum because the normalisation divides by w - 1 and h - 1.
  const bool sized = w >= 2 && h >= 2;
  const float viewRatio = sized ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
  const float prjRatio = ProjectorRatio(nodes);
  if (!sized) return Fallback(params, grid, viewRatio, prjRatio);
  // The corners: the mapping points nearest to each corner of the camera image.
  const cv::Point2f targets[4] = {{0, 0},
                                  {static_cast<float>(w - 1), 0},
                                  {0, static_cast<float>(h - 1)},
                                  {static_cast<float>(w - 1), static_cast<float>(h - 1)}};
  cv::Point2f corners[4];
  double best[4] = {0, 0, 0, 0};
  bool any = false;
  for (const SLWContentSource& n : nodes) {
    // Nodes with fewer than four mapping points do not take part in the corner search.
    if ((n.flags & kNodeMappingPoints) == 0 || n.points == nullptr || n.points->count <= 3) {
      continue;
    }
    for (int32_t i = 0; i < n.points->count; ++i) {
      const cv::Point2f p(n.points->data[i].Position.X, n.points->data[i].Position.Y);
      for (int k = 0; k < 4; ++k) {
        const cv::Point2f d = p - targets[k];
        const double distance = static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y;
        // The first point seen fills all four corners, as best holds no real distance yet. That is
        // why any is set after the loop over the corners and not inside it. On equal distances the
        // earlier point stays, and one point may serve several corners.
        if (!any || distance < best[k]) {
          best[k] = distance;
          corners[k] = p;
        }
      }
      any = true;
    }
  }
  if (!any) return Fallback(params, grid, viewRatio, prjRatio);
  lw::SLWWarpGrid outline;
  if (!FourCornerGrid(&outline, corners)) return Fallback(params, grid, viewRatio, prjRatio);
  // What the displays cover.
  cv::Mat covered(h, w, CV_8U, cv::Scalar(0));
  for (const SLWContentSource& n : nodes) {
    // The map must have exactly the camera's size, since the mask is filled with the same x and y,
    // and at least three channels, since the third is read. A map that does not fit is skipped
    // without failing the whole computation.
    if ((n.flags & kNodeCameraMap) == 0 || n.cameraMap == nullptr || n.cameraMap->desc.Width != w ||
        n.cameraMap->desc.Height != h || n.cameraMap->desc.ChnPerPx < 3) {
      continue;
    }
    const cv::Mat map = lw::PlaneMat(n.cameraMap, 0);
    if (map.empty() || map.depth() != CV_32F) continue;
    const int channels = map.channels();
    for (int32_t y = 0; y < h; ++y) {
      const auto* m = map.ptr<float>(y);
      auto* c = covered.ptr<uint8_t>(y);
      for (int32_t x = 0; x < w; ++x) {
        // The mask is a union: a pixel covered by one display stays covered, whatever the other
        // maps say.
        if (m[x * channels + 2] >= 0.5f) c[x] = 255;
      }
    }
  }
  int32_t rect[4] = {0, 0, 0, 0};
  if (lw::FitInscribedRect(&outline, rect, 0.0) != 1) {
    return Fallback(params, grid, viewRatio, prjRatio);
  }
  // The rectangle is x, y, width, height; here it becomes inclusive pixel bounds clipped to the
  // image. With x -3 and width 10, left is 0 and right is 6.
  int32_t left = std::max(rect[0], 0), top = std::max(rect[1], 0);
  int32_t right = std::min(rect[0] + rect[2], w) - 1, bottom = std::min(rect[1] + rect[3], h) - 1;
  if (left > right || top > bottom) return Fallback(params, grid, viewRatio, prjRatio);
  // Trimmed until every remaining pixel is covered: rows from the top, then the bottom, then
  // columns from the left, then the right.
  const auto rowHasHole = [&](int32_t y) {
    // The mask holds 0 or 255, so the count of nonzero pixels is the number covered; fewer than
    // the row's length means a hole.
    return cv::countNonZero(covered(cv::Range(y, y + 1), cv::Range(left, right + 1))) <
           right - left + 1;
  };
  // Sees top and bottom as they stand when called. Because rows are trimmed first, a hole in a
  // removed row costs no column.
  const auto columnHasHole = [&](int32_t x) {
    return cv::countNonZero(covered(cv::Range(top, bottom + 1), cv::Range(x, x + 1))) <
           bottom - top + 1;
  };
  while (top <= bottom && rowHasHole(top)) ++top;
  while (top <= bottom && rowHasHole(bottom)) --bottom;
  // The column tests need at least one row: over an empty range no column would count as holed.
  if (top > bottom) return Fallback(params, grid, viewRatio, prjRatio);
  while (left <= right && columnHasHole(left)) ++left;
  while (left <= right && columnHasHole(right)) --right;
  if (left > right) return Fallback(params, grid, viewRatio, prjRatio);
  const cv::Point2f trimmed[4] = {{static_cast<float>(left), static_cast<float>(top)},
                                  {static_cast<float>(right), static_cast<float>(top)},
                                  {static_cast<float>(left), static_cast<float>(bottom)},
                                  {static_cast<float>(right), static_cast<float>(bottom)}};
  // The corners are in the order FourCornerGrid expects: top left, top right, bottom left, bottom
  // right. It clears the outline before refilling it, so the same object serves for both fits.
  if (!FourCornerGrid(&outline, trimmed) ||
      lw::FitInscribedRectWarpGrid(&outline, grid, params.interpolation,
                                   params.bOrthogonalCnt != 0 ? 1 : 0, params.defCntRatio) != 1) {
    return Fallback(params, grid, viewRatio, prjRatio);
  }
  grid->viewRatio = viewRatio;
  grid->prjRatio = prjRatio;
  // Pixel 0 maps to -0.5 and pixel w - 1 to 0.5 in x. In y the sign turns, so the top row becomes
  // 0.5 and the bottom row -0.5.
  const float sx = static_cast<float>(w - 1), sy = static_cast<float>(h - 1);
  for (int32_t i = 0; i < grid->points.count; ++i) {
    lw::SLWVCVector& p = grid->points.data[i].Position;
    p.X = p.X / sx - 0.5f;
    p.Y = 0.5f - p.Y / sy;
  }
  return 1;
}

namespace {

// The strict comparison selects the earliest of equal keys and avoids a swap when the entry is
// already in place. A null array is left alone.
template <typename Key>
void SelectionSort(lw::SLWManualMPEntryArray* entries, Key key) {
  if (entries == nullptr) return;
  for (int32_t i = 0; i < entries->count; ++i) {
    int32_t smallest = i;
    for (int32_t j = i + 1; j < entries->count; ++j) {
      if (key(entries->data[j]) < key(entries->data[smallest])) smallest = j;
    }
    if (smallest != i) lw::SwapManualMPEntries(i, smallest, entries);
  }
}

// A run of consecutive entries laid side by side: the index of the first, how many, their summed
// width and their greatest height, both in the displays' own pixels.
struct GridRow {
  int32_t first = 0;
  int32_t count = 0;
  float width = 0;
  float height = 0;
};

}  // namespace

void SortEntriesByX(lw::SLWManualMPEntryArray* entries) {
  SelectionSort(entries, [](const lw::SLWManualMPEntry& e) { return e.area[0]; });
}

void SortEntriesByY(lw::SLWManualMPEntryArray* entries) {
  SelectionSort(entries, [](const lw::SLWManualMPEntry& e) { return e.area[1]; });
}

// Collects the entries in display pixels, totals the natural size, derives the canvas and then
// rewrites each area in place as fractions of it. Earlier entries are discarded at the start. The
// preset is both input and output: contentRatio may be replaced and its entry and canvas size are
// written.
int ArrangeDisplays(lw::SLWManualMPEntryArray* entries, lw::SLWManualMPPreset* preset,
                    const std::vector<SLWContentSource>& nodes,
                    const std::vector<lw::SLWDeviceInfo>& displays) {
  if (entries == nullptr || preset == nullptr) return 0;
  entries->count = 0;
  float maxW = 0, maxH = 0, sumW = 0, sumH = 0;
  for (const SLWContentSource& n : nodes) {
    if (n.cameraId != kNoCameraId) continue;
    // A node whose display is unknown or has no height is left out; the others are still arranged.
    const auto found = std::find_if(displays.begin(), displays.end(), [&](const auto& d) {
      return d.resID == n.displayId && d.rDimH > 0;
    });
    if (found == displays.end()) continue;
    const int32_t area[4] = {found->rDimX, found->rDimY, found->rDimW, found->rDimH};
    lw::SLWManualMPEntry* entry = entries->AddNew();
    if (entry == nullptr) return 0;
    // AddNew has already counted the new entry, so its index is count - 1.
    lw::SLWManualMPEntry::InitFromArea(entries->count - 1, area, entry, &*found);
    maxW = entries->count == 1 ? entry->area[2] : std::max(maxW, entry->area[2]);
    maxH = entries->count == 1 ? entry->area[3] : std::max(maxH, entry->area[3]);
    sumW += entry->area[2];
    sumH += entry->area[3];
  }
  if (entries->count == 0) return 0;
  const bool fill = PresetFillMode(*preset) != 0;
  const int32_t arrangement = PresetArrangement(*preset);
  const float* margins = preset->margins;
  float naturalW = 0, naturalH = 0;
  std::vector<GridRow> rows;
  if (arrangement == 0) {
    SortEntriesByX(entries);
    naturalW = sumW;
    naturalH = maxH;
  } else if (arrangement == 1) {
    SortEntriesByY(entries);
    naturalW = maxW;
    naturalH = sumH;
  } else if (arrangement == 2) {
    // By use, gridColumns is the number of rows and gridRows the number of entries in each.
    // Entries keep the order of the nodes here; only a single row or column is sorted.
    const int32_t rowCount = preset->gridColumns, perRow = preset->gridRows;
    if (rowCount <= 0 || perRow <= 0) return 0;
    // Entries beyond the grid's capacity are dropped from the end: five displays in a 2 x 2 grid
    // leave four.
    if (entries->count > rowCount * perRow) entries->count = rowCount * perRow;
    for (int32_t first = 0; first < entries->count; first += perRow) {
      GridRow row;
      row.first = first;
      // The last row may be shorter: three entries at two per row give rows of 2 and 1.
      row.count = std::min(perRow, entries->count - first);
      for (int32_t i = first; i < first + row.count; ++i) {
        row.width += entries->data[i].area[2];
        row.height = std::max(row.height, entries->data[i].area[3]);
      }
      naturalW = std::max(naturalW, row.width);
      naturalH += row.height;
      rows.push_back(row);
    }
  } else {
    return 0;
  }
  // Margins 0 and 1 are outer borders, counted on both sides. Fill mode has no border and reads
  // margins 2 and 3 as overlaps instead.
  if (!fill) {
    naturalW += 2 * margins[0];
    naturalH += 2 * margins[1];
  }
  // Written as negations so that a NaN size is refused as well.
  if (!(naturalW > 0) || !(naturalH > 0)) return 0;
  if (rows.empty()) {
    // A row or a column is a grid of one row or of one entry per row.
    for (int32_t i = 0; i < entries->count; ++i) {
      // The first entry opens the row below; the later ones only extend it. In a column each entry
      // opens its own row.
      if (arrangement == 0 && i > 0) {
        rows[0].count++;
        rows[0].width += entries->data[i].area[2];
        rows[0].height = std::max(rows[0].height, entries->data[i].area[3]);
        continue;
      }
      rows.push_back({i, 1, entries->data[i].area[2], entries->data[i].area[3]});
    }
  }
  float canvasW = naturalW, canvasH = naturalH;
  if (fill) {
    preset->contentRatio = naturalW / naturalH;
  } else if (!(preset->contentRatio > kRatioEpsilon)) {
    preset->contentRatio = naturalW / naturalH;
  } else if (canvasW / preset->contentRatio >= naturalH) {
    canvasH = canvasW / preset->contentRatio;
  } else {
    canvasW = preset->contentRatio * canvasH;
  }
  if (fill) {
    // Neighbours share the overlap: each is widened by half of it toward every neighbour.
    const float ox = margins[2] / canvasW, oy = margins[3] / canvasH;
    float y = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      const GridRow& row = rows[r];
      const float top = r > 0 ? y - oy / 2 : y;
      // Inner rows grow on both sides, the first and last on one side, and a lone row not at all.
      const float grow = (r > 0 ? oy / 2 : 0) + (r + 1 < rows.size() ? oy / 2 : 0);
      float x = 0;
      for (int32_t k = 0; k < row.count; ++k) {
        lw::SLWManualMPEntry& e = entries->data[row.first + k];
        const float width = e.area[2] / canvasW, height = e.area[3] / canvasH;
        // The ends of a row have one neighbour and gain half an overlap; entries between them gain
        // a whole one.
        const float widen = row.count == 1 ? 0.0f : (k == 0 || k + 1 == row.count) ? ox / 2 : ox;
        e.area[0] = k > 0 ? x - ox / 2 : 0.0f;
        e.area[1] = top;
        e.area[2] = width + widen;
        e.area[3] = height + grow;
        // Advances by the width without the overlap, so the widened areas still end at the row's
        // natural edge.
        x += width;
      }
      y += row.height / canvasH;
    }
    preset->entry.Reset();
  } else {
    float contentW = naturalW, contentH = naturalH;
    if (preset->cameraRatio > kRatioEpsilon) {
      // Takes the largest rectangle of the camera's ratio inside the natural one: 3000 x 1000 at
      // ratio 2 becomes 2000 x 1000.
      if (contentH < contentW / preset->cameraRatio) {
        contentW = preset->cameraRatio * contentH;
      } else {
        contentH = contentW / preset->cameraRatio;
      }
    }
    preset->entry.iIndex = -1;
    preset->entry.area[0] = (canvasW - contentW) / (2 * canvasW);
    preset->entry.area[1] = (canvasH - contentH) / (2 * canvasH);
    preset->entry.area[2] = contentW / canvasW;
    preset->entry.area[3] = contentH / canvasH;
    // The natural block is centred on the canvas and the border added. Each row starts at this x,
    // so a shorter row is not centred.
    const float startX = (canvasW - naturalW) / 2 + margins[0];
    float y = (canvasH - naturalH) / 2 + margins[1];
    for (const GridRow& row : rows) {
      float x = startX;
      for (int32_t k = 0; k < row.count; ++k) {
        lw::SLWManualMPEntry& e = entries->data[row.first + k];
        // The pixel size is read before the area is overwritten with fractions, as the running x
        // needs it.
        const float width = e.area[2], height = e.area[3];
        e.area[0] = x / canvasW;
        e.area[1] = y / canvasH;
        e.area[2] = width / canvasW;
        e.area[3] = height / canvasH;
        x += width;
      }
      y += row.height;
    }
    // The areas are already fractions, so shrinking the canvas here leaves them valid. Both sides
    // follow contentRatio: 7500 x 3000 at 2.5 becomes 3072 x 1228.8.
    if (std::max(canvasW, canvasH) > kLongestCanvasSide) {
      if (canvasH > canvasW) {
        canvasH = kLongestCanvasSide;
        canvasW = preset->contentRatio * kLongestCanvasSide;
      } else {
        canvasW = kLongestCanvasSide;
        canvasH = kLongestCanvasSide / preset->contentRatio;
      }
    }
  }
  // The canvas is kept in whole pixels.
  preset->iWords2[0] = static_cast<int32_t>(std::lround(canvasW));
  preset->iWords2[1] = static_cast<int32_t>(std::lround(canvasH));
  return 1;
}

}  // namespace LWRunTimeEnvironement
