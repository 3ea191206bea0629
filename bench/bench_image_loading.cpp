// An image file loaded for a front end: a 4000 x 3000 JPEG fitted to a 1920 x 1080 box into a
// bitmap, next to the vision library's own read and resize to the same size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "bench/bench_ratio.h"
#include "core/api/exports/ctrl_data_exports.h"
#include "core/api/exports/image_exports.h"

namespace {

// The photograph, written once: smooth colour gradients with some texture, as a camera gives.
const std::string& PhotoPath() {
  static const std::string* path = [] {
    auto* made = new std::string("/tmp/lw_bench_photo_" + std::to_string(getpid()) + ".jpg");
    cv::Mat image(3000, 4000, CV_8UC3);
    for (int y = 0; y < image.rows; ++y) {
      for (int x = 0; x < image.cols; ++x) {
        image.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x / 16), uint8_t(y / 12),
                                              uint8_t((x * 7 + y * 13) % 97 + 80));
      }
    }
    cv::imwrite(*made, image, {cv::IMWRITE_JPEG_QUALITY, 90});
    std::atexit([] { std::remove(PhotoPath().c_str()); });
    return made;
  }();
  return *path;
}

void BM_LoadImage_ours(benchmark::State& state) {
  const std::string& path = PhotoPath();
  for (auto _ : state) {
    lw::BITMAP bitmap{};
    if (LWLoadImage(&bitmap, path.c_str(), 1, 1920, 1080, 1, 0) != 1) {
      state.SkipWithError("LWLoadImage failed");
      break;
    }
    benchmark::DoNotOptimize(bitmap.bmBits);
    LWFreeMem(bitmap.bmBits);
  }
}

// Read as colour and resized linearly to the size the box fitting gives (1920 x 1440).
void BM_LoadImage_ref(benchmark::State& state) {
  const std::string& path = PhotoPath();
  for (auto _ : state) {
    const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    cv::Mat fitted;
    cv::resize(image, fitted, cv::Size(1920, 1440), 0, 0, cv::INTER_LINEAR);
    benchmark::DoNotOptimize(fitted.data);
  }
}

}  // namespace

BENCHMARK(BM_LoadImage_ref)->Name("LoadImage4000x3000/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImage_ours)->Name("LoadImage4000x3000/ours")->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
