// Drawing a kind-2 render job (a textured full-output quad) through the dispatcher against the
// same quad drawn with raw GL calls: one small program, one vertex array, the texture bound,
// one draw. Both draw 16 quads of a 256 x 256 texture into a 256 x 256 offscreen back buffer on
// Mesa's software renderer and wait for the GPU, so the ratio shows the dispatcher's overhead
// (validity, slot and layout set-up, uniforms, state reset) next to the fill itself.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/output/dx_render_context.h"
#include "core/output/render_job_dispatch.h"
#include "core/runtime/d3d_matrix.h"

namespace {

constexpr int32_t kSide = 256;
constexpr int kQuadsPerIteration = 16;

struct Scene {
  lw::SLWDxRenderContext context;
  lw::SLWShaderSet set;
  lw::SLWRenderJob job;
  GLuint refProgram = 0, refArray = 0, refBuffer = 0;
  bool ok = false;

  Scene() {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    context.param.outputWidth = kSide;
    context.param.outputHeight = kSide;
    if (context.Create(nullptr, nullptr, 0, nullptr, nullptr) != 1) return;
    set.device = context.pDevice;
    set.declPosTex = context.pDeclPosTex;
    set.declPosColTex = context.pDeclPosColTex;
    lw::d3d::ToFloats(lw::d3d::OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0),
                      set.device->projection);
    lw::SLWRenderTexture* rt = job.AddTexture();
    std::vector<uint32_t> pixels(kSide * kSide);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    if (lw::SLWRenderTexture::Adopt(rt, 4,
                                    lw::SLWDeviceTexture::Create(kSide, kSide, lw::kD3DFmtA8R8G8B8,
                                                                 lw::kPoolDefault, 0)) != 1 ||
        !rt->texture->WriteRows(pixels.data(), kSide * 4)) {
      return;
    }
    job.tKind = 2;
    const lw::SLWQuadTexCoords block = lw::QuadTexCoordsOf(*rt);
    if (lw::BuildQuadVertexBuffer(&job.vertexBuffer, &job.vbDesc, &block) != 1) return;
    ok = MakeReference();
  }
  ~Scene() {
    if (refProgram != 0) glDeleteProgram(refProgram);
    if (refArray != 0) glDeleteVertexArrays(1, &refArray);
    if (refBuffer != 0) glDeleteBuffers(1, &refBuffer);
    lw::SLWRenderJob::Clear(&job);
    lw::SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }

  bool MakeReference() {
    const char* vs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
out vec2 vTex;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); vTex = aTex; })";
    const char* fs = R"(#version 330 core
uniform sampler2D uTex;
in vec2 vTex;
out vec4 oColour;
void main() { oColour = texture(uTex, vTex); })";
    const GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(v, 1, &vs, nullptr);
    glShaderSource(f, 1, &fs, nullptr);
    glCompileShader(v);
    glCompileShader(f);
    refProgram = glCreateProgram();
    glAttachShader(refProgram, v);
    glAttachShader(refProgram, f);
    glLinkProgram(refProgram);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(refProgram, GL_LINK_STATUS, &linked);
    const float quad[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    glGenVertexArrays(1, &refArray);
    glBindVertexArray(refArray);
    glGenBuffers(1, &refBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, refBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glBindVertexArray(0);
    return linked != 0 && glGetError() == GL_NO_ERROR;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void DrawJobsOurs(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kQuadsPerIteration; ++i)
      benchmark::DoNotOptimize(lw::DrawRenderJob(&s.set, &s.job));
    glFinish();
  }
}

void DrawJobsRef(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kQuadsPerIteration; ++i) {
      glUseProgram(s.refProgram);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, s.job.Texture(0)->texture->glName());
      glBindVertexArray(s.refArray);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glFinish();
  }
}

}  // namespace

BENCHMARK(DrawJobsOurs)->Name("DrawRenderJobKind2/ours")->UseRealTime();
BENCHMARK(DrawJobsRef)->Name("DrawRenderJobKind2/ref")->UseRealTime();

LW_BENCHMARK_MAIN()
