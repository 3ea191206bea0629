#pragma once
// The fixture of the binder tests: a shader set built on an off-screen context, a job with
// render textures of distinct scales, and what a binder left on a constant's texture unit.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"
#include "core/output/render/render_job.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/render/shader_programs.h"
#include "core/output/render/shader_set.h"

namespace lw::output_testing {

class BindersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context, 32, 16));
    ASSERT_EQ(set.Build(&context, kBackground), 1);
  }
  void TearDown() override {
    SetShaderProgramSource(kShaderWarpBlendMask, nullptr);
    SLWRenderJob::Clear(&job);
    SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }
  // n render textures of 8 x 4 (format tImage, point filter for odd slots, border colour by
  // slot), with distinct scales.
  void AddTextures(int n, int32_t tImage = 1) {
    for (int i = 0; i < n; ++i) {
      SLWTextureDesc desc;
      desc.Reset();
      const float border[4] = {0.0f, 0.0f, static_cast<float>(i) / 20.0f, 1.0f};
      ASSERT_EQ(SLWTextureDesc::Describe(0, &desc, tImage, 4, i % 2, border, tImage), 1);
      SLWRenderTexture* rt = job.AddTexture();
      ASSERT_EQ(CreateRenderTexture(&context, &desc, 8, 4, 1, rt), 1);
      rt->scaleU = 0.5f + 0.01f * static_cast<float>(i);
      rt->scaleV = 0.25f + 0.01f * static_cast<float>(i);
    }
  }
  // The unit, texture, and sampler states of the slot's constant i.
  struct Bound {
    GLint unit = -1, texture = 0, wrap = 0, filter = 0;
    float border[4] = {};
  };
  Bound BoundAt(SLWShaderSlot slot, int i) {
    Bound b;
    glGetUniformiv(set.programs[slot], set.Handle(slot, i), &b.unit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(b.unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &b.texture);
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    glActiveTexture(GL_TEXTURE0);
    if (sampler != 0) {
      glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_WRAP_S, &b.wrap);
      glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_MIN_FILTER, &b.filter);
      glGetSamplerParameterfv(static_cast<GLuint>(sampler), GL_TEXTURE_BORDER_COLOR, b.border);
    }
    return b;
  }
  std::vector<float> Uniform(SLWShaderSlot slot, int i, int n = 4) {
    std::vector<float> v(static_cast<size_t>(n));
    glGetUniformfv(set.programs[slot], set.Handle(slot, i), v.data());
    return v;
  }
  GLuint Name(int slot) { return job.Texture(slot)->texture->glName(); }

  static constexpr float kBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  SLWDxRenderContext context;
  SLWShaderSet set;
  SLWRenderJob job;
};

}  // namespace lw::output_testing
