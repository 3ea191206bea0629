#pragma once
// Defaults of the view parameter block and the plane rectangle it describes.
#include <cstdint>

#include "core/runtime/display/view_params.h"

namespace lw {

// Word positions inside the view parameter block.
inline constexpr int32_t kViewScaleWordA = 3;
inline constexpr int32_t kViewScaleWordB = 10;
inline constexpr int32_t kViewPlaneX0Word = 13;
inline constexpr int32_t kViewPlaneX1Word = 14;
inline constexpr int32_t kViewPlaneY0Word = 15;
inline constexpr int32_t kViewPlaneY1Word = 16;
inline constexpr int32_t kViewNearWord = 18;
inline constexpr int32_t kViewFarWord = 19;

// A rectangle in plane coordinates: (x, y) is the corner at x0 and y1.
struct SLWViewRect {
  float x;
  float y;
  float width;
  float height;
};

// Sets the defaults: plane rectangle valid (flag 0), both scale factors 1, the rectangle
// [-0.5, 0.5] x [-0.5, 0.5], words 18 and 19 -0.01 and 0.01, every other word 0. 1; 0 for a null
// block.
int InitViewPlaneParams(SLWDxRenderState* block);

// The block's plane rectangle as {x0, y1, x1 - x0, y1 - y0}. 0 for a missing argument or a block
// whose flag is not 0 (rectangle untouched); otherwise 1 when width and height both exceed
// 0.0000001, else 0 (the rectangle is written in both cases).
int ViewPlaneToRect(SLWViewRect* rect, const SLWDxRenderState* block);

// Word k (1..22) of the block.
inline float& ViewWord(SLWDxRenderState& block, int32_t k) {
  return block.fWords[k - 1];
}
inline float ViewWord(const SLWDxRenderState& block, int32_t k) {
  return block.fWords[k - 1];
}

}  // namespace lw
