// Image job 8: a 1920 x 1080 RGBA image warped through a bent 17 x 17 warp grid on the output's
// device (the grid's mesh and model job built, the image uploaded, the mesh drawn reading the
// image at its coordinates, as the canvas map and its lookup would at the image's size, the
// result read back into the plane), next to cv::remap of the same image through the same warp as
// a dense map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/content_mesh.h"
#include "core/output/dx_render_context.h"
#include "core/output/shader_set.h"
#include "core/output/warp_mesh.h"
#include "core/output/warped_image.h"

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

void BM_ImageJobWarp_ours(benchmark::State& state) {
  Gpu gpu;
  if (!gpu.ok) return state.SkipWithError("no render context");
  lw::SLWWarpGrid grid;
  MakeGrid(&grid);
  lw::SLWImage image;
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, kW, kH, lw::LW_PF_BGRA32, 1, 0, 0, 0);
  lw::SLWImage::Create(&image, &desc, 0);
  lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&image);
  const cv::Mat content = Content();
  const float adjust[4] = {1, 1, 1, 1};
  lw::SLWWarpMesh mesh;
  const lw::SLWQuadTexCoords quad{0, 0, kW, kH, 1.0f, 1.0f};
  for (auto _ : state) {
    std::memcpy(plane->data, content.data, plane->size);
    lw::SLWRenderJob model;
    model.tKind = 6;
    if (lw::BuildGridMeshJob(&model, &mesh, &grid, kW, kH, &quad, 0) != 1 ||
        lw::WarpImageThroughModel(&gpu.context, &gpu.set, &model, kW, kH, &image, plane, adjust) !=
            1) {
      return state.SkipWithError("warp failed");
    }
    benchmark::DoNotOptimize(plane->data);
  }
}
BENCHMARK(BM_ImageJobWarp_ours)->Name("ImageJobWarp/ours")->Unit(benchmark::kMillisecond);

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
