// Image job 8: a 1920 x 1080 RGBA image warped through a bent 17 x 17 warp grid on the output's
// device (the grid's mesh and model job built, the image uploaded, the mesh drawn reading the
// image at its coordinates, as the canvas map and its lookup would at the image's size, the
// result read back into the plane), next to cv::remap of the same image through the same warp as
// a dense map.
//
// The job's parts, each against the same cv::remap: the mesh build alone, the upload and
// read-back alone, and the two cheapest draws of the image's size on the same renderer into a
// target of the same format: one full-target quad whose program passes the texture through (the
// software renderer copies such a quad on its fast path for axis-aligned blits), and the same
// quad reading the texture at a computed coordinate (the least any warp does per pixel, which
// goes through the renderer's general pipeline). The job's draw is the whole job less the first
// two parts.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/maps/warped_image.h"
#include "core/output/render/device_texture.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/render/shader_set.h"
#include "core/output/warp/content_mesh.h"
#include "core/output/warp/warp_mesh.h"
#include "platform/gfx/gl_program.h"

namespace {

constexpr int kW = 1920, kH = 1080, kPoints = 17;

// Positions: the content shrunk to 0.9 and bent; textures the regular content grid.
void MakeGrid(lw::SLWWarpGrid* grid) {
  lw::SLWWarpGrid::InitRegular(grid, 1.0f, lw::kGridTopoRegular, lw::kInterpLinear, kPoints,
                               kPoints);
  for (lw::SLWGridEntry& e : grid->points) {
    const float x = e.Position.X, y = e.Position.Y;
    e.Position.X = 0.9f * x + 0.02f * std::sin(6.0f * y);
    e.Position.Y = 0.9f * y + 0.02f * std::cos(5.0f * x);
  }
}

cv::Mat Content() {
  cv::Mat m(kH, kW, CV_8UC4);
  cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
  return m;
}

struct Gpu {
  lw::SLWDxRenderContext context;
  lw::SLWShaderSet set;
  bool ok = false;
  Gpu() {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    context.param.outputWidth = kW;
    context.param.outputHeight = kH;
    const float background[4] = {0, 0, 0, 1};
    ok = context.Create(nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
         set.Build(&context, background) == 1;
  }
  ~Gpu() {
    lw::SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }
};

// The job's image: a plane of the content's size and format.
struct Plane {
  lw::SLWImage image;
  lw::SLWImageBuffer* plane = nullptr;
  Plane() {
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, nullptr, kW, kH, lw::LW_PF_BGRA32, 1, 0, 0, 0);
    lw::SLWImage::Create(&image, &desc, 0);
    plane = lw::SLWImage::GetFirstPlane(&image);
  }
};

// The job's model: the grid's mesh at the image's size, as image job 8 builds it. 1 built.
int BuildModel(lw::SLWRenderJob* model, lw::SLWWarpMesh* mesh, lw::SLWWarpGrid* grid) {
  const lw::SLWQuadTexCoords quad{0, 0, kW, kH, 1.0f, 1.0f};
  model->tKind = 6;
  return lw::BuildGridMeshJob(model, mesh, grid, kW, kH, &quad, 0);
}

// The job, with blue multiplied by blue.
void RunJob(benchmark::State& state, float blue) {
  Gpu gpu;
  if (!gpu.ok) return state.SkipWithError("no render context");
  lw::SLWWarpGrid grid;
  MakeGrid(&grid);
  Plane p;
  const cv::Mat content = Content();
  const float adjust[4] = {1, 1, blue, 1};
  lw::SLWWarpMesh mesh;
  for (auto _ : state) {
    // The job writes its result over its input: the content is put back outside the timing.
    state.PauseTiming();
    std::memcpy(p.plane->data, content.data, p.plane->size);
    state.ResumeTiming();
    lw::SLWRenderJob model;
    if (BuildModel(&model, &mesh, &grid) != 1 ||
        lw::WarpImageThroughModel(&gpu.context, &gpu.set, &model, kW, kH, &p.image, p.plane,
                                  adjust) != 1) {
      return state.SkipWithError("warp failed");
    }
    benchmark::DoNotOptimize(p.plane->data);
  }
}

void BM_ImageJobWarp_ours(benchmark::State& state) {
  RunJob(state, 1.0f);
}
BENCHMARK(BM_ImageJobWarp_ours)->Name("ImageJobWarp/ours")->Unit(benchmark::kMillisecond);

void BM_ImageJobWarp_adjusted(benchmark::State& state) {
  RunJob(state, 0.9f);
}
BENCHMARK(BM_ImageJobWarp_adjusted)
    ->Name("ImageJobWarp/ours/adjusted")
    ->Unit(benchmark::kMillisecond);

void BM_ImageJobWarp_mesh(benchmark::State& state) {
  Gpu gpu;
  if (!gpu.ok) return state.SkipWithError("no render context");
  lw::SLWWarpGrid grid;
  MakeGrid(&grid);
  lw::SLWWarpMesh mesh;
  for (auto _ : state) {
    lw::SLWRenderJob model;
    if (BuildModel(&model, &mesh, &grid) != 1) {
      return state.SkipWithError("no mesh");
    }
    benchmark::DoNotOptimize(model.vertexBuffer.glName);
  }
}
BENCHMARK(BM_ImageJobWarp_mesh)
    ->Name("ImageJobWarp/ours/mesh_build")
    ->Unit(benchmark::kMillisecond);

// The upload into the job's input texture and the read-back of a target of the same format.
void BM_ImageJobWarp_transfer(benchmark::State& state) {
  Gpu gpu;
  if (!gpu.ok) return state.SkipWithError("no render context");
  Plane p;
  const cv::Mat content = Content();
  std::memcpy(p.plane->data, content.data, p.plane->size);
  lw::SLWTextureDesc desc;
  desc.Reset();
  lw::SLWRenderTexture input, target;
  lw::SLWTextureDesc::Describe(0, &desc, lw::LW_PF_BGRA32, gpu.context.vendorClass, 0, nullptr,
                               lw::LW_PF_BGRA32);
  lw::SLWTextureDesc targetDesc = desc;
  targetDesc.pool = lw::kPoolDefault;
  targetDesc.usage = lw::kUsageRenderTarget;
  if (lw::CreateRenderTexture(&gpu.context, &targetDesc, kW, kH, 1, &target) != 1) {
    return state.SkipWithError("no target");
  }
  for (auto _ : state) {
    if (lw::UploadImageToRenderTexture(&input, &p.image.desc, p.plane->data, &gpu.context, &desc,
                                       0.0f, 0, nullptr, 0.0f, 0) != 1 ||
        !lw::ReadIntoPlane(&gpu.context, &target, &p.image, p.plane)) {
      return state.SkipWithError("transfer failed");
    }
    benchmark::DoNotOptimize(p.plane->data);
  }
}
BENCHMARK(BM_ImageJobWarp_transfer)
    ->Name("ImageJobWarp/ours/upload_read")
    ->Unit(benchmark::kMillisecond);

// One full-target quad of the content's texture drawn into a target of the same format, by
// program, the draw waited for.
void DrawQuad(benchmark::State& state, const char* fragment) {
  Gpu gpu;
  if (!gpu.ok) return state.SkipWithError("no render context");
  const cv::Mat content = Content();
  lw::SLWDeviceTexture* in =
      lw::SLWDeviceTexture::Create(kW, kH, lw::kD3DFmtA8R8G8B8, lw::kPoolDefault, 0);
  lw::SLWDeviceTexture* out = lw::SLWDeviceTexture::Create(
      kW, kH, lw::kD3DFmtA8R8G8B8, lw::kPoolDefault, lw::kUsageRenderTarget);
  const uint32_t program = lwos::gfx::LinkGlProgram(R"(#version 330 core
layout(location = 0) in vec2 aPos;
out vec2 vTex;
void main() { gl_Position = vec4(2.0 * aPos - 1.0, 0.0, 1.0); vTex = aPos; })",
                                                    fragment);
  if (in == nullptr || out == nullptr || program == 0 || !in->WriteRows(content.data, kW * 4)) {
    if (in != nullptr) in->Release();
    if (out != nullptr) out->Release();
    return state.SkipWithError("no textures or program");
  }
  glBindTexture(GL_TEXTURE_2D, in->glName());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GLuint framebuffer = 0, array = 0, buffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out->glName(), 0);
  const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  glGenVertexArrays(1, &array);
  glBindVertexArray(array);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glViewport(0, 0, kW, kH);
  glUseProgram(program);
  glUniform4f(glGetUniformLocation(program, "uScale"), 1.0f, 1.0f, 0.0f, 0.0f);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
  }
  glUseProgram(0);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &array);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteProgram(program);
  in->Release();
  out->Release();
}

