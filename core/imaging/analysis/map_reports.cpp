/*
 * Works on point maps, whose valid pixels carry a content position in their first two floats. One
 * entry point inverts a map into a regular grid of control points, by finding the pixel nearest to
 * each content position, refining it between neighbouring pixels and then filling gaps by
 * smoothing. Others write one coordinate as text and measure which part of the content a map
 * covers and how far it steps per pixel. The placement of a window in an image is plain arithmetic
 * that touches no map. The map readers share a borrowed view, which holds no pixels itself.
 */
#include "core/imaging/analysis/map_reports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/imaging/images/point_maps.h"
#include "core/runtime/files/atomic_file.h"
#include "platform/xml/text_template.h"

namespace lw {
namespace {

constexpr float kTiny = 1e-7f;

// Plane 0 of a point map as rows of n floats per pixel.
struct MapView {
  // Borrowed, so the view is good for as long as the image keeps its plane.
  const uint8_t* data;
  int32_t w, h, n;
  size_t stride;

  // The stride is in bytes and may include padding, so the row is found on the byte pointer before
  // the cast to floats.
  const float* At(int32_t c, int32_t r) const {
    return reinterpret_cast<const float*>(data + size_t(r) * stride) + size_t(c) * n;
  }
  // The third float decides validity, and a NaN there compares false and counts as invalid.
  bool Valid(int32_t c, int32_t r) const { return At(c, r)[2] > kPointValidAbove; }
};

bool ViewOf(const SLWImage* map, MapView* view) {
  if (map == nullptr) return false;
  const SLWImageBuffer* plane = PointMapPlane(const_cast<SLWImage*>(map), 3);
  if (plane == nullptr) return false;
  *view = {plane->data, map->desc.Width, map->desc.Height, map->desc.ChnPerPx,
           size_t(map->desc.BytPerLn)};
  return true;
}

// The valid pixels bucketed by their content position, so that the nearest pixel within the
// acceptance radius is found without walking the whole map for every control point.
class NearestIndex {
 public:
  NearestIndex(const MapView& map, double radius) : map_(map), radius_(radius) {
    // One cell is about a radius wide, for example 100 per axis at radius 0.01, so a search visits
    // few cells. The upper limit bounds the table at 2048 x 2048 cells; cells are then wider than
    // the radius, which costs time but loses no pixel.
    cells_ = int32_t(std::clamp(std::ceil(1.0 / std::max(radius, 1e-4)), 1.0, 2048.0));
    std::vector<int32_t> cellOf;
    cellOf.reserve(size_t(map.w) * map.h / 4);
    offsets_.assign(size_t(cells_) * cells_ + 1, 0);
    for (int32_t r = 0; r < map.h; ++r) {
      for (int32_t c = 0; c < map.w; ++c) {
        // A NaN passes through std::clamp unchanged and must not reach the integer conversion in
        // Axis.
        if (!map.Valid(c, r) || !std::isfinite(map.At(c, r)[0]) || !std::isfinite(map.At(c, r)[1]))
          continue;
        pixels_.push_back(r * map.w + c);
        cellOf.push_back(Cell(map.At(c, r)[0], map.At(c, r)[1]));
        // Counts go one slot further on, so that the running sum turns them into start offsets:
        // cells holding 2, 0 and 3 pixels give 0, 2, 2, 5. Cell i then spans offsets_[i] to
        // offsets_[i + 1].
        ++offsets_[size_t(cellOf.back()) + 1];
      }
    }
    for (size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
    sorted_.resize(pixels_.size());
    // A separate copy of the starts serves as write cursors, since offsets_ itself must stay
    // intact for Find.
    std::vector<int32_t> fill(offsets_.begin(), offsets_.end() - 1);
    // Pixels enter their cell in row order, so that a tie keeps the first in row order.
    for (size_t i = 0; i < pixels_.size(); ++i)
      sorted_[size_t(fill[size_t(cellOf[i])]++)] = pixels_[i];
  }

  // The valid pixel nearest to (x, y) when it lies within the radius; -1 otherwise.
  int32_t Find(double x, double y) const {
    // Positions outside 0 to 1 are clamped into the border cells here just as in the constructor,
    // so pixels there are still found.
    const int32_t c0 = Axis(x - radius_), c1 = Axis(x + radius_);
    const int32_t r0 = Axis(y - radius_), r1 = Axis(y + radius_);
    // Starting at the squared radius makes the strict comparison reject a pixel lying exactly on
    // it.
    double best = radius_ * radius_;
    int32_t found = -1;
    for (int32_t cy = r0; cy <= r1; ++cy) {
      for (int32_t cx = c0; cx <= c1; ++cx) {
        const size_t cell = size_t(cy) * cells_ + cx;
        for (int32_t k = offsets_[cell]; k < offsets_[cell + 1]; ++k) {
          const int32_t p = sorted_[size_t(k)];
          const float* v = map_.At(p % map_.w, p / map_.w);
          const double d = (v[0] - x) * (v[0] - x) + (v[1] - y) * (v[1] - y);
          // Cells are not visited in row order, so equal distances are settled by the lower pixel
          // index.
          if (d < best || (d == best && found >= 0 && p < found)) {
            best = d;
            found = p;
          }
        }
      }
    }
    return found;
  }

 private:
  int32_t Axis(double v) const {
    return int32_t(std::clamp(std::floor(v * cells_), 0.0, double(cells_ - 1)));
  }
  int32_t Cell(float x, float y) const { return Axis(y) * cells_ + Axis(x); }

  // A reference, so the view must outlive the index.
  const MapView& map_;
  double radius_;
  int32_t cells_ = 1;
  std::vector<int32_t> offsets_, pixels_, sorted_;
};

struct Pixel {
  int32_t c = -1, r = -1;
  bool Found() const { return c >= 0; }
};

// The candidates around R: the first valid pixel above, right, below and left within g, and
// the corners they make.
std::vector<Pixel> Neighbours(const MapView& m, Pixel R, int32_t g) {
  Pixel up, right, down, left;
  for (int32_t k = 1; k <= g && R.r - k >= 0 && !up.Found(); ++k) {
    if (m.Valid(R.c, R.r - k)) up = {R.c, R.r - k};
  }
  for (int32_t k = 1; k <= g && R.c + k < m.w && !right.Found(); ++k) {
    if (m.Valid(R.c + k, R.r)) right = {R.c + k, R.r};
  }
  for (int32_t k = 1; k <= g && R.r + k < m.h && !down.Found(); ++k) {
    if (m.Valid(R.c, R.r + k)) down = {R.c, R.r + k};
  }
  for (int32_t k = 1; k <= g && R.c - k >= 0 && !left.Found(); ++k) {
    if (m.Valid(R.c - k, R.r)) left = {R.c - k, R.r};
  }
  std::vector<Pixel> out;
  for (const Pixel& p : {up, right, down, left}) {
    if (p.Found()) out.push_back(p);
  }
  // Takes the row of a vertical neighbour and the column of a horizontal one. With R at column 10,
  // row 10, up at row 8 and right at column 13, the corner is column 13, row 8, and it counts only
  // if that pixel is valid.
  const auto corner = [&](const Pixel& row, const Pixel& column) {
    if (row.Found() && column.Found() && m.Valid(column.c, row.r)) out.push_back({column.c, row.r});
  };
  corner(up, right);
  corner(down, right);
  corner(down, left);
  corner(up, left);
  return out;
}

// The control point of content position (X, Y), found near pixel R.
void LocateControlPoint(const MapView& m, Pixel R, double X, double Y, int32_t g, double accept2,
                        float* out) {
  const auto dist2 = [&](const Pixel& p) {
    const float* v = m.At(p.c, p.r);
    return (v[0] - X) * (v[0] - X) + (v[1] - Y) * (v[1] - Y);
  };
  // The pixel R itself is the answer if one of the returns below finds no usable neighbours.
  out[0] = float(R.c);
  out[1] = float(R.r);
  out[2] = 1.0f;
  const std::vector<Pixel> candidates = Neighbours(m, R, g);
  const auto nearest = [&](auto accepts) {
    Pixel best;
    double bestD = std::numeric_limits<double>::infinity();
    for (const Pixel& p : candidates) {
      const double d = dist2(p);
      if (accepts(p) && d < bestD) {
        bestD = d;
        best = p;
      }
    }
    return best.Found() && bestD < accept2 ? best : Pixel{};
  };
  const Pixel E = nearest([](const Pixel&) { return true; });
  if (!E.Found()) return;
  const Pixel K = nearest([&](const Pixel& p) {
    // Zero when p lies on the pixel line through R and E; such a point could not span a plane with
    // E. 64 bits keep the products from overflowing.
    const int64_t cross = int64_t(E.c - R.c) * (p.r - R.r) - int64_t(E.r - R.r) * (p.c - R.c);
    return !(p.c == E.c && p.r == E.r) && cross != 0;
  });
  if (!K.Found()) return;
  const float *r = m.At(R.c, R.r), *e = m.At(E.c, E.r), *k = m.At(K.c, K.r);
  const double ex = e[0] - r[0], ey = e[1] - r[1], kx = k[0] - r[0], ky = k[1] - r[1];
  const double det = ex * ky - ey * kx;
  // The content positions of the three pixels lie nearly on one line, so the division would blow
  // up.
  if (std::abs(det) < 1e-12) return;
  const double px = X - r[0], py = Y - r[1];
  // Solves P - r = s e + t k by Cramer's rule, then applies s and t to the pixel offsets. With e =
  // (0.1, 0), k = (0, 0.1) and P - r = (0.03, 0.02), s is 0.3 and t is 0.2; if E is one column
  // right and K one row down, the result is R plus 0.3 columns and 0.2 rows.
  const double s = (px * ky - py * kx) / det, t = (ex * py - ey * px) / det;
  out[0] = float(R.c + s * (E.c - R.c) + t * (K.c - R.c));
  out[1] = float(R.r + s * (E.r - R.r) + t * (K.r - R.r));
}

// One evening pass over the grid; true when every point was settled.
bool EvenGrid(float* grid, int32_t a, int32_t b, double threshold2) {
  // Eight directions, one and two steps each: even indices are the near points, the odd index
  // after each is the far one in the same direction.
  static constexpr int kOffsets[16][2] = {{0, -1}, {0, -2}, {1, -1},  {2, -2}, {1, 0},  {2, 0},
                                          {1, 1},  {2, 2},  {0, 1},   {0, 2},  {-1, 1}, {-2, 2},
                                          {-1, 0}, {-2, 0}, {-1, -1}, {-2, -2}};
  struct Pair {
    int a, b;
    double weight;
    bool midpoint;
  };
  // The first four pairs are opposite near points, whose midpoint estimates the centre. The other
  // eight extrapolate from a near and a far point as 2 x near - far, at a third of the weight.
  // Diagonal pairs weigh 5/7 of straight ones.
  static constexpr Pair kPairs[12] = {
      {0, 8, 1.0, true},           {2, 10, 5.0 / 7.0, true},   {4, 12, 1.0, true},
      {6, 14, 5.0 / 7.0, true},    {0, 1, 1.0 / 3.0, false},   {2, 3, 5.0 / 21.0, false},
      {4, 5, 1.0 / 3.0, false},    {6, 7, 5.0 / 21.0, false},  {8, 9, 1.0 / 3.0, false},
      {10, 11, 5.0 / 21.0, false}, {12, 13, 1.0 / 3.0, false}, {14, 15, 5.0 / 21.0, false}};
  bool settled = true;
  // The grid is updated in place, so points filled earlier in a pass already support later ones.
  for (int32_t j = 0; j < b; ++j) {
    for (int32_t k = 0; k < a; ++k) {
      const float* at[16];
      for (int n = 0; n < 16; ++n) {
        const int32_t c = k + kOffsets[n][0], r = j + kOffsets[n][1];
        const float* p =
            c >= 0 && c < a && r >= 0 && r < b ? grid + 3 * (size_t(r) * a + c) : nullptr;
        at[n] = p != nullptr && p[2] > 0.5f ? p : nullptr;
      }
      double sx = 0, sy = 0, sw = 0;
      for (const Pair& p : kPairs) {
        if (at[p.a] == nullptr || at[p.b] == nullptr) continue;
        const double x =
            p.midpoint ? (at[p.a][0] + at[p.b][0]) / 2.0 : 2.0 * at[p.a][0] - at[p.b][0];
        const double y =
            p.midpoint ? (at[p.a][1] + at[p.b][1]) / 2.0 : 2.0 * at[p.a][1] - at[p.b][1];
        sx += p.weight * x;
        sy += p.weight * y;
        sw += p.weight;
      }
      float* self = grid + 3 * (size_t(j) * a + k);
      const bool valid = self[2] > 0.5f;
      // Without a complete pair there is no estimate: a valid point keeps its position, and a
      // missing one asks for another pass.
      if (sw <= 0.0) {
        if (!valid) settled = false;
        continue;
      }
      const double ex = sx / sw, ey = sy / sw;
      const double d2 = (ex - self[0]) * (ex - self[0]) + (ey - self[1]) * (ey - self[1]);
      if (!valid || d2 > threshold2) {
        self[0] = float(ex);
        self[1] = float(ey);
        self[2] = 1.0f;
      }
    }
  }
  return settled;
}

}  // namespace

int MapToControlGrid(const SLWImage* map, float* grid, int32_t columns, int32_t rows, float cw,
                     float ch, float cx, float cy) {
  MapView m{};
  // The divisions by columns - 1 and rows - 1 below need at least two of each.
  if (grid == nullptr || columns < 2 || rows < 2 || !ViewOf(map, &m)) return 0;
  if (!(cw > kTiny) || !(ch > kTiny)) return 0;
  // A pixel is accepted within 2 map pixels: d^2 W H / (cw ch) < 4.
  const double accept2 = 4.0 * double(cw) * ch / (double(m.w) * m.h);
  // For a 100 x 100 map covering 1 x 1 the squared limit is 4 / 10000, a radius of 0.02 or two
  // pixels of 0.01.
  const NearestIndex index(m, std::sqrt(accept2));
  // Half the spacing of the control points in pixels, along the tighter axis: a 100 x 80 map with
  // 11 x 9 points gives 5.
  const int32_t g = int32_t(0.5 * std::min(double(m.w) / (columns - 1), double(m.h) / (rows - 1)));
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      // The factor 1 - 1 / w puts the last column at the position of the last pixel, 0.99 for 100
      // pixels over a width of 1, instead of at the far edge.
      const double X = double(j) / (columns - 1) * (1.0 - 1.0 / m.w) * cw + cx;
      const double Y = double(i) / (rows - 1) * (1.0 - 1.0 / m.h) * ch + cy;
      float* out = grid + 3 * (size_t(i) * columns + j);
      // Flag 0 marks the point as missing, for EvenGrid to fill if no pixel lies near enough.
      out[0] = out[1] = out[2] = 0.0f;
      const int32_t p = index.Find(X, Y);
      if (p >= 0) LocateControlPoint(m, {p % m.w, p / m.w}, X, Y, g, accept2, out);
    }
  }
  // A valid point gives way to its neighbours' estimate only when it lies farther from it than
  // a grid cell is large. The grid holds pixel positions, so the cell's size is taken in map
  // pixels; in content units every point of a curved map would be smoothed away.
  const double threshold2 =
      double(cw) * m.w * double(ch) * m.h / (double(columns - 1) * (rows - 1));
  // A 100 x 100 map covering 1 x 1 with 11 x 11 points has a squared threshold of 100, so a point
  // may stray 10 pixels, one grid cell. At least one pass runs even if no point is missing. If
  // gaps remain after the last pass the grid keeps what was filled, but 0 is returned.
  for (int32_t pass = 0; pass < columns; ++pass) {
    if (EvenGrid(grid, columns, rows, threshold2)) return 1;
  }
  return 0;
}

