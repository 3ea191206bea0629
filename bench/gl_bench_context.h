#pragma once
// The offscreen GL context the output's benchmarks draw in: Mesa's software renderer, a back
// buffer of width x height, the shader set built, and the centred unit projection installed for
// the programs and the fixed-function stand-in alike.
#include <cstdlib>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/gl_device.h"
#include "core/output/render/shader_set.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lwbench {

inline bool MakeOffscreenOutput(lw::SLWDxRenderContext* context, lw::SLWShaderSet* set,
                                int32_t width, int32_t height) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  context->param.outputWidth = width;
  context->param.outputHeight = height;
  if (context->Create(nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      set->Build(context, nullptr) != 1) {
    return false;
  }
  lw::d3d::ToFloats(lw::d3d::OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0), context->projection);
  std::copy(context->projection, context->projection + 16, set->device->projection);
  set->SetProjection(context->projection);  // the programs' projection
  return true;
}

}  // namespace lwbench
