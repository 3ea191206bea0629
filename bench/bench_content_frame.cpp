// One content frame of an output at 1920 x 1080 on Mesa's software renderer, as the output's
// frame makes it below the agent: the content image uploaded into the plain content job by the
// output's upload, the scene begun, the camera-map correction job drawn with that texture lent
// into its content slot, and the frame presented, waiting for the GPU. The reference makes the
// same frame in raw GL: the same bytes by glTexSubImage2D into the job's own content texture,
// a clear, one draw of the same program and the present. Frames per second are printed as the
// "fps" counter.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/gl_bench_context.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/gl_device.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture_upload.h"
#include "core/runtime/base/d3d_matrix.h"

namespace {

constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;
constexpr int32_t kSlots = 14;

struct Frame {
  lw::SLWDxRenderContext context;
  lw::SLWShaderSet set;
  lw::SLWRenderJob camera;  // the correction job, kind 4
  lw::SLWRenderJob plain;   // the output's plain content job
  lw::SLWImage image;
  bool ok = false;

  Frame() {
    if (!lwbench::MakeOffscreenOutput(&context, &set, kW, kH)) return;
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, nullptr, kW, kH, 1, 1, 0, 0, 0);
    if (lw::SLWImage::Create(&image, &desc, 0) != 1) return;
    auto* pixels = reinterpret_cast<uint32_t*>(lw::SLWImage::GetFirstPlane(&image)->data);
    for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i) {
      pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
    }
    // The camera map sees the projector mirrored; the canvas map is the camera itself.
    std::vector<float> camera4(static_cast<size_t>(kW) * kH * 4), canvas(camera4.size());
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        float* c = &camera4[(static_cast<size_t>(y) * kW + x) * 4];
        float* v = &canvas[(static_cast<size_t>(y) * kW + x) * 4];
        c[0] = 1.0f - (x + 0.5f) / kW, c[1] = (y + 0.5f) / kH, c[2] = 1.0f, c[3] = 0.0f;
        v[0] = (x + 0.5f) / kW, v[1] = (y + 0.5f) / kH, v[2] = 1.0f, v[3] = 0.0f;
      }
    }
    const uint32_t white = 0xFFFFFFFFu;
    std::vector<float> gamma(256);
    for (int i = 0; i < 256; ++i) gamma[static_cast<size_t>(i)] = static_cast<float>(i) / 255.0f;
    ok = true;
    for (int32_t slot = 0; slot < kSlots && ok; ++slot) {
      switch (slot) {
        case 0:
          ok = Add(1, kW, kH, pixels, kW * 4);
          break;
        case 3:
          ok = Add(8, 256, 1, gamma.data(), 256 * 4);
          break;
        case 4:
          ok = Add(7, kW, kH, camera4.data(), kW * 16);
          break;
        case 7:
          ok = Add(7, kW, kH, canvas.data(), kW * 16);
          break;
        default:
          ok = Add(1, 1, 1, &white, 4);
          break;
      }
    }
    camera.tKind = 4;
    camera.flags = 3;  // camera map in slot 4, canvas map in slot 7
    lw::SLWRenderJob::ResetColorFactors(&camera);
    std::fill(camera.finalScale, camera.finalScale + 4, 1.0f);
    const lw::SLWQuadTexCoords block{0, 1, kW, kH, 1.0f, 1.0f};
    ok = ok && lw::BuildQuadVertexBuffer(&camera.vertexBuffer, &camera.vbDesc, &block) == 1 &&
         lw::UploadImageRegionToJob(&image, &context, &plain, &image.desc, nullptr, 0.0f, 0,
                                    nullptr, 0.0f, 0) == 1 &&
         Ours() == 1 && Shows();
  }
  ~Frame() {
    lw::SLWRenderJob::Clear(&camera);
    lw::SLWRenderJob::Clear(&plain);
    lw::SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }
  bool Add(int32_t tImage, int32_t w, int32_t h, const void* rows, int32_t pitch) {
    lw::SLWTextureDesc desc;
    desc.Reset();
    lw::SLWTextureDesc::Describe(0, &desc, tImage, 4, tImage == 7 ? 1 : 0, nullptr, tImage);
    lw::SLWRenderTexture* rt = camera.AddTexture();
    return lw::CreateRenderTexture(&context, &desc, w, h, 0, rt) == 1 &&
           lw::LoadSurfaceFromImage(nullptr, rt, &context, rows, tImage, pitch) == 1;
  }
  // The correction drew over the back buffer's centre (it is not the clear colour).
  bool Shows() {
    std::vector<uint32_t> shown;
    int32_t w = 0, h = 0;
    if (!context.pDevice->ReadBackBuffer(&shown, &w, &h) || w != kW || h != kH) return false;
    return (shown[static_cast<size_t>(kH / 2) * kW + kW / 2] & 0xFFFFFFu) != 0xFF00FFu;
  }
  // The output's way: its upload into the plain job, the correction job drawing it lent.
  int Ours() {
    if (lw::UploadImageRegionToJob(&image, &context, &plain, &image.desc, nullptr, 0.0f, 0, nullptr,
                                   0.0f, 0) != 1) {
      return 0;
    }
    context.param.bgColorPacked = 0xFFFF00FFu;
    if (lw::ClearAndBeginScene(&context) != 1) return 0;
    lw::SLWRenderTexture* slot = camera.Texture(0);
    lw::SLWRenderTexture kept;
    lw::LendTexture(&kept, slot);
    lw::LendTexture(slot, plain.Texture(0));
    const int drawn = lw::DrawRenderJob(&set, &camera);
    lw::LendTexture(slot, &kept);
    lw::ForgetLentTexture(&kept);
    context.pDevice->Present();
    glFinish();
    return drawn;
  }
  // Raw GL: the bytes into the job's own content texture, a clear, the draw, the present.
  int Reference() {
    glBindTexture(GL_TEXTURE_2D, camera.Texture(0)->texture->glName());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE,
                    lw::SLWImage::GetFirstPlane(&image)->data);
    glBindTexture(GL_TEXTURE_2D, 0);
    context.pDevice->BindBackBuffer();
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const int drawn = lw::DrawRenderJob(&set, &camera);
    context.pDevice->Present();
    glFinish();
    return drawn;
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void Run(benchmark::State& state, int (Frame::*make)()) {
  Frame& f = TheFrame();
  if (!f.ok) {
    state.SkipWithError("no GL context or the correction job could not be set up");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize((f.*make)());
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void FrameOurs(benchmark::State& state) {
  Run(state, &Frame::Ours);
}
void FrameRef(benchmark::State& state) {
  Run(state, &Frame::Reference);
}

}  // namespace

BENCHMARK(FrameOurs)->Name("ContentFrame1080p/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FrameRef)->Name("ContentFrame1080p/ref")->UseRealTime()->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
