/*
 * Turns point maps, float planes whose points hold a content position x, y and a validity, into
 * regular grids. SampleMapGrid reads the content position at evenly spaced map places and flags
 * the samples it cannot use; SampleMapToGrid runs it and then closes those gaps pass by pass.
 * SampleInverseGrid goes the other way: for evenly spaced content positions it finds the map
 * pixel, using ContentBuckets for the nearest point and a local linear fit for the fraction.
 * FillMapHoles is independent of them and repairs the map itself in place.
 */
#include "core/imaging/images/point_map_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/imaging/images/point_maps.h"
#include "core/imaging/images/row_rasters.h"

namespace lw {

int FillMapHoles(SLWImage* image, float threshold, float fillValidity) {
  // A fill validity at or below the threshold would refill the same points for ever.
  if (!(fillValidity > threshold)) return 0;
  SLWImageBuffer* plane = PointMapPlane(image, 3);
  // The loop below steps three floats per point, so other formats are refused.
  if (plane == nullptr || image->desc.tImage != 6) return 0;
  const int w = image->desc.Width, h = image->desc.Height;
  if (w < 2 || h < 2) return 0;
  uint8_t* const* rows = plane->rows;
  bool filled = true;
  // Passes repeat until one fills nothing. A filled point rises above the threshold and is not
  // visited again, so the loop ends. Filling is in place: a point filled early in a pass already
  // serves as neighbour to later ones, and the result depends on the scan order.
  while (filled) {
    filled = false;
    for (int j = 0; j < h; ++j) {
      float* p = FloatRow(rows, j);
      for (int i = 0; i < w; ++i) {
        float* q = p + 3 * i;
        if (q[2] > threshold) continue;
        float sx = 0.0f, sy = 0.0f;
        int n = 0;
        // The window is cut at the borders, leaving 3 neighbours in a corner and 5 along an edge
        // instead of 8.
        for (int l = std::max(j - 1, 0); l <= std::min(j + 1, h - 1); ++l) {
          const float* row = FloatRow(rows, l);
          for (int k = std::max(i - 1, 0); k <= std::min(i + 1, w - 1); ++k) {
            if (l == j && k == i) continue;
            const float* r = row + 3 * k;
            if (r[2] > threshold) {
              sx += r[0];
              sy += r[1];
              ++n;
            }
          }
        }
        // One neighbour is not enough to form a mean. Two with x of 0.2 and 0.4 give 0.3.
        if (n >= 2) {
          q[0] = sx / static_cast<float>(n);
          q[1] = sy / static_cast<float>(n);
          q[2] = fillValidity;
          filled = true;
        }
      }
    }
  }
  // Success does not mean that no hole is left: a map with a single valid point fills nothing and
  // still returns 1.
  return 1;
}

namespace {

// Neighbour offsets of the grid hole filling, and the twelve estimates built from pairs of them.
constexpr int kNeighbourOffsets[16][2] = {{0, -1}, {0, -2}, {1, -1},  {2, -2}, {1, 0},  {2, 0},
                                          {1, 1},  {2, 2},  {0, 1},   {0, 2},  {-1, 1}, {-2, 2},
                                          {-1, 0}, {-2, 0}, {-1, -1}, {-2, -2}};
// The indices a and b refer to kNeighbourOffsets, where an even index is the adjacent point and
// the next odd one lies twice as far in the same direction. Indices k and k + 8 are opposite.
// Extrapolating from 0.4 next door and 0.3 behind it gives 2 x 0.4 - 0.3 = 0.5.
struct GridEstimate {
  int a, b;
  bool extrapolate;  // 2 a - b, else the mean of a and b
  float weight;
};
// The first four entries average opposite neighbours, the other eight extend a line from one side.
// Diagonal pairs weigh 5/7 of straight ones, and extrapolations a third of the matching mean. The
// indices depend on the order of the offsets above.
constexpr GridEstimate kGridEstimates[12] = {
    {0, 8, false, 1.0f},         {2, 10, false, 0.71428573f}, {4, 12, false, 1.0f},
    {6, 14, false, 0.71428573f}, {0, 1, true, 0.33333334f},   {2, 3, true, 0.23809525f},
    {4, 5, true, 0.33333334f},   {6, 7, true, 0.23809525f},   {8, 9, true, 0.33333334f},
    {10, 11, true, 0.23809525f}, {12, 13, true, 0.33333334f}, {14, 15, true, 0.23809525f}};

// One filling pass over the grid; the number of points still invalid afterwards.
int FillGridPass(SLWGridSample* g, int cols, int rows) {
  int remaining = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      SLWGridSample& p = g[r * cols + c];
      // A z of 0 marks a hole. Points filled earlier in this pass already have z 1 and feed the
      // later ones.
      if (p.z != 0.0f) continue;
      const SLWGridSample* nb[16];
      for (int k = 0; k < 16; ++k) {
        const int cc = c + kNeighbourOffsets[k][0], rr = r + kNeighbourOffsets[k][1];
        const bool inside = cc >= 0 && cc < cols && rr >= 0 && rr < rows;
        // The bounds test comes first, so nothing outside the grid is read. Holes become null
        // because their x and y hold placeholders that must not enter an estimate.
        nb[k] = inside && g[rr * cols + cc].z != 0.0f ? &g[rr * cols + cc] : nullptr;
      }
      float sx = 0.0f, sy = 0.0f, sw = 0.0f;
      for (const GridEstimate& e : kGridEstimates) {
        if (nb[e.a] == nullptr || nb[e.b] == nullptr) continue;
        const float ex =
            e.extrapolate ? 2.0f * nb[e.a]->x - nb[e.b]->x : 0.5f * (nb[e.a]->x + nb[e.b]->x);
        const float ey =
            e.extrapolate ? 2.0f * nb[e.a]->y - nb[e.b]->y : 0.5f * (nb[e.a]->y + nb[e.b]->y);
        sx += e.weight * ex;
        sy += e.weight * ey;
        sw += e.weight;
      }
      // The weights are positive, so a zero sum means that no pair was complete. The point then
      // waits for a later pass.
      if (sw != 0.0f) {
        p.x = sx / sw;
        p.y = sy / sw;
        p.z = 1.0f;
      } else {
        ++remaining;
      }
    }
  }
  return remaining;
}