int CenterWindowInRect(const float* rect, int32_t* out, int32_t ww, int32_t wh, int32_t iw,
                       int32_t ih) {
  const auto place = [](float lo, float hi, int32_t window, int32_t image, int32_t* a, int32_t* b) {
    // The rectangle is given in fractions of the image. For 0.25 to 0.75 in an image of 1000 with
    // a window of 200 the start is 500 - 100 = 400. For 0.9 to 1 it would be 850, which the end
    // check below pulls back to 800.
    const int32_t start = int32_t(std::floor((lo + hi) * image / 2.0f - (window / 2)));
    if (start < 0) {
      *a = 0;
      *b = window;
    } else if (start + window > image) {
      *a = image - window;
      *b = image;
    } else {
      *a = start;
      *b = start + window;
    }
  };
  place(rect[0], rect[2], ww, iw, &out[0], &out[2]);
  place(rect[1], rect[3], wh, ih, &out[1], &out[3]);
  return 1;
}

int WriteMapCoordinateText(const char* fileName, const SLWImage* map, int coordinateX) {
  MapView m{};
  if (fileName == nullptr || !ViewOf(map, &m) || m.w < 1 || m.h < 1) return 0;
  AtomicFile file(fileName);
  std::FILE* out = file.stream();
  if (out == nullptr || std::fprintf(out, "%i\r\n%i\r\n", m.w, m.h) < 0) return 0;
  std::string line;
  for (int32_t r = 0; r < m.h; ++r) {
    line.clear();
    for (int32_t c = 0; c < m.w; ++c) {
      const float* v = m.At(c, r);
      if (v[2] > kPointValidAbove) {
        // The stored position is added to the pixel index before scaling: column 3 with x = 0.5 in
        // a map 10 wide gives 0.35.
        const double value = coordinateX ? (c + double(v[0])) / m.w : (double(v[1]) + r) / m.h;
        lwos::xml::AppendTemplate(line, "%1.9f ", {value});
      } else {
        line += "-1 ";
      }
    }
    line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return 0;
  }
  // Reached only after each row was written in full; a failed write returns earlier, without
  // Commit.
  return file.Commit() ? 1 : 0;
}

