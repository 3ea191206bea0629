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
#include "bench/gl_bench_context.h"
#include "core/output/dx_render_context.h"
#include "core/output/render_job_dispatch.h"
#include "core/output/render_texture_upload.h"
#include "core/runtime/d3d_matrix.h"

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

struct Scene {
  lw::SLWDxRenderContext context;
  lw::SLWShaderSet set;
  lw::SLWRenderJob warp;
  lw::SLWRenderJob plain;
  std::vector<uint32_t> pixels;
  lw::SLWImageDesc image;
  bool ok = false;

  Scene() {
    if (!lwbench::MakeOffscreenOutput(&context, &set, kW, kH)) return;
    pixels.resize(static_cast<size_t>(kW) * kH);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
    lw::SLWImageDesc::Set(&image, nullptr, kW, kH, 1, 1, 0, 0, 0);
    std::vector<float> map(static_cast<size_t>(kW) * kH * 4);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        float* m = &map[(static_cast<size_t>(y) * kW + x) * 4];
        m[0] = (x + 0.25f) / kW;
        m[1] = (y + 0.25f) / kH;
        m[2] = 1.0f;
        m[3] = 1.0f;
      }
    }
    // Slots 0 content, 1 warp, 2 blend, 3 gamma, 4 and 5 colour correction, 6 mask.
    ok = Add(&warp, 1, kW, kH, pixels.data(), kW * 4) &&
         Add(&warp, 7, kW, kH, map.data(), kW * 16) && Add(&warp, 7, kW, kH, map.data(), kW * 16) &&
         AddGamma() && Add(&warp, 1, kW, kH, pixels.data(), kW * 4) &&
         Add(&warp, 1, kW, kH, pixels.data(), kW * 4) &&
         Add(&warp, 1, kW, kH, pixels.data(), kW * 4) &&
         Add(&plain, 1, kW, kH, pixels.data(), kW * 4);
    if (!ok) return;
    warp.tKind = 5;
    plain.tKind = 2;
    lw::SLWRenderJob::ResetColorFactors(&warp);
    std::fill(warp.finalScale, warp.finalScale + 4, 1.0f);
    const lw::SLWQuadTexCoords block{0, 1, kW, kH, 1.0f, 1.0f};
    ok = lw::BuildQuadVertexBuffer(&warp.vertexBuffer, &warp.vbDesc, &block) == 1 &&
         lw::BuildQuadVertexBuffer(&plain.vertexBuffer, &plain.vbDesc, &block) == 1 &&
         lw::DrawRenderJob(&set, &warp) == 1 && Shows(&warp) && Shows(&plain);
  }
  // The job draws over the whole back buffer (its centre is not the clear colour).
  bool Shows(lw::SLWRenderJob* job) {
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (lw::DrawRenderJob(&set, job) != 1) return false;
    std::vector<uint32_t> shown;
    int32_t w = 0, h = 0;
    if (!context.pDevice->ReadBackBuffer(&shown, &w, &h) || w != kW || h != kH) return false;
    const uint32_t centre = shown[static_cast<size_t>(kH / 2) * kW + kW / 2];
    return (centre & 0xFFFFFFu) != 0xFF00FFu;
  }
  ~Scene() {
    lw::SLWRenderJob::Clear(&warp);
    lw::SLWRenderJob::Clear(&plain);
    lw::SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }
  bool Add(lw::SLWRenderJob* job, int32_t tImage, int32_t w, int32_t h, const void* rows,
           int32_t pitch) {
    lw::SLWTextureDesc desc;
    desc.Reset();
    lw::SLWTextureDesc::Describe(0, &desc, tImage, 4, 0, nullptr, tImage);
    lw::SLWRenderTexture* rt = job->AddTexture();
    return lw::CreateRenderTexture(&context, &desc, w, h, 0, rt) == 1 &&
           lw::LoadSurfaceFromImage(nullptr, rt, &context, rows, tImage, pitch) == 1;
  }
  bool AddGamma() {
    std::vector<float> curve(256);
    for (int i = 0; i < 256; ++i) curve[static_cast<size_t>(i)] = static_cast<float>(i) / 255.0f;
    return Add(&warp, 8, 256, 1, curve.data(), 256 * 4);
  }
};

Scene& TheScene() {
  static Scene scene;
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