// The pixel of the map (of size pixels) before sample i of n (at (i - 0.5) / n of the map) and
// the fraction past it, exactly: a position computed in floats can fall just short of a whole
// pixel, and x would then be taken from the pixel's right neighbour while y came from the
// column (or row) before it.
int SamplePixel(int i, int n, int size, float* fraction) {
  // Index i counts from 1. For i = 1, n = 4 and size = 10 this is 10 over 8: pixel 1 and fraction
  // 2/8 = 0.25. The 64-bit type keeps the product from overflowing.
  const int64_t numerator = (2 * static_cast<int64_t>(i) - 1) * size;
  const int64_t denominator = 2 * static_cast<int64_t>(n);
  const int64_t pixel = std::min<int64_t>(numerator / denominator, size - 1);
  *fraction = static_cast<float>(static_cast<double>(numerator - pixel * denominator) /
                                 static_cast<double>(denominator));
  return static_cast<int>(pixel);
}

}  // namespace

int SampleMapGrid(SLWImage* image, SLWGridSample* out, int columns, int rows, float scaleX,
                  float scaleY, float offsetX, float offsetY, int widen) {
  if (out == nullptr || columns < 2 || rows < 2) return 0;
  // A zero scale would turn every point into infinities.
  if (std::abs(scaleX) < 1e-7f || std::abs(scaleY) < 1e-7f) return 0;
  SLWImageBuffer* plane = PointMapPlane(image, 3);
  if (plane == nullptr) return 0;
  const int W = image->desc.Width, H = image->desc.Height, C = image->desc.ChnPerPx;
  uint8_t* const* mapRows = plane->rows;
  // The grid is given by its line counts, so out receives (columns - 1) x (rows - 1) samples, row
  // by row without gaps. Five columns mean four samples across.
  const int cols = columns - 1, lines = rows - 1;
  for (int r = 1; r <= lines; ++r) {
    float ty = 0.0f;
    const int l = SamplePixel(r, lines, H, &ty);
    // On the last line the point stands in for its missing neighbour, so no row past the map is
    // read. The column index below is treated the same way.
    const int l1 = l + 1 < H ? l + 1 : l;
    const float* row = FloatRow(mapRows, l);
    const float* rowBelow = FloatRow(mapRows, l1);
    for (int c = 1; c <= cols; ++c) {
      float tx = 0.0f;
      const int k = SamplePixel(c, cols, W, &tx);
      const int k1 = k + 1 < W ? k + 1 : k;
      const float* p = row + C * k;
      const float* right = row + C * k1;
      const float* below = rowBelow + C * k;
      SLWGridSample& o = out[(r - 1) * cols + (c - 1)];
      // Valid is above 0.5, not exactly 1: filled and identity points carry other validities.
      if (!(p[2] > kPointValidAbove) || !(right[2] > kPointValidAbove) ||
          !(below[2] > kPointValidAbove)) {
        // The zero z is what FillGridPass looks for; the -1 values are placeholders without scale
        // or offset.
        o = {-1.0f, -1.0f, 0.0f};
        continue;
      }
      // The x value is interpolated only across and y only down, so three points suffice. With x
      // of 0.2 and 0.4 and a fraction of 0.25, x becomes 0.25.
      float x = p[0] * (1.0f - tx) + right[0] * tx;
      float y = p[1] * (1.0f - ty) + below[1] * ty;
      if (widen != 0) {
        // Stretches by 2 percent about 0.5: 0 goes to -0.01, 0.5 stays and 1 goes to 1.01. This
        // precedes offset and scale, which expect the widened position.
        x = x * 1.02f - 0.01f;
        y = y * 1.02f - 0.01f;
      }
      o = {(x - offsetX) / scaleX, (y - offsetY) / scaleY, 1.0f};
    }
  }
  return 1;
}