int AnalyzeMapCoverage(SLWArray<SLWMapColumnStats>* columnStats, int32_t format,
                       SLWMapCoverage* result, int32_t columns, int32_t rows, int32_t rowStride,
                       const void* data, const uint64_t* pair) {
  if (result == nullptr) return 0;
  // Cleared before the input checks, so a refusal leaves zeros and bValid 0.
  std::memset(result, 0, sizeof *result);
  const int32_t n = format == 6 ? 3 : format == 7 ? 4 : 0;
  // The products are formed in 64 bits, since columns x floats x 4 bytes could overflow 32.
  if (n == 0 || columns < 1 || rows < 1 || data == nullptr ||
      int64_t(rowStride) < int64_t(columns) * n * 4) {
    return 0;
  }
  SLWArray<SLWMapColumnStats> own;
  SLWArray<SLWMapColumnStats>* stats = columnStats != nullptr ? columnStats : &own;
  if (stats->Resize(columns) != 1) return 0;
  // A count of 0 is what marks a column as not yet met in the scan below.
  std::memset(stats->data, 0, size_t(columns) * sizeof(SLWMapColumnStats));
  const MapView m{static_cast<const uint8_t*>(data), columns, rows, n, size_t(rowStride)};
  SLWMapCoverage& cov = *result;
  double sumH = 0, sumV = 0;
  int64_t samplesH = 0, samplesV = 0, count = 0;
  // A sample whose first and last points lie on top of each other says nothing of the spacing.
  // The test takes the whole distance between them: the spacing itself is tiny on a wide map
  // (a display of 1920 columns covering half the content steps 2.6e-4 a column, whose square
  // is below 1e-7), and every sample of such a map would be dropped.
  const auto sample = [&](float dx, float dy, int32_t steps, bool horizontal) {
    const double squared = double(dx) * dx + double(dy) * dy;
    if (squared <= 1e-7) return;
    // Dividing by the pixel steps between the end points gives the spacing per pixel.
    const double length = std::sqrt(squared) / steps;
    (horizontal ? sumH : sumV) += length;
    ++(horizontal ? samplesH : samplesV);
  };
  for (int32_t r = 0; r < rows; ++r) {
    int32_t firstC = -1, lastC = -1;
    for (int32_t c = 0; c < columns; ++c) {
      if (!m.Valid(c, r)) continue;
      const float* v = m.At(c, r);
      // The first valid pixel seeds the bounds; starting from the cleared zeros would pull the
      // minimum down to 0.
      if (count == 0) {
        cov.minX = cov.maxX = v[0];
        cov.minY = cov.maxY = v[1];
        cov.firstColumn = cov.lastColumn = float(c);
        cov.firstRow = float(r);
      }
      cov.minX = std::min(cov.minX, v[0]);
      cov.maxX = std::max(cov.maxX, v[0]);
      cov.minY = std::min(cov.minY, v[1]);
      cov.maxY = std::max(cov.maxY, v[1]);
      cov.firstColumn = std::min(cov.firstColumn, float(c));
      cov.lastColumn = std::max(cov.lastColumn, float(c));
      // Rows are scanned in ascending order, so the last assignment is the largest.
      cov.lastRow = float(r);
      SLWMapColumnStats& s = stats->data[c];
      if (s.count == 0) {
        s.firstRow = r;
        s.firstX = v[0];
        s.firstY = v[1];
      }
      s.lastRow = r;
      s.lastX = v[0];
      s.lastY = v[1];
      ++s.count;
      ++count;
      if (firstC < 0) firstC = c;
      lastC = c;
    }
    if (firstC >= 0 && lastC > firstC) {
      const float* a = m.At(firstC, r);
      const float* b = m.At(lastC, r);
      const float dx = b[0] - a[0], dy = b[1] - a[1];
      // A row counts as horizontal if its content runs mostly along x. In a map turned by 90
      // degrees rows feed the vertical mean and columns the horizontal one. On a tie a row counts
      // as horizontal and a column as vertical.
      sample(dx, dy, lastC - firstC, std::abs(dy) <= std::abs(dx));
    }
  }
  for (int32_t c = 0; c < columns; ++c) {
    const SLWMapColumnStats& s = stats->data[c];
    if (s.count < 2 || s.lastRow == s.firstRow) continue;
    const float dx = s.lastX - s.firstX, dy = s.lastY - s.firstY;
    sample(dx, dy, s.lastRow - s.firstRow, std::abs(dy) < std::abs(dx));
  }
  // Both means need a sample to divide by. The bounds found so far stay in the result, with bValid
  // still 0.
  if (samplesH == 0 || samplesV == 0) return 0;
  cov.minX = std::max(cov.minX, 0.0f);
  cov.minY = std::max(cov.minY, 0.0f);
  const float sh = float(sumH / samplesH), sv = float(sumV / samplesV);
  // The bounds come from pixel positions, so one step is added for the extent of the last pixel:
  // 100 columns from 0 to 0.99 with step 0.01 reach 1.
  cov.maxX = std::min(cov.maxX + sh, 1.0f);
  cov.maxY = std::min(cov.maxY + sv, 1.0f);
  // Copies the full size of subRect, so pair must point to at least that many bytes.
  if (pair != nullptr) std::memcpy(cov.subRect, pair, sizeof cov.subRect);
  cov.stepX = sh;
  cov.stepY = sv;
  cov.count = float(count);
  cov.bValid = sh > kTiny && sv > kTiny && cov.count > kTiny ? 1 : 0;
  return cov.bValid;
}

}  // namespace lw
