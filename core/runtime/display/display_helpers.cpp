/*
 * Holds stateless calculations for display output: vertex buffer sizes, rectangle conversion, view
 * comparison and small matrix products. Results go to records or arrays owned by the caller, and
 * the rectangle and matrix routines read their input into locals first, so input and output may be
 * the same storage.
 */
#include "core/runtime/display/display_helpers.h"

#include <algorithm>
#include <cmath>

namespace lw {

int SLWVertexBufferDesc::Set(uint32_t count, int32_t kind, uint32_t v1, uint32_t v2) {
  switch (kind) {
    case 1:
      fvf = 0x42, vertexSize = 16;
      break;
    case 2:
      fvf = 0x10102, vertexSize = 24;
      break;
    case 3:
      fvf = 0x10142, vertexSize = 28;
      break;
    case 4:
      fvf = 0x104, vertexSize = 24;
      break;
    default:
      fvf = 0x2, vertexSize = 12;
      break;
  }
  qVertices = count;
  // Needs vertexSize from the switch above: 6 vertices of kind 1 take 6 * 16 = 96 bytes.
  bufferSize = count * vertexSize;
  value1 = v1;
  value2 = v2;
  return 1;
}

void RectToOriginSize(const lwos::RECT& rect, lwos::RECT* target) {
  const lwos::RECT r = rect;  // rect and target may be the same record
  target->left = r.left;
  target->top = r.top;
  // An inverted rectangle, such as left 50 and right 10, would give -40 and is reported as width
  // 0.
  target->right = std::max(r.right - r.left, 0);
  target->bottom = std::max(r.bottom - r.top, 0);
}

void SLWTextRect::Set(int32_t offsetX, int32_t offsetY, int32_t w, int32_t h) {
  x = std::max(offsetX, 0);
  y = std::max(offsetY, 0);
  width = std::max(w, 0);
  height = std::max(h, 0);
}

int ViewParamDiffers(const SLWViewParam& a, const SLWViewParam& b) {
  if (a.tKind != b.tKind || a.iWord1 != b.iWord1) return 1;
  if (a.fValues[0] != b.fValues[0] || a.fValues[1] != b.fValues[1]) return 1;
  // The kinds are known to be equal here, so testing a's kind is enough.
  if (a.tKind == 0 && (a.fValues[2] != b.fValues[2] || a.fValues[3] != b.fValues[3])) return 1;
  return 0;
}

float CeilToFloat(double value) {
  // Rounds toward positive infinity, so -1.2 becomes -1.
  return static_cast<float>(std::ceil(value));
}

void Mat3MulVec(const double m[9], const double v[3], double out[3]) {
  // The vector is read out before the first write, which lets out be v itself.
  const double x = v[0], y = v[1], z = v[2];
  for (int r = 0; r < 3; ++r) out[r] = m[3 * r] * x + m[3 * r + 1] * y + m[3 * r + 2] * z;
}

void Mat3Mul(const double a[9], const double b[9], double out[9]) {
  // Each result cell needs a full row of a and column of b, so writing straight into out would
  // spoil later cells when out is one of the operands.
  double result[9];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      result[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    }
  }
  for (int i = 0; i < 9; ++i) out[i] = result[i];
}

}  // namespace lw