int SampleMapToGrid(SLWImage* image, SLWGridSample* out, int columns, int rows, float scaleX,
                    float scaleY, float offsetX, float offsetY, int widen) {
  if (SampleMapGrid(image, out, columns, rows, scaleX, scaleY, offsetX, offsetY, widen) != 1) {
    return 0;
  }
  const int cols = columns - 1, lines = rows - 1;
  // Each pass can use what the previous one filled, so gaps shrink from their edges inwards. The
  // bound ends the loop when nothing can be filled, as with a grid without valid samples.
  for (int pass = 0; pass <= cols + 1; ++pass) {
    if (FillGridPass(out, cols, lines) == 0) return 1;
  }
  // Holes remain. The output still contains the samples and whatever was filled.
  return 0;
}
}  // namespace lw

namespace lw {
namespace {

// The valid points of a map bucketed by content position, for nearest-point searches.
class ContentBuckets {
 public:
  // Finds the bounds of the valid points, then sorts them into square buckets by counting. The
  // object keeps pointers to image and plane, so both must outlive it, and the map must not change
  // meanwhile.
  ContentBuckets(const SLWImage* image, const SLWImageBuffer* plane)
      : image_(image), plane_(plane) {
    const SLWImageDesc& d = image->desc;
    int64_t count = 0;
    for (int32_t r = 0; r < d.Height; ++r) {
      for (int32_t c = 0; c < d.Width; ++c) {
        const float* p = Point(c, r);
        if (!(p[2] > kPointValidAbove)) continue;
        // The first valid point sets the bounds; the initial zeros would otherwise count as a
        // content position.
        if (count == 0) {
          minX_ = maxX_ = p[0];
          minY_ = maxY_ = p[1];
        }
        minX_ = std::min(minX_, p[0]);
        maxX_ = std::max(maxX_, p[0]);
        minY_ = std::min(minY_, p[1]);
        maxY_ = std::max(maxY_, p[1]);
        ++count;
      }
    }
    // With no valid point side_ stays 0 and no bucket exists, which is why Nearest tests Empty
    // before computing a bucket.
    if (count == 0) return;
    // About four points a bucket.
    side_ = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(count) / 4.0)));
    // The lower limit avoids dividing by zero when all points share one x or y.
    spanX_ = std::max(maxX_ - minX_, 1e-12f);
    spanY_ = std::max(maxY_ - minY_, 1e-12f);
    start_.assign(static_cast<size_t>(side_) * side_ + 1, 0);
    // Pass 0 counts the points per bucket, pass 1 places them. Counts of 2, 0 and 3 turn into
    // starts 0, 2, 2, 5, so bucket b occupies entries start_[b] up to start_[b + 1]. Both passes
    // must apply the same validity test, or the counts would not match the entries.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<int64_t> fill(start_.begin(), start_.end() - 1);
      if (pass == 1) entries_.resize(static_cast<size_t>(start_.back()));
      for (int32_t r = 0; r < d.Height; ++r) {
        for (int32_t c = 0; c < d.Width; ++c) {
          const float* p = Point(c, r);
          if (!(p[2] > kPointValidAbove)) continue;
          const size_t b = Bucket(BucketX(p[0]), BucketY(p[1]));
          if (pass == 0) {
            ++start_[b + 1];
          } else {
            // fill is a moving copy of the starts, so start_ itself stays intact for the searches.
            entries_[static_cast<size_t>(fill[b]++)] = {c, r};
          }
        }
      }
      if (pass == 0) {
        for (size_t b = 1; b < start_.size(); ++b) start_[b] += start_[b - 1];
      }
    }
  }

  bool Empty() const { return entries_.empty(); }

  // The valid point nearest to (x, y) in content space.
  bool Nearest(float x, float y, int32_t* column, int32_t* row) const {
    if (Empty()) return false;
    // Positions outside the content range are clamped to a border bucket, so the search still
    // begins at the closest side.
    const int bx = BucketX(x), by = BucketY(y);
    const float cellX = spanX_ / side_, cellY = spanY_ / side_;
    double best = HUGE_VAL;
    for (int ring = 0; ring <= side_; ++ring) {
      for (int yy = by - ring; yy <= by + ring; ++yy) {
        for (int xx = bx - ring; xx <= bx + ring; ++xx) {
          // Visits just the border of the square, as its inside was covered by smaller rings: ring
          // 1 looks at 8 buckets, not 9.
          if (std::max(std::abs(xx - bx), std::abs(yy - by)) != ring) continue;
          if (xx < 0 || yy < 0 || xx >= side_ || yy >= side_) continue;
          const size_t b = Bucket(xx, yy);
          for (int64_t e = start_[b]; e < start_[b + 1]; ++e) {
            const Entry& entry = entries_[static_cast<size_t>(e)];
            const float* p = Point(entry.column, entry.row);
            const double dx = p[0] - x, dy = p[1] - y;
            const double d = dx * dx + dy * dy;
            // Squared distances are enough for comparing. On a tie the point found first stays.
            if (d < best) {
              best = d;
              *column = entry.column;
              *row = entry.row;
            }
          }
        }
      }
      // Every bucket beyond this ring lies at least ring cells away.
      const double reach = ring * std::min(cellX, cellY);
      // With cells of 0.1, a best distance of 0.08 stops after ring 1, but 0.15 needs ring 2. At
      // ring 0 the reach is 0, so a point in the same bucket does not end the search unless it
      // matches exactly; a neighbouring bucket may hold a closer one.
      if (best < HUGE_VAL && best <= reach * reach) break;
    }
    return best < HUGE_VAL;
  }

  // Does no bounds check; callers must pass a column and row inside the map.
  const float* Point(int32_t column, int32_t row) const {
    return reinterpret_cast<const float*>(plane_->rows[row]) +
           static_cast<ptrdiff_t>(column) * image_->desc.ChnPerPx;
  }

 private:
  struct Entry {
    int32_t column, row;
  };
  int BucketX(float x) const {
    // The largest x gives exactly side_, one past the last bucket, and the clamp brings it back.
    return std::clamp(static_cast<int>((x - minX_) / spanX_ * side_), 0, side_ - 1);
  }
  int BucketY(float y) const {
    return std::clamp(static_cast<int>((y - minY_) / spanY_ * side_), 0, side_ - 1);
  }
  size_t Bucket(int x, int y) const { return static_cast<size_t>(y) * side_ + x; }

  const SLWImage* image_;
  const SLWImageBuffer* plane_;
  float minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0, spanX_ = 1, spanY_ = 1;
  int side_ = 0;
  std::vector<int64_t> start_;
  std::vector<Entry> entries_;
};

}  // namespace