void BM_ImageJobWarp_copyQuad(benchmark::State& state) {
  DrawQuad(state, R"(#version 330 core
in vec2 vTex;
uniform sampler2D uTex;
out vec4 oColour;
void main() { oColour = texture(uTex, vTex); })");
}
BENCHMARK(BM_ImageJobWarp_copyQuad)
    ->Name("ImageJobWarp/ours/floor_copy_quad")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ImageJobWarp_lookupQuad(benchmark::State& state) {
  DrawQuad(state, R"(#version 330 core
in vec2 vTex;
uniform sampler2D uTex;
uniform vec4 uScale;
out vec4 oColour;
void main() { oColour = texture(uTex, uScale.xy * vTex + uScale.zw); })");
}
BENCHMARK(BM_ImageJobWarp_lookupQuad)
    ->Name("ImageJobWarp/ours/floor_lookup_quad")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ImageJobWarp_ref(benchmark::State& state) {
  // A dense map of the image's size from the same grid (its points spread to every pixel), which
  // remap takes as it stands: the same work per pixel, the same amount of map read.
  lw::SLWWarpGrid grid;
  MakeGrid(&grid);
  cv::Mat posX(kPoints, kPoints, CV_32F), posY(kPoints, kPoints, CV_32F);
  for (int r = 0; r < kPoints; ++r) {
    for (int c = 0; c < kPoints; ++c) {
      const lw::SLWGridEntry& e = grid.points[r * kPoints + c];
      posX.at<float>(r, c) = (e.Position.X + 0.5f) * kW;
      posY.at<float>(r, c) = (0.5f - e.Position.Y) * kH;
    }
  }
  cv::Mat mapX, mapY;
  cv::resize(posX, mapX, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
  cv::resize(posY, mapY, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
  const cv::Mat content = Content();
  cv::Mat out;
  for (auto _ : state) {
    cv::remap(content, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_ImageJobWarp_ref)->Name("ImageJobWarp/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
