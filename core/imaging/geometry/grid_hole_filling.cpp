#include "core/imaging/geometry/grid_hole_filling.h"

#include <algorithm>
#include <new>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "core/imaging/geometry/local_homography_mesh.h"
#include "core/imaging/grid/warp_grid.h"

namespace lw {
namespace {

constexpr uint8_t kValid = 255;
constexpr uint8_t kFailed = 100;

// The mask of the current pass (reference) and the one its results go into.
struct Masks {
  int32_t w, h;
  std::vector<uint8_t> reference, result;
  uint8_t& Ref(int32_t y, int32_t x) { return reference[size_t(y) * w + x]; }
  uint8_t& Out(int32_t y, int32_t x) { return result[size_t(y) * w + x]; }
  bool Source(int32_t y, int32_t x) { return Ref(y, x) > 200; }
};

SLWGridEntry* EntryAt(uint8_t* const* rows, int32_t y, int32_t x) {
  return reinterpret_cast<SLWGridEntry*>(rows[y]) + x;
}

// One quarter of the grid around a hole: its first row and column (next to the hole), the
// directions away from it and how far it reaches.
struct Quarter {
  int32_t row0, col0, rowStep, colStep, rowReach, colReach;
};

// The quarter's valid entries ring by ring away from the hole, until it holds n or is walked.
void CollectQuarter(Masks& m, uint8_t* const* rows, const Quarter& q, uint32_t n,
                    std::vector<const SLWGridEntry*>* out) {
  if (q.rowReach < 0 || q.colReach < 0) return;
  const int32_t rings = std::max(q.rowReach, q.colReach);
  size_t found = 0;
  for (int32_t k = 0; k <= rings && found < n; ++k) {
    // Ring k: the cells whose larger distance from the quarter's corner is k.
    for (int32_t dr = 0; dr <= std::min(k, q.rowReach); ++dr) {
      for (int32_t dc = 0; dc <= std::min(k, q.colReach); ++dc) {
        if (std::max(dr, dc) != k) continue;
        const int32_t y = q.row0 + q.rowStep * dr, x = q.col0 + q.colStep * dc;
        if (!m.Source(y, x)) continue;
        out->push_back(EntryAt(rows, y, x));
        ++found;
      }
    }
  }
}

// The texture of the hole at (y, x) from the homography of its surroundings; false when too few
// entries surround it, the fit fails or the hole maps to infinity.
bool FillHole(Masks& m, uint8_t* const* rows, int32_t y, int32_t x, uint32_t n) {
  const int32_t w = m.w, h = m.h;
  const Quarter quarters[4] = {
      {y - 1, x, -1, -1, y - 2, x - 1},        // upper left: rows 1..y-1, columns 1..x
      {y, x + 1, -1, 1, y - 1, w - 2 - x},     // upper right: rows 1..y, columns x+1..w-1
      {y + 1, x, 1, 1, h - 2 - y, w - 1 - x},  // lower right: rows y+1..h-1, columns x..w-1
      {y, x - 1, 1, -1, h - 1 - y, x - 2},     // lower left: rows y..h-1, columns 1..x-1
  };
  std::vector<const SLWGridEntry*> entries;
  for (const Quarter& q : quarters) CollectQuarter(m, rows, q, n, &entries);
  if (entries.size() < 4) return false;
  cv::Mat source(int(entries.size()), 2, CV_32F), destination(int(entries.size()), 2, CV_32F);
  int32_t row = 0;
  if (FillPointPairMatrices(&source, &destination, &row, entries.data(), int32_t(entries.size())) !=
      1) {
    return false;
  }
  cv::Mat H;
  try {
    H = cv::findHomography(source, destination, 0, 3.0);
  } catch (const cv::Exception&) {
    return false;
  }
  if (H.empty()) return false;
  SLWGridEntry* hole = EntryAt(rows, y, x);
  const double px = hole->Position.X, py = hole->Position.Y;
  const double X = H.at<double>(0, 0) * px + H.at<double>(0, 1) * py + H.at<double>(0, 2);
  const double Y = H.at<double>(1, 0) * px + H.at<double>(1, 1) * py + H.at<double>(1, 2);
  const double W = H.at<double>(2, 0) * px + H.at<double>(2, 1) * py + H.at<double>(2, 2);
  if (W == 0.0) return false;
  hole->Texture = {float(X / W), float(Y / W), 0.0f};
  hole->fUse |= 1;
  return true;
}

bool TouchesSource(Masks& m, int32_t y, int32_t x) {
  return (x > 1 && m.Source(y, x - 1)) || (x < m.w - 1 && m.Source(y, x + 1)) ||
         (y > 1 && m.Source(y - 1, x)) || (y < m.h - 1 && m.Source(y + 1, x));
}

}  // namespace

void FillGridImageHoles(SLWImage* gridImage, uint32_t perQuarter, int32_t maxPass) {
  if (SLWImage::IsValid(gridImage) != 1 || maxPass < 1) return;
  SLWImageBuffer* plane = SLWImage::GetPlane(gridImage, 0);
  const int32_t w = gridImage->desc.Width, h = gridImage->desc.Height;
  if (plane == nullptr || plane->rows == nullptr || w < 1 || h < 1 || plane->rowCount < h ||
      gridImage->desc.BytPerLn < int64_t{w} * int64_t(sizeof(SLWGridEntry))) {
    return;
  }
  uint8_t* const* rows = plane->rows;
  Masks m{w, h, {}, {}};
  try {
    m.reference.assign(size_t(w) * h, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  int64_t holes = 0, valid = 0;
  for (int32_t y = 1; y < h; ++y) {
    for (int32_t x = 1; x < w; ++x) {
      const bool used = (EntryAt(rows, y, x)->fUse & 1) != 0;
      m.Ref(y, x) = used ? kValid : 0;
      ++(used ? valid : holes);
    }
  }
  if (holes == 0 || valid < 4) return;
  try {
    m.result = m.reference;
    for (int32_t pass = 0;; ++pass) {
      int64_t processed = 0;
      for (int32_t y = 1; y < h; ++y) {
        for (int32_t x = 1; x < w; ++x) {
          if (m.Ref(y, x) != 0 || !TouchesSource(m, y, x)) continue;
          ++processed;
          m.Out(y, x) = FillHole(m, rows, y, x, perQuarter) ? kValid : kFailed;
        }
      }
      // A hole filled in a pass serves as a source from the next pass on.
      if (processed == 0 || pass + 1 > maxPass) return;
      m.reference = m.result;
    }
  } catch (const std::bad_alloc&) {
    // Holes filled so far stay filled.
  }
}

}  // namespace lw
