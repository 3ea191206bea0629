#pragma once
// Small helpers of the display output: vertex-buffer descriptions, rectangles, text rectangles,
// view-parameter comparison and 3x3 matrix products.
#include <cstdint>

#include "platform/os/types.h"

namespace lw {

struct SLWVertexBufferDesc {
  uint32_t qVertices;
  uint32_t fvf;         // flexible vertex format code
  uint32_t vertexSize;  // bytes
  uint32_t bufferSize;  // qVertices * vertexSize
  uint32_t value1;      // given by the caller (primitive type)
  uint32_t value2;      // given by the caller (primitive count)

  // Kind 1 position and colour, 2 position and a three-component texture coordinate, 3 both, 4
  // transformed position and a two-component texture coordinate, any other position only. 1.
  int Set(uint32_t count, int32_t kind, uint32_t v1, uint32_t v2);
};
static_assert(sizeof(SLWVertexBufferDesc) == 24);

// target = {left, top, width, height}, sizes raised to 0 when negative.
void RectToOriginSize(const lwos::RECT& rect, lwos::RECT* target);
inline bool RectEquals(const lwos::RECT& a, const lwos::RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool RectDiffers(const lwos::RECT& a, const lwos::RECT& b) {
  return !RectEquals(a, b);
}

struct SLWTextRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;

  // Each value raised to 0 when negative.
  void Set(int32_t offsetX, int32_t offsetY, int32_t w, int32_t h);
};

struct SLWViewParam {
  int32_t tKind;
  int32_t iWord1;
  float fValues[4];
};
static_assert(sizeof(SLWViewParam) == 24);

// 0 when kinds, second words and the first two values match (and, for kind 0, the last two as
// well); 1 otherwise.
int ViewParamDiffers(const SLWViewParam& a, const SLWViewParam& b);
inline void ViewParamCopy(const SLWViewParam& source, SLWViewParam* target) {
  *target = source;
}

float CeilToFloat(double value);

// Row-major 3x3 matrices of doubles.
void Mat3MulVec(const double m[9], const double v[3], double out[3]);
void Mat3Mul(const double a[9], const double b[9], double out[9]);

}  // namespace lw
