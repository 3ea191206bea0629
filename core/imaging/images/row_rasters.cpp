#include "core/imaging/images/row_rasters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/imaging/images/point_maps.h"

namespace lw {

int MaskedWindowMean(float* means, int x, int y, int radiusX, int radiusY, int maxX, int maxY,
                     uint8_t* const* weightRows, uint8_t* const* valueRows, int channels,
                     float threshold) {
  return WindowMeanMasked(weightRows, radiusY, radiusX, means, x, y, maxX, maxY, valueRows,
                          channels, threshold) > 0
             ? 1
             : 0;
}

int WindowMeanMasked(uint8_t* const* maskRows, int radiusY, int radiusX, float* dst, int x, int y,
                     int maxX, int maxY, uint8_t* const* valueRows, int channels, float limit) {
  if (dst == nullptr || maskRows == nullptr || valueRows == nullptr || channels < 1 || channels > 4)
    return 0;
  float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int count = 0;
  const int left = std::max(x - radiusX, 0), right = std::min(x + radiusX, maxX);
  for (int l = std::max(y - radiusY, 0); l <= std::min(y + radiusY, maxY); ++l) {
    const float* w = FloatRow(maskRows, l);
    const float* v = FloatRow(valueRows, l);
    for (int k = left; k <= right; ++k) {
      if (!(w[k] > limit)) continue;
      for (int ch = 0; ch < channels; ++ch) sums[ch] += v[k * channels + ch];
      ++count;
    }
  }
  if (count == 0) return 0;
  for (int ch = 0; ch < channels; ++ch) dst[ch] = sums[ch] / static_cast<float>(count);
  return count;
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
    if (!(FloatRow(validityRows, l)[k] > kPointValidAbove)) return;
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
int EdgePixelNeighbours(int x, int y, uint8_t* const* rows, int maxX, int maxY, float threshold,
                        int32_t out[16]) {
  if (rows == nullptr || out == nullptr) return 0;
  int n = 0;
  for (int l = std::max(y - 1, 0); l <= std::min(y + 1, maxY); ++l) {
    const float* row = FloatRow(rows, l);
    for (int k = std::max(x - 1, 0); k <= std::min(x + 1, maxX); ++k) {
      if ((k == x && l == y) || !(row[k] > threshold)) continue;
      out[2 * n] = k;
      out[2 * n + 1] = l;
      ++n;
    }
  }
  return n;
}

}  // namespace lw
