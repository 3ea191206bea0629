#pragma once
// A WarpBlendMask correction pass (content, warp, blend, mask and three gamma reads a pixel), a
// gamma-content pass and a plain textured quad of the same size, in an offscreen back buffer of
// Mesa's software renderer: what the output's benchmarks draw. ok once both jobs drew over the
// whole buffer.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/gl_bench_context.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture_upload.h"

namespace lwbench {

struct CorrectionPassScene {
  int32_t width;
  int32_t height;
  lw::SLWDxRenderContext context;
  lw::SLWShaderSet set;
  lw::SLWRenderJob warp;
  lw::SLWRenderJob plain;
  // The gamma-content pass (content and gamma reads a pixel): what a display output of a
  // compound stored without a camera draws.
  lw::SLWRenderJob gammaContent;
  std::vector<uint32_t> pixels;
  lw::SLWImageDesc image;
  bool ok = false;

  CorrectionPassScene(int32_t w, int32_t h) : width(w), height(h) {
    if (!lwbench::MakeOffscreenOutput(&context, &set, width, height)) return;
    pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
    lw::SLWImageDesc::Set(&image, nullptr, width, height, 1, 1, 0, 0, 0);
    std::vector<float> map(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        float* m = &map[(static_cast<size_t>(y) * width + x) * 4];
        m[0] = (x + 0.25f) / width;
        m[1] = (y + 0.25f) / height;
        m[2] = 1.0f;
        m[3] = 1.0f;
      }
    }
    // Slots 0 content, 1 warp, 2 blend, 3 gamma, 4 and 5 colour correction, 6 mask.
    ok = Add(&warp, 1, width, height, pixels.data(), width * 4) &&
         Add(&warp, 7, width, height, map.data(), width * 16) &&
         Add(&warp, 7, width, height, map.data(), width * 16) && AddGamma(&warp) &&
         Add(&warp, 1, width, height, pixels.data(), width * 4) &&
         Add(&warp, 1, width, height, pixels.data(), width * 4) &&
         Add(&warp, 1, width, height, pixels.data(), width * 4) &&
         Add(&plain, 1, width, height, pixels.data(), width * 4) &&
         Add(&gammaContent, 1, width, height, pixels.data(), width * 4) && AddGamma(&gammaContent);
    if (!ok) return;
    warp.tKind = 5;
    plain.tKind = 2;
    gammaContent.tKind = 12;
    lw::SLWRenderJob::ResetColorFactors(&warp);
    lw::SLWRenderJob::ResetColorFactors(&gammaContent);
    std::fill(warp.finalScale, warp.finalScale + 4, 1.0f);
    const lw::SLWQuadTexCoords block{
        0, 1, static_cast<float>(width), static_cast<float>(height), 1.0f, 1.0f};
    ok = lw::BuildQuadVertexBuffer(&warp.vertexBuffer, &warp.vbDesc, &block) == 1 &&
         lw::BuildQuadVertexBuffer(&plain.vertexBuffer, &plain.vbDesc, &block) == 1 &&
         lw::BuildQuadVertexBuffer(&gammaContent.vertexBuffer, &gammaContent.vbDesc, &block) == 1 &&
         lw::DrawRenderJob(&set, &warp) == 1 && Shows(&warp) && Shows(&plain) &&
         Shows(&gammaContent);
  }
  // The job draws over the whole back buffer (its centre is not the clear colour).
  bool Shows(lw::SLWRenderJob* job) {
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (lw::DrawRenderJob(&set, job) != 1) return false;
    std::vector<uint32_t> shown;
    int32_t w = 0, h = 0;
    if (!context.pDevice->ReadBackBuffer(&shown, &w, &h) || w != width || h != height) return false;
    const uint32_t centre = shown[static_cast<size_t>(height / 2) * width + width / 2];
    return (centre & 0xFFFFFFu) != 0xFF00FFu;
  }
  ~CorrectionPassScene() {
    lw::SLWRenderJob::Clear(&warp);
    lw::SLWRenderJob::Clear(&plain);
    lw::SLWRenderJob::Clear(&gammaContent);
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
  bool AddGamma(lw::SLWRenderJob* job) {
    std::vector<float> curve(256);
    for (int i = 0; i < 256; ++i) curve[static_cast<size_t>(i)] = static_cast<float>(i) / 255.0f;
    return Add(job, 8, 256, 1, curve.data(), 256 * 4);
  }
};

}  // namespace lwbench
