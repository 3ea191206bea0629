#include "core/imaging/images/point_maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lw {
namespace {

constexpr float kValidAbove = 0.5f;

inline float* FloatRow(uint8_t* const* rows, int line) {
  return reinterpret_cast<float*>(rows[line]);
}

// Integer truncation, with negative values one further down (so exact multiples move outward).
inline float OutwardFloor(float v) {
  const float t = std::trunc(v);
  return v < 0.0f ? t - 1.0f : t;
}
inline float OutwardCeil(float v) {
  const float t = std::trunc(v);
  return v >= 0.0f ? t + 1.0f : t;
}

}  // namespace

SLWImageBuffer* PointMapPlane(SLWImage* image, int minChannels) {
  if (image == nullptr) return nullptr;
  const SLWImageDesc& d = image->desc;
  if (d.Width < 1 || d.Height < 1 || d.tChannel != 3 || d.ChnPerPx < minChannels) return nullptr;
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  if (!SLWImageBuffer::IsValid(plane) || plane->rowCount < d.Height) return nullptr;
  const uint64_t lineBytes = static_cast<uint64_t>(d.Width) * d.ChnPerPx * sizeof(float);
  if (plane->size / static_cast<uint32_t>(plane->rowCount) < lineBytes) return nullptr;
  return plane;
}

int GetMapValidBounds(const SLWImageDesc* desc, uint8_t* const* rows, float* rect, int gridX,
                      int gridY) {
  if (rect == nullptr) return 0;
  rect[0] = 0.0f;
  rect[1] = 0.0f;
  rect[2] = 1.0f;
  rect[3] = 1.0f;
  if (rows == nullptr || !IsConsistentImageDesc(desc) || desc->tImage != 6) return 0;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  int count = 0;
  for (int j = 0; j < desc->Height; ++j) {
    const float* p = FloatRow(rows, j);
    for (int i = 0; i < desc->Width; ++i, p += 3) {
      if (!(p[2] > kValidAbove)) continue;
      if (count == 0) {
        minX = maxX = p[0];
        minY = maxY = p[1];
      } else {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
      }
      ++count;
    }
  }
  if (count < 4) return 0;
  if (gridX > 0 && gridY > 0) {
    const float gx = static_cast<float>(gridX), gy = static_cast<float>(gridY);
    rect[0] = OutwardFloor(minX * gx) / gx;
    rect[1] = OutwardFloor(minY * gy) / gy;
    rect[2] = OutwardCeil(maxX * gx) / gx;
    rect[3] = OutwardCeil(maxY * gy) / gy;
  } else {
    rect[0] = minX;
    rect[1] = minY;
    rect[2] = maxX;
    rect[3] = maxY;
  }
  return 1;
}

int FillMapHoles(SLWImage* image, float threshold, float fillValidity) {
  // A fill validity at or below the threshold would refill the same points for ever.
  if (!(fillValidity > threshold)) return 0;
  SLWImageBuffer* plane = PointMapPlane(image, 3);
  if (plane == nullptr || image->desc.tImage != 6) return 0;
  const int w = image->desc.Width, h = image->desc.Height;
  if (w < 2 || h < 2) return 0;
  uint8_t* const* rows = plane->rows;
  bool filled = true;
  while (filled) {
    filled = false;
    for (int j = 0; j < h; ++j) {
      float* p = FloatRow(rows, j);
      for (int i = 0; i < w; ++i) {
        float* q = p + 3 * i;
        if (q[2] > threshold) continue;
        float sx = 0.0f, sy = 0.0f;
        int n = 0;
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
        if (n >= 2) {
          q[0] = sx / static_cast<float>(n);
          q[1] = sy / static_cast<float>(n);
          q[2] = fillValidity;
          filled = true;
        }
      }
    }
  }
  return 1;
}

int FillIdentityMap(uint8_t* dst, const SLWImageDesc* desc, const float* rect, float validity) {
  if (dst == nullptr || !IsConsistentImageDesc(desc)) return 0;
  const int channels = desc->tImage == 6 ? 3 : desc->tImage == 7 ? 4 : 0;
  if (channels == 0) return 0;
  float left = 0.0f, top = 0.0f, w = 1.0f, h = 1.0f;
  if (rect != nullptr) {
    left = rect[0];
    top = rect[1];
    w = std::min(rect[2] - rect[0], 1.0f);
    h = std::min(rect[3] - rect[1], 1.0f);
    if (w <= 1e-7f || h <= 1e-7f) return 0;
  }
  const float width = static_cast<float>(desc->Width), height = static_cast<float>(desc->Height);
  for (int j = 0; j < desc->Height; ++j) {
    float* p = reinterpret_cast<float*>(dst + static_cast<size_t>(j) * desc->BytPerLn);
    const float y =
        rect != nullptr ? top + static_cast<float>(j) * h / height : static_cast<float>(j) / height;
    for (int i = 0; i < desc->Width; ++i, p += channels) {
      p[0] = rect != nullptr ? left + static_cast<float>(i) * w / width
                             : static_cast<float>(i) / width;
      p[1] = y;
      p[2] = validity;
      if (channels == 4) p[3] = 0.0f;
    }
  }
  return 1;
}

