// The dense projector-to-camera map of a local-homography mesh: every pixel of a 1024 x 768
// projector image, the Gaussian-weighted mean over the (2n + 1)^2 sectors around it (n = 3, the
// default), against OpenCV's warpPerspective of a three-channel float image of the same size (one
// homography per pixel, the least a map of this size costs), and the mesh build from a 17 x 13
// grid image.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/geometry/local_homography_mesh.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kGridW = 17;
constexpr int kGridH = 13;

void MakeGridImage(lw::SLWImage* image) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, "grid", kGridW, kGridH, lw::LW_PF_WARP_GRID, 1, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 1);
  for (int r = 0; r < kGridH; ++r) {
    for (int c = 0; c < kGridW; ++c) {
      auto* e = reinterpret_cast<lw::SLWGridEntry*>(image->planes.data[0]->rows[r]) + c;
      lw::InitGridEntry(e);
      const float u = 0.02f + 0.96f * c / (kGridW - 1);
      const float v = 0.02f + 0.96f * r / (kGridH - 1);
      e->fUse = 1;
      e->Position = {u, v, 0.0f};
      // A gently bent surface.
      e->Texture = {0.1f + 0.8f * u + 0.03f * v * v, 0.05f + 0.85f * v + 0.02f * u * u, 0.0f};
    }
  }
}

struct Fixture {
  lw::SLWImage grid;
  lw::SLWLocalHomographyMesh mesh;
  lw::SLWImage map;
  Fixture() {
    MakeGridImage(&grid);
    lw::SLWGeometricCorrectionParam param;
    param.qStagePerSector = 2;
    lw::BuildLocalHomographyMesh(&mesh, &grid, kWidth, kHeight, 1920.0f, 1080.0f, nullptr, param);
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "map", kWidth, kHeight, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0);
    lw::SLWImage::Create(&map, &desc, 1);
  }
};

void BM_MeshMap_ours(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lw::LocalHomographyMeshToMap(&f.map, &f.mesh, 3, 0.6f, 0, nullptr));
  }
}
BENCHMARK(BM_MeshMap_ours)->Name("MeshMap/ours")->Unit(benchmark::kMillisecond);

void BM_MeshMap_ref(benchmark::State& state) {
  cv::Mat source(kHeight, kWidth, CV_32FC3, cv::Scalar(0.25, 0.5, 1.0));
  cv::Mat destination(kHeight, kWidth, CV_32FC3);
  const cv::Matx33d h(0.9, 0.05, 12.0, -0.03, 1.1, 7.0, 0.00005, -0.00002, 1.0);
  for (auto _ : state) {
    cv::warpPerspective(source, destination, h, destination.size(), cv::INTER_LINEAR);
    benchmark::DoNotOptimize(destination.data);
  }
}
BENCHMARK(BM_MeshMap_ref)->Name("MeshMap/ref")->Unit(benchmark::kMillisecond);

void BM_MeshBuild(benchmark::State& state) {
  lw::SLWImage grid;
  MakeGridImage(&grid);
  lw::SLWGeometricCorrectionParam param;
  param.qStagePerSector = 2;
  lw::SLWLocalHomographyMesh mesh;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lw::BuildLocalHomographyMesh(&mesh, &grid, kWidth, kHeight, 1920.0f,
                                                          1080.0f, nullptr, param));
  }
}
BENCHMARK(BM_MeshBuild)->Name("MeshBuild")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
