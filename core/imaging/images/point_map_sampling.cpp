#include "core/imaging/images/point_map_sampling.h"

#include <algorithm>
#include <cmath>

#include "core/imaging/images/point_maps.h"
#include "core/imaging/images/row_rasters.h"

namespace lw {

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

int SampleMapGrid(SLWImage* image, SLWGridSample* out, int columns, int rows, float scaleX,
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
  return 1;
}

int SampleMapToGrid(SLWImage* image, SLWGridSample* out, int columns, int rows, float scaleX,
                    float scaleY, float offsetX, float offsetY, int widen) {
  if (SampleMapGrid(image, out, columns, rows, scaleX, scaleY, offsetX, offsetY, widen) != 1) {
    return 0;
  }
  const int cols = columns - 1, lines = rows - 1;
  for (int pass = 0; pass <= cols + 1; ++pass) {
    if (FillGridPass(out, cols, lines) == 0) return 1;
  }
  return 0;
}
}  // namespace lw