namespace {

// Neighbour offsets of the grid hole filling, and the twelve estimates built from pairs of them.
constexpr int kNeighbourOffsets[16][2] = {{0, -1}, {0, -2}, {1, -1},  {2, -2}, {1, 0},  {2, 0},
                                          {1, 1},  {2, 2},  {0, 1},   {0, 2},  {-1, 1}, {-2, 2},
                                          {-1, 0}, {-2, 0}, {-1, -1}, {-2, -2}};
struct GridEstimate {
  int a, b;
  bool extrapolate;  // 2 a - b, else the mean of a and b
  float weight;
};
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
      if (p.z != 0.0f) continue;
      const SLWGridSample* nb[16];
      for (int k = 0; k < 16; ++k) {
        const int cc = c + kNeighbourOffsets[k][0], rr = r + kNeighbourOffsets[k][1];
        const bool inside = cc >= 0 && cc < cols && rr >= 0 && rr < rows;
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

}  // namespace

int SampleMapToGrid(SLWImage* image, SLWGridSample* out, int columns, int rows, float scaleX,
                    float scaleY, float offsetX, float offsetY, int widen) {
  if (out == nullptr || columns < 2 || rows < 2) return 0;
  // A zero scale would turn every point into infinities.
  if (std::abs(scaleX) < 1e-7f || std::abs(scaleY) < 1e-7f) return 0;
  SLWImageBuffer* plane = PointMapPlane(image, 3);
  if (plane == nullptr) return 0;
  const int W = image->desc.Width, H = image->desc.Height, C = image->desc.ChnPerPx;
  uint8_t* const* mapRows = plane->rows;
  const int cols = columns - 1, lines = rows - 1;
  for (int r = 1; r <= lines; ++r) {
    const float sy =
        (static_cast<float>(r) - 0.5f) / static_cast<float>(lines) * static_cast<float>(H);
    const int l = std::min(static_cast<int>(sy), H - 1);
    const float ty = sy - static_cast<float>(l);
    const int l1 = l + 1 < H ? l + 1 : l;
    const float* row = FloatRow(mapRows, l);
    const float* rowBelow = FloatRow(mapRows, l1);
    for (int c = 1; c <= cols; ++c) {
      const float sx =
          (static_cast<float>(c) - 0.5f) / static_cast<float>(cols) * static_cast<float>(W);
      const int k = std::min(static_cast<int>(sx), W - 1);
      const float tx = sx - static_cast<float>(k);
      const int k1 = k + 1 < W ? k + 1 : k;
      const float* p = row + C * k;
      const float* right = row + C * k1;
      const float* below = rowBelow + C * k;
      SLWGridSample& o = out[(r - 1) * cols + (c - 1)];
      if (p[2] != 1.0f || right[2] != 1.0f || below[2] != 1.0f) {
        o = {-1.0f, -1.0f, 0.0f};
        continue;
      }
      float x = p[0] * (1.0f - tx) + right[0] * tx;
      float y = p[1] * (1.0f - ty) + below[1] * ty;
      if (widen != 0) {
        x = x * 1.02f - 0.01f;
        y = y * 1.02f - 0.01f;
      }
      o = {(x - offsetX) / scaleX, (y - offsetY) / scaleY, 1.0f};
    }
  }
  for (int pass = 0; pass <= cols + 1; ++pass) {
    if (FillGridPass(out, cols, lines) == 0) return 1;
  }
  return 0;
}

int MaskedWindowMean(float* means, int x, int y, int radiusX, int radiusY, int maxX, int maxY,
                     uint8_t* const* weightRows, uint8_t* const* valueRows, int channels,
                     float threshold) {
  if (means == nullptr || weightRows == nullptr || valueRows == nullptr || channels < 1 ||
      channels > 4)
    return 0;
  float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int count = 0;
  for (int l = std::max(y - radiusY, 0); l <= std::min(y + radiusY, maxY); ++l) {
    const float* w = FloatRow(weightRows, l);
    const float* v = FloatRow(valueRows, l);
    for (int k = std::max(x - radiusX, 0); k <= std::min(x + radiusX, maxX); ++k) {
      if (!(w[k] > threshold)) continue;
      for (int ch = 0; ch < channels; ++ch) sums[ch] += v[k * channels + ch];
      ++count;
    }
  }
  if (count == 0) return 0;
  for (int ch = 0; ch < channels; ++ch) means[ch] = sums[ch] / static_cast<float>(count);
  return 1;
}

int MeanOfWindowBorder(float* out, int radiusX, int x, int y, int maxX, int maxY, int radiusY,
                       uint8_t* const* validityRows, uint8_t* const* xyzRows) {
  if (out == nullptr) return 0;
  out[0] = out[1] = out[2] = 0.0f;
  if (validityRows == nullptr || xyzRows == nullptr) return 0;
  const int left = std::max(x - radiusX, 0), right = std::min(x + radiusX, maxX);
  const int top = std::max(y - radiusY, 0), bottom = std::min(y + radiusY, maxY);
  if (left > right || top > bottom) return 0;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  int count = 0;
  auto add = [&](int l, int k) {
    if (!(FloatRow(validityRows, l)[k] > kValidAbove)) return;
    const float* p = FloatRow(xyzRows, l) + 3 * k;
    sum[0] += p[0];
    sum[1] += p[1];
    sum[2] += p[2];
    ++count;
  };
  for (int k = left; k <= right; ++k) {
    add(top, k);
    add(bottom, k);
  }
  for (int l = top + 1; l < bottom; ++l) {
    add(l, left);
    add(l, right);
  }
  if (count == 0) return 0;
  for (int i = 0; i < 3; ++i) out[i] = sum[i] / static_cast<float>(count);
  return 1;
}

int AnyAtOrBelowInWindow(int x, int radiusX, float threshold, int y, uint8_t* const* rows, int maxX,
                         int maxY, int radiusY) {
  if (rows == nullptr) return 0;
  for (int l = std::max(y - radiusY, 0); l <= std::min(y + radiusY, maxY); ++l) {
    const float* row = FloatRow(rows, l);
    for (int k = std::max(x - radiusX, 0); k <= std::min(x + radiusX, maxX); ++k)
      if (row[k] <= threshold) return 1;
  }
  return 0;
}

int AnyAtOrBelowAround(int maxX, int x, float threshold, int y, uint8_t* const* rows, int maxY) {
  return AnyAtOrBelowInWindow(x, 1, threshold, y, rows, maxX, maxY, 1);
}

int AnyBrightNeighbour(int x, int y, uint8_t* const* rows, int maxX, int maxY) {
  if (rows == nullptr) return 0;
  if (x > 1 && rows[y][x - 1] > 200) return 1;
  if (y > 1 && rows[y - 1][x] > 200) return 1;
  if (x < maxX && rows[y][x + 1] > 200) return 1;
  if (y < maxY && rows[y + 1][x] > 200) return 1;
  return 0;
}

int AnyFullWhiteAround(int maxX, int x, int y, uint8_t* const* rows, int maxY) {
  if (rows == nullptr) return 0;
  for (int l = std::max(y - 1, 0); l <= std::min(y + 1, maxY); ++l)
    for (int k = std::max(x - 1, 0); k <= std::min(x + 1, maxX); ++k)
      if (rows[l][k] == 255) return 1;
  return 0;
}

int AnyNeighbourAbove(int x, int y, uint8_t* const* rows, float threshold, int maxX, int maxY) {
  if (rows == nullptr) return 0;
  if (x > 0 && FloatRow(rows, y)[x - 1] > threshold) return 1;
  if (y > 0 && FloatRow(rows, y - 1)[x] > threshold) return 1;
  if (x < maxX && FloatRow(rows, y)[x + 1] > threshold) return 1;
  if (y < maxY && FloatRow(rows, y + 1)[x] > threshold) return 1;
  return 0;
}

int DrawLineInFloatRows(int y0, int x0, uint8_t* const* rows, int width, int height, int x1, int y1,
                        float value) {
  if (width < 1 || height < 1 || rows == nullptr) return 0;
  const bool xMajor = std::abs(y1 - y0) < std::abs(x1 - x0);
  // Major and minor coordinates of the two ends, starting at the smaller major coordinate.
  int a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  int a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
  if (a1 < a0) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  auto plot = [&](int a, int b) {
    const int x = xMajor ? a : b, y = xMajor ? b : a;
    if (x >= 0 && x < width && y >= 0 && y < height) FloatRow(rows, y)[x] = value;
  };
  int D = a1 - a0, d = std::abs(b1 - b0);
  if (D <= 1) {
    D *= 2;
    d *= 2;
  }
  const int step = b1 >= b0 ? 1 : -1;
  int error = -(D >> 1);
  int b = b0;
  for (int a = a0;; ++a) {
    plot(a, b);
    if (a == a1) break;
    error += d;
    if (error >= 0) {
      plot(a + 1, b);
      error -= D;
      b += step;
    }
  }
  return 1;
}

int RoundToNearest(double x) {
  return static_cast<int>(std::lround(x));
}

double RoundHalfAway(double x) {
  return std::round(x);
}

double RoundTo4Decimals(double x) {
  return RoundHalfAway(x * 1e4) / 1e4;
}

int RoundWithTolerance(double x, double tolerance) {
  const double whole = std::trunc(x);
  const double fraction = x - whole;
  int result = static_cast<int>(whole);
  if (fraction > tolerance) ++result;
  if (fraction < -tolerance) --result;
  return result;
}

}  // namespace lw
