// Drawing a kind-2 render job (a textured full-output quad) through the dispatcher against the
// same quad drawn with raw GL calls: a program doing the same work (the projection, the
// half-pixel move and its correction in the texture coordinate, the colour-operation switch),
// the same vertex buffer, the texture with the same linear filter, one draw. Both draw 16 quads
// of a 256 x 256 texture into a 256 x 256 offscreen back buffer on Mesa's software renderer and
// wait for the GPU, so the ratio shows the dispatcher's overhead (validity, slot and layout
// set-up, uniforms, state) next to the fill itself. Both sides must give the same pixels.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/runtime/base/d3d_matrix.h"

namespace {

constexpr int32_t kSide = 256;
constexpr int kQuadsPerIteration = 16;

struct Scene {
  lw::SLWDxRenderContext context;
  lw::SLWShaderSet set;
  lw::SLWRenderJob job;
  GLuint refProgram = 0, refArray = 0, refTexture = 0;
  std::vector<uint32_t> pixels;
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
    pixels.resize(kSide * kSide);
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
    if (refTexture != 0) glDeleteTextures(1, &refTexture);
    lw::SLWRenderJob::Clear(&job);
    lw::SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }

  bool MakeReference() {
    const char* vs = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aTex;
uniform mat4 uProj;
uniform vec2 uViewport;
uniform int uFlipY;
const float kTie = 1.0 / 16.0;
out vec2 vTex;
void main() {
  vec4 p = uProj * vec4(aPos.xyz, 1.0);
  p.xy += vec2(1.0 / uViewport.x, -1.0 / uViewport.y) * (1.0 - 2.0 * kTie) * p.w;
  if (uFlipY != 0) p.y = -p.y;
  gl_Position = p;
  vTex = aTex.xy;
})";
    const char* fs = R"(#version 330 core
uniform sampler2D uTex;
uniform int uColorOp;
uniform int uFlipY;
const float kTie = 1.0 / 16.0;
in vec2 vTex;
out vec4 oColour;
void main() {
  vec2 tex = vTex - kTie * (dFdx(vTex) + (uFlipY != 0 ? dFdy(vTex) : -dFdy(vTex)));
  oColour = uColorOp == 1 ? texture(uTex, tex) : vec4(1.0);
})";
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
    glUseProgram(refProgram);
    glUniformMatrix4fv(glGetUniformLocation(refProgram, "uProj"), 1, GL_FALSE,
                       set.device->projection);
    glUniform2f(glGetUniformLocation(refProgram, "uViewport"), kSide, kSide);
    glUniform1i(glGetUniformLocation(refProgram, "uFlipY"), 0);
    glUniform1i(glGetUniformLocation(refProgram, "uColorOp"), 1);
    glUniform1i(glGetUniformLocation(refProgram, "uTex"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &refArray);
    glBindVertexArray(refArray);
    glBindBuffer(GL_ARRAY_BUFFER, job.vertexBuffer.glName);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenTextures(1, &refTexture);  // the same texels, with the same linear filter
    glBindTexture(GL_TEXTURE_2D, refTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return linked != 0 && glGetError() == GL_NO_ERROR && SamePixels();
  }

  void DrawReference() {
    glUseProgram(refProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, refTexture);
    glBindVertexArray(refArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

  // One draw of each side into the cleared back buffer gives the same pixels.
  bool SamePixels() {
    std::vector<uint32_t> ours, ref;
    int32_t w = 0, h = 0;
    glClear(GL_COLOR_BUFFER_BIT);
    lw::DrawRenderJob(&set, &job);
    if (!context.pDevice->ReadBackBuffer(&ours, &w, &h)) return false;
    glClear(GL_COLOR_BUFFER_BIT);
    DrawReference();
    if (!context.pDevice->ReadBackBuffer(&ref, &w, &h)) return false;
    return ours == ref && ours[0] == pixels[0] && ours[kSide + 1] == pixels[kSide + 1];
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void DrawJobsOurs(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL context, or the two sides differ");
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
    state.SkipWithError("no GL context, or the two sides differ");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kQuadsPerIteration; ++i) s.DrawReference();
    glFinish();
  }
}

}  // namespace

BENCHMARK(DrawJobsOurs)->Name("DrawRenderJobKind2/ours")->UseRealTime();
BENCHMARK(DrawJobsRef)->Name("DrawRenderJobKind2/ref")->UseRealTime();

LW_BENCHMARK_MAIN()
