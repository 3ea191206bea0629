#pragma once
// What the GL tests of the output share: an offscreen render context on Mesa's software
// renderer, and the check that a draw left no program, texture or sampler on any unit. Include
// after GoogleTest.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/output/render/dx_render_context.h"

namespace lw::testing_support {

// Creates context rendering offscreen at width x height (0: the default size).
inline void CreateOffscreenContext(SLWDxRenderContext* context, int32_t width = 0,
                                   int32_t height = 0) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  context->param.outputWidth = width;
  context->param.outputHeight = height;
  ASSERT_EQ(context->Create(nullptr, nullptr, 0, nullptr, nullptr), 1);
}

// No program current, and no texture or sampler object on any of the first 16 units.
inline void ExpectNothingBound(const char* what) {
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0) << what;
  for (GLenum unit = 0; unit < 16; ++unit) {
    GLint texture = -1, sampler = -1;
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    EXPECT_EQ(texture, 0) << what << " unit " << unit;
    EXPECT_EQ(sampler, 0) << what << " unit " << unit;
  }
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace lw::testing_support