int SampleInverseGrid(const SLWImage* image, float* out, int columns, int rows, float sizeX,
                      float sizeY, float offsetX, float offsetY) {
  if (out == nullptr || columns < 2 || rows < 2) return 0;
  const SLWImageBuffer* plane = PointMapPlane(const_cast<SLWImage*>(image), 3);
  if (plane == nullptr) return 0;
  const int32_t W = image->desc.Width, H = image->desc.Height;
  const ContentBuckets buckets(image, plane);
  // The bounds are tested before Point is called, so neighbours beyond the map edge simply count
  // as invalid.
  const auto valid = [&](int32_t c, int32_t r) {
    return c >= 0 && r >= 0 && c < W && r < H && buckets.Point(c, r)[2] > kPointValidAbove;
  };
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      float* o = out + (static_cast<size_t>(i) * columns + j) * 3;
      // Cleared first, so that each early continue below leaves a sample with validity 0.
      o[0] = o[1] = o[2] = 0.0f;
      // The last column lands at 1 - 1/W of the size rather than at its end. With W = 4, size 1
      // and four columns, x runs 0, 0.25, 0.5, 0.75. At least two columns are needed for the
      // division.
      const float x = offsetX + static_cast<float>(j) / (columns - 1) * (1.0f - 1.0f / W) * sizeX;
      const float y = offsetY + static_cast<float>(i) / (rows - 1) * (1.0f - 1.0f / H) * sizeY;
      int32_t c = 0, r = 0;
      if (!buckets.Nearest(x, y, &c, &r)) continue;
      // The local fit: content steps of one pixel across and down, from the valid neighbours.
      const float* p = buckets.Point(c, r);
      // Prefers the right and lower neighbours and falls back to the left and upper ones. Keeping
      // c or r means that none is valid and the fit is skipped.
      const int32_t cx = valid(c + 1, r) ? c + 1 : valid(c - 1, r) ? c - 1 : c;
      const int32_t ry = valid(c, r + 1) ? r + 1 : valid(c, r - 1) ? r - 1 : r;
      double du = 0.0, dv = 0.0;
      if (cx != c && ry != r) {
        const float* a = buckets.Point(cx, r);
        const float* b = buckets.Point(c, ry);
        // The difference is divided by +1 or -1, so a step taken to the left still describes a
        // move to the right.
        const double ax = (a[0] - p[0]) / (cx - c), ay = (a[1] - p[1]) / (cx - c);
        const double bx = (b[0] - p[0]) / (ry - r), by = (b[1] - p[1]) / (ry - r);
        const double det = ax * by - bx * ay;
        // Solves du * a + dv * b = e by Cramer's rule. With steps of 0.01 along each axis and an
        // offset of 0.005 in x, du is 0.5. When the two steps are nearly parallel no solution is
        // usable, and the nearest pixel is taken as it is.
        if (std::abs(det) > 1e-20) {
          const double ex = x - p[0], ey = y - p[1];
          du = (ex * by - bx * ey) / det;
          dv = (ax * ey - ex * ay) / det;
        }
      }
      // A fit more than two pixels from its nearest point is extrapolating too far, so the sample
      // stays invalid: 1.5 and 1.5 give 4.5 and are dropped.
      if (du * du + dv * dv > 4.0) continue;
      o[0] = static_cast<float>(c + du);
      o[1] = static_cast<float>(r + dv);
      o[2] = 1.0f;
    }
  }
  // Returns 1 even if no sample is valid, so callers have to look at the third value of each one.
  return 1;
}

}  // namespace lw
