// The two-level colour map's sampling on a 1920 x 1080 display from 1920 x 1080 captures (black
// and the level, three float channels): every display pixel's two captures sampled bilinearly at
// its camera position and the level less black, next to cv::remap of the same captures through
// the same positions and cv::subtract.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/steps/colour/color_maps.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void MakeImage(lw::SLWImage* image, int format, int planes) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, kWidth, kHeight, format, planes, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 1);
}

cv::Mat Plane(const lw::SLWImage& image, int i, int type) {
  return cv::Mat(kHeight, kWidth, type, image.planes[i]->data,
                 static_cast<size_t>(image.desc.BytPerLn));
}

// Captures whose level lies above black everywhere, and a display seen slightly rotated and
// scaled inside the camera image.
struct Scene {
  lw::SLWImage captures, display, work;
  cv::Mat mapX, mapY;
  Scene() {
    MakeImage(&captures, lw::LW_PF_FLOAT_RGB, 2);
    MakeImage(&display, lw::LW_PF_FLOAT_RGB, 4);
    MakeImage(&work, lw::LW_PF_FLOAT_GREY, 2);
    cv::RNG rng(3);
    rng.fill(Plane(captures, 0, CV_32FC3), cv::RNG::UNIFORM, 0.0, 0.1);
    rng.fill(Plane(captures, 1, CV_32FC3), cv::RNG::UNIFORM, 0.3, 0.9);
    mapX.create(kHeight, kWidth, CV_32F);
    mapY.create(kHeight, kWidth, CV_32F);
    cv::Mat map = Plane(display, lw::kTwoLevelDisplayToCamera, CV_32FC3);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const float u = 0.1f + 0.8f * x / kWidth + 0.02f * y / kHeight;
        const float v = 0.1f + 0.8f * y / kHeight - 0.02f * x / kWidth;
        map.at<cv::Vec3f>(y, x) = {u, v, 1.0f};
        mapX.at<float>(y, x) = u * kWidth;
        mapY.at<float>(y, x) = v * kHeight;
      }
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_TwoLevelSampling_ours(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    const int32_t holes =
        lw::SampleTwoLevelCaptures(s.captures.desc, s.captures.planes[0], s.captures.planes[1],
                                   &s.display, s.work.planes[0], s.work.planes[1]);
    benchmark::DoNotOptimize(holes);
  }
}

void BM_TwoLevelSampling_ref(benchmark::State& state) {
  Scene& s = TheScene();
  cv::Mat dark, bright;
  for (auto _ : state) {
    cv::remap(Plane(s.captures, 0, CV_32FC3), dark, s.mapX, s.mapY, cv::INTER_LINEAR);
    cv::remap(Plane(s.captures, 1, CV_32FC3), bright, s.mapX, s.mapY, cv::INTER_LINEAR);
    cv::subtract(bright, dark, bright);
    benchmark::DoNotOptimize(bright.data);
  }
}

BENCHMARK(BM_TwoLevelSampling_ours)->Name("TwoLevelSampling/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoLevelSampling_ref)->Name("TwoLevelSampling/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
