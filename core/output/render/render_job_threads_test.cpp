// Display outputs draw on threads and contexts of their own, all on the process's one headless
// display: each uploads a frame, draws the gamma-content pass over its whole back buffer and
// reads the picture back, as every output of a compound on the virtual rig does at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture_upload.h"

namespace lw {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

bool AddTexture(SLWDxRenderContext* context, SLWRenderJob* job, int32_t tImage, int32_t w,
                int32_t h, const void* rows, int32_t pitch) {
  SLWTextureDesc desc;
  desc.Reset();
  SLWTextureDesc::Describe(0, &desc, tImage, 4, 0, nullptr, tImage);
  SLWRenderTexture* rt = job->AddTexture();
  return CreateRenderTexture(context, &desc, w, h, 0, rt) == 1 &&
         LoadSurfaceFromImage(nullptr, rt, context, rows, tImage, pitch) == 1;
}

// One output's frames; the count of those not drawn or read back whole.
int DrawFrames(int frames) {
  SLWDxRenderContext context;
  SLWShaderSet set;
  context.param.outputWidth = kWidth;
  context.param.outputHeight = kHeight;
  if (context.Create(nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      set.Build(&context, nullptr) != 1)
    return frames;
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
  std::vector<float> curve(256);
  for (int i = 0; i < 256; ++i) curve[static_cast<size_t>(i)] = static_cast<float>(i) / 255.0f;
  SLWRenderJob job;
  int failed = 0;
  const SLWQuadTexCoords block{0,    1,   static_cast<float>(kWidth), static_cast<float>(kHeight),
                               1.0f, 1.0f};
  if (!AddTexture(&context, &job, 1, kWidth, kHeight, pixels.data(), kWidth * 4) ||
      !AddTexture(&context, &job, 8, 256, 1, curve.data(), 256 * 4) ||
      BuildQuadVertexBuffer(&job.vertexBuffer, &job.vbDesc, &block) != 1) {
    failed = frames;
  } else {
    job.tKind = 12;
    SLWRenderJob::ResetColorFactors(&job);
    std::vector<uint32_t> shown;
    for (int frame = 0; frame < frames; ++frame) {
      int32_t w = 0, h = 0;
      const bool drawn = LoadSurfaceFromImage(nullptr, job.Texture(0), &context, pixels.data(), 1,
                                              kWidth * 4) == 1 &&
                         DrawRenderJob(&set, &job) == 1 &&
                         context.pDevice->ReadBackBuffer(&shown, &w, &h) && w == kWidth &&
                         h == kHeight;
      if (!drawn) ++failed;
    }
  }
  SLWRenderJob::Clear(&job);
  SLWShaderSet::ReleaseAll(&set);
  context.Release();
  return failed;
}

// Mesa's software rasteriser walks every context of its screen when one of them maps a resource
// (an upload, a read-back), and reads the others' scenes meanwhile: without the outputs' draws
// serialised this reads freed memory within a few runs (visible with MALLOC_PERTURB_).
TEST(RenderJobThreads, OutputsDrawAndReadBackAtOnceOnTheOneDisplay) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  std::atomic<int> failed{0};
  std::vector<std::thread> outputs;
  for (int i = 0; i < 3; ++i) outputs.emplace_back([&] { failed += DrawFrames(30); });
  for (std::thread& output : outputs) output.join();
  EXPECT_EQ(failed.load(), 0);
}

}  // namespace
}  // namespace lw
