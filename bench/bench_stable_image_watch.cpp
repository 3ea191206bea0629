// The settle wait of the measuring steps on full-size colour camera frames: one Step (grey
// conversion, absolute difference, brightness statistics) against the OpenCV calls a plain
// implementation would make on the same frames (cvtColor, absdiff, mean), alternating two
// different frames on both sides so that the difference is never empty.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/stable_image_watch.h"

namespace {

struct ColourFrames {
  lw::SLWImageDesc desc;
  cv::Mat a, b;
  ColourFrames() {
    lw::SLWImageDesc::Set(&desc, nullptr, 1920, 1080, lw::LW_PF_BGR24, 1, 0, 0, -1);
    a.create(1080, 1920, CV_8UC3);
    b.create(1080, 1920, CV_8UC3);
    cv::randu(a, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::randu(b, cv::Scalar::all(0), cv::Scalar::all(255));
  }
};

void StepOurs(benchmark::State& state) {
  ColourFrames frames;
  lw::SLWStableImageWatch watch;
  const lw::SLWStableImageWatch::Params params{0.01f, 1'000'000, 1'000'000};
  lw::SLWStableImageWatch::Prepare(&frames.desc, &watch, &params);
  bool odd = false;
  for (auto _ : state) {
    const cv::Mat& frame = odd ? frames.b : frames.a;
    odd = !odd;
    if (lw::SLWStableImageWatch::Step(&frames.desc, &watch, frame.data) < 0) {
      state.SkipWithError("Step failed");
      break;
    }
    benchmark::DoNotOptimize(watch.statistics.fMean);
  }
}

void StepRef(benchmark::State& state) {
  ColourFrames frames;
  cv::Mat grey[2], difference;
  bool odd = false;
  for (auto _ : state) {
    cv::cvtColor(odd ? frames.b : frames.a, grey[odd ? 1 : 0], cv::COLOR_BGR2GRAY);
    odd = !odd;
    if (grey[1].empty()) grey[1] = grey[0].clone();
    cv::absdiff(grey[0], grey[1], difference);
    benchmark::DoNotOptimize(cv::mean(difference)[0] / 255.0);
  }
}

}  // namespace

BENCHMARK(StepOurs)->Name("StableImageWatchStep/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(StepRef)->Name("StableImageWatchStep/ref")->Unit(benchmark::kMicrosecond);

LW_BENCHMARK_MAIN()
