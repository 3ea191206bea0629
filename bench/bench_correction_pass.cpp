// The correction pass and the content upload at 1920 x 1080 on Mesa's software renderer:
// - a WarpBlendMask pass (content, warp, blend, mask and three gamma reads a pixel) against a
//   plain textured quad of the same size through the same dispatcher (one read a pixel), both
//   into the offscreen back buffer, waiting for the GPU;
// - UploadImageToRenderTexture of a 32-bit image into its texture against glTexSubImage2D of the
//   same bytes into the same texture.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/correction_pass_scene.h"
#include "bench/gl_bench_context.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture_upload.h"
#include "core/runtime/base/d3d_matrix.h"

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

using Scene = lwbench::CorrectionPassScene;

Scene& TheScene() {
  static Scene scene(kW, kH);
  return scene;
}

void Draw(benchmark::State& state, lw::SLWRenderJob* (*pick)(Scene&)) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL context or the pass could not be set up");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(lw::DrawRenderJob(&s.set, pick(s)));
    glFinish();
  }
}

void WarpPass(benchmark::State& state) {
  Draw(state, [](Scene& s) { return &s.warp; });
}
void PlainQuad(benchmark::State& state) {
  Draw(state, [](Scene& s) { return &s.plain; });
}

void UploadOurs(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  lw::SLWRenderTexture* rt = s.plain.Texture(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(lw::UploadImageToRenderTexture(
        rt, &s.image, s.pixels.data(), &s.context, nullptr, 0.0f, 0, nullptr, 0.0f, 0));
    glFinish();
  }
}

void UploadRef(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  glBindTexture(GL_TEXTURE_2D, s.plain.Texture(0)->texture->glName());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (auto _ : state) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, s.pixels.data());
    glFinish();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

BENCHMARK(WarpPass)->Name("CorrectionPass1080p/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQuad)->Name("CorrectionPass1080p/ref")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UploadOurs)->Name("UploadImage1080p/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UploadRef)->Name("UploadImage1080p/ref")->UseRealTime()->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
