// Homography work on camera-sized point maps: mapping a whole 1920 x 1080 point map through a
// stored homography (own loop, validity-gated) next to OpenCV's perspectiveTransform on the same
// normalised pixel positions, and a least-squares fit from a 100 x 100 warp grid next to the
// plain finder call on the same pairs.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const float kMatrix[9] = {0.9f, 0.05f, 0.02f, -0.03f, 1.1f, 0.01f, 0.05f, -0.02f, 1.0f};

struct Maps {
  lw::SLWImage source;
  lw::SLWImage destination;
  lw::SLWHomography homography{};
  Maps() {
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, nullptr, kWidth, kHeight, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0);
    lw::SLWImage::Create(&source, &desc, 1);
    lw::SLWImage::Create(&destination, &desc, 1);
    auto* px = reinterpret_cast<float*>(source.planes.data[0]->data);
    for (int k = 0; k < kWidth * kHeight; ++k) px[k * 3 + 2] = 1.0f;  // every pixel valid
    homography.bFilled = 1;
    for (int k = 0; k < 9; ++k) homography.HomoMat3x3[k] = kMatrix[k];
  }
};

void BM_MapPointMap_ours(benchmark::State& state) {
  Maps maps;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lw::TransformMapByHomography(0, 0, &maps.source, &maps.homography,
                                                          &maps.destination, 0.5f, 0.0f, 0.0f));
  }
}
BENCHMARK(BM_MapPointMap_ours)->Name("MapPointMap/ours")->Unit(benchmark::kMillisecond);

void BM_MapPointMap_ref(benchmark::State& state) {
  cv::Mat positions(kHeight, kWidth, CV_32FC2);
  for (int i = 0; i < kHeight; ++i) {
    for (int j = 0; j < kWidth; ++j) {
      positions.at<cv::Vec2f>(i, j) = {static_cast<float>(j) / kWidth,
                                       static_cast<float>(i) / kHeight};
    }
  }
  const cv::Mat h(3, 3, CV_32F, const_cast<float*>(kMatrix));
  cv::Mat mapped(kHeight, kWidth, CV_32FC2);
  for (auto _ : state) {
    cv::perspectiveTransform(positions, mapped, h);
    benchmark::DoNotOptimize(mapped.data);
  }
}
BENCHMARK(BM_MapPointMap_ref)->Name("MapPointMap/ref")->Unit(benchmark::kMillisecond);

void MakeGrid(lw::SLWWarpGrid* grid) {
  lw::SLWWarpGrid::InitRegular(grid, 1.0f, 2, 0, 100, 100);
  for (lw::SLWGridEntry& e : grid->points) {
    const float w = 1.0f + 0.1f * e.Position.X - 0.05f * e.Position.Y;
    e.Texture.X = (0.9f * e.Position.X + 0.5f) / w;
    e.Texture.Y = (-1.1f * e.Position.Y + 0.5f) / w;
  }
}

void BM_FitGrid_ours(benchmark::State& state) {
  lw::SLWWarpGrid grid;
  MakeGrid(&grid);
  lw::SLWHomography h{};
  for (auto _ : state) benchmark::DoNotOptimize(lw::EstimateHomography(&grid.points, &h));
}
BENCHMARK(BM_FitGrid_ours)->Name("FitGrid100x100/ours")->Unit(benchmark::kMicrosecond);

void BM_FitGrid_ref(benchmark::State& state) {
  lw::SLWWarpGrid grid;
  MakeGrid(&grid);
  std::vector<cv::Point2f> source;
  std::vector<cv::Point2f> target;
  for (const lw::SLWGridEntry& e : grid.points) {
    source.emplace_back(e.Position.X, e.Position.Y);
    target.emplace_back(e.Texture.X, e.Texture.Y);
  }
  for (auto _ : state) {
    cv::Mat h = cv::findHomography(source, target, 0, 3.0);
    benchmark::DoNotOptimize(h.data);
  }
}
BENCHMARK(BM_FitGrid_ref)->Name("FitGrid100x100/ref")->Unit(benchmark::kMicrosecond);

}  // namespace

LW_BENCHMARK_MAIN();
