#pragma once
// Inline bilinear samplers over float rows, shared by the public samplers of point_map_filters.h
// and the per-pixel loops of the blend weights (no call per pixel through a pointer).
//
// (x, y) in pixels; x0 = floor(x), x1 = x0 + 1 except at the last column (x1 = x0), likewise y.
#include <cmath>
#include <cstdint>

namespace lw::sampling {

struct Corners {
  int32_t x0, y0, x1, y1;
  float fx, fy;
};

// Corners of (x, y), which the caller keeps inside [0, width) x [0, height) (so that truncation
// is the floor).
inline Corners CornersOf(float x, float y, int32_t width, int32_t height) {
  Corners c;
  c.x0 = static_cast<int32_t>(x);
  c.y0 = static_cast<int32_t>(y);
  const float fx0 = static_cast<float>(c.x0), fy0 = static_cast<float>(c.y0);
  c.x1 = c.x0 + 1 == width ? c.x0 : c.x0 + 1;
  c.y1 = c.y0 + 1 == height ? c.y0 : c.y0 + 1;
  c.fx = x - fx0;
  c.fy = y - fy0;
  return c;
}

inline bool Inside(float x, float y, int32_t width, int32_t height) {
  return x >= 0.0f && y >= 0.0f && x < static_cast<float>(width) && y < static_cast<float>(height);
}

inline float Blend(float p00, float p10, float p01, float p11, float fx, float fy) {
  return (1.0f - fy) * ((1.0f - fx) * p00 + fx * p10) + fy * ((1.0f - fx) * p01 + fx * p11);
}

// Row r of a float plane with `stride` bytes per line.
inline const float* Row(const uint8_t* base, size_t stride, int32_t r) {
  return reinterpret_cast<const float*>(base + stride * static_cast<size_t>(r));
}

// Plain bilinear value of channel k of an n-channel float plane.
inline float Bilinear(const uint8_t* base, size_t stride, int32_t n, const Corners& c, int32_t k) {
  const float* r0 = Row(base, stride, c.y0);
  const float* r1 = Row(base, stride, c.y1);
  return Blend(r0[c.x0 * n + k], r0[c.x1 * n + k], r1[c.x0 * n + k], r1[c.x1 * n + k], c.fx, c.fy);
}

// Masked bilinear value of a one-channel float plane with a one-channel float mask of the same
// size: false when the mask at (x0, y0) is at or below the threshold; the other corners whose
// mask is at or below it take the (x0, y0) value.
inline bool MaskedBilinear(const uint8_t* base, size_t stride, const uint8_t* maskBase,
                           size_t maskStride, const Corners& c, float threshold, float* out) {
  const float* m0 = Row(maskBase, maskStride, c.y0);
  const float* m1 = Row(maskBase, maskStride, c.y1);
  if (!(m0[c.x0] > threshold)) {
    *out = 0.0f;
    return false;
  }
  const float* r0 = Row(base, stride, c.y0);
  const float* r1 = Row(base, stride, c.y1);
  const float p00 = r0[c.x0];
  const float p10 = m0[c.x1] > threshold ? r0[c.x1] : p00;
  const float p01 = m1[c.x0] > threshold ? r1[c.x0] : p00;
  const float p11 = m1[c.x1] > threshold ? r1[c.x1] : p00;
  *out = Blend(p00, p10, p01, p11, c.fx, c.fy);
  return true;
}

// MaskedBilinear of two one-channel float planes that share one mask (same layout as there): the
// mask is read once for both. False, with both outputs 0, when the mask at (x0, y0) is at or
// below the threshold.
inline bool MaskedBilinearPair(const uint8_t* baseA, size_t strideA, const uint8_t* baseB,
                               size_t strideB, const uint8_t* maskBase, size_t maskStride,
                               const Corners& c, float threshold, float* outA, float* outB) {
  const float* m0 = Row(maskBase, maskStride, c.y0);
  const float* m1 = Row(maskBase, maskStride, c.y1);
  if (!(m0[c.x0] > threshold)) {
    *outA = 0.0f;
    *outB = 0.0f;
    return false;
  }
  const bool k10 = m0[c.x1] > threshold, k01 = m1[c.x0] > threshold, k11 = m1[c.x1] > threshold;
  auto sample = [&](const uint8_t* base, size_t stride) {
    const float* r0 = Row(base, stride, c.y0);
    const float* r1 = Row(base, stride, c.y1);
    const float p00 = r0[c.x0];
    return Blend(p00, k10 ? r0[c.x1] : p00, k01 ? r1[c.x0] : p00, k11 ? r1[c.x1] : p00, c.fx, c.fy);
  };
  *outA = sample(baseA, strideA);
  *outB = sample(baseB, strideB);
  return true;
}

}  // namespace lw::sampling
