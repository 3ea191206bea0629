#include "core/output/maps/content_rect_projection.h"

#include <cmath>
#include <cstring>

#include "core/output/render/dx_render_context.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {

int ContentRectProjection(const SLWDxRenderContext* context, const float* requested, float* matrix,
                          float* rectOut, int32_t width, int32_t height) {
  if (rectOut == nullptr || width <= 0 || height <= 0) return 0;
  static constexpr float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  const float* r = requested != nullptr ? requested : kWhole;
  if (!(r[2] - r[0] > 1e-7f) || !(r[3] - r[1] > 1e-7f)) {
    std::memcpy(rectOut, kWhole, sizeof(kWhole));
    if (matrix != nullptr && context != nullptr) std::memcpy(matrix, context->projection, 64);
    return 0;
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  float left = std::floor(r[0] * w) / w, top = std::floor(r[1] * h) / h;
  float right = std::ceil(r[2] * w) / w, bottom = std::ceil(r[3] * h) / h;
  const float extentX = right - left, extentY = bottom - top;
  if (extentX > extentY) {
    bottom = top + extentX;
  } else {
    right = left + extentY;
  }
  rectOut[0] = left, rectOut[1] = top, rectOut[2] = right, rectOut[3] = bottom;
  if (matrix != nullptr) {
    // The view plane's left and top edges. View words that span no box (the zeroed defaults
    // among them) give the box the render context then projects with, the centred unit square:
    // a calibration's grids are centred (the camera's 0..1 is -0.5..0.5, y up), and a content
    // rectangle must land where the context's own projection puts the same positions.
    float viewLeft = -0.5f, viewTop = 0.5f, zn = 0.0f, zf = 1.0f;
    // View word k is words[k - 1]: 13..16 left, right, bottom, top; 18, 19 near and far.
    const float* words = context != nullptr ? context->param.viewParams.fWords : nullptr;
    if (words != nullptr && words[12] != words[13] && words[14] != words[15] &&
        words[17] != words[18]) {
      viewLeft = words[12], viewTop = words[15], zn = words[17], zf = words[18];
    }
    d3d::ToFloats(d3d::OrthoOffCenterLH(viewLeft + left, viewLeft + right, viewTop - bottom,
                                        viewTop - top, zn, zf),
                  matrix);
  }
  return 1;
}

}  // namespace lw
