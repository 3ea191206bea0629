// The per-frame work of two measuring steps on a 1920 x 1080 camera frame, each next to the
// OpenCV calls that do the same work on the same buffers: one brightness capture (the mean of
// three frames, a 3 x 3 Gaussian, the camera mask, the brightness statistics) and one
// concordance frame (the absolute difference of two frames, a normalised 7 x 7 box blur, the
// change between two such differences and its maximum).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/image_statistics.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/steps/devices/auto_bright_step.h"
#include "core/steps/helper/calib_dev_conc_step.h"

namespace {

using LWRunTimeEnvironement::DifferenceChange;
using LWRunTimeEnvironement::FrameDifference;
using LWRunTimeEnvironement::ProcessBrightnessCapture;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void MakeGrey(lw::SLWImage* image, int planes) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, kWidth, kHeight, lw::LW_PF_GREY8, planes, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 1);
}

cv::Mat Plane(const lw::SLWImage& image, int i) {
  return cv::Mat(kHeight, kWidth, CV_8UC1, image.planes[i]->data,
                 static_cast<size_t>(image.desc.BytPerLn));
}

// Three noisy frames and a mask with a dark border, as a camera and the concordance leave them.
struct Frames {
  lw::SLWImage capture, mask, averaged;
  Frames() {
    MakeGrey(&capture, 3);
    MakeGrey(&mask, 1);
    cv::RNG rng(7);
    for (int i = 0; i < 3; ++i) rng.fill(Plane(capture, i), cv::RNG::UNIFORM, 0, 200);
    Plane(mask, 0).setTo(0);
    Plane(mask, 0)(cv::Rect(100, 80, kWidth - 200, kHeight - 160)).setTo(255);
  }
};

void BrightnessOurs(benchmark::State& state) {
  Frames f;
  lw::SLWBrightnessStats stats{};
  for (auto _ : state) {
    if (ProcessBrightnessCapture(&f.capture, &f.averaged, &f.mask, &stats) != 1) {
      state.SkipWithError("capture failed");
      break;
    }
    benchmark::DoNotOptimize(stats);
  }
}

void BrightnessRef(benchmark::State& state) {
  Frames f;
  const cv::Mat a = Plane(f.capture, 0).clone(), b = Plane(f.capture, 1).clone(),
                c = Plane(f.capture, 2).clone();
  const cv::Mat mask = Plane(f.mask, 0);
  cv::Mat sum(kHeight, kWidth, CV_32FC1), mean8, smoothed;
  for (auto _ : state) {
    sum.setTo(0);
    cv::accumulate(a, sum);
    cv::accumulate(b, sum);
    cv::accumulate(c, sum);
    sum.convertTo(mean8, CV_8U, 1.0 / 3.0);
    cv::GaussianBlur(mean8, smoothed, cv::Size(3, 3), 0.0);
    smoothed.setTo(0, mask != 255);
    double low = 0.0, high = 0.0;
    cv::minMaxLoc(smoothed, &low, &high);
    const cv::Scalar average = cv::mean(smoothed);
    benchmark::DoNotOptimize(high);
    benchmark::DoNotOptimize(average);
  }
}

void ConcordanceOurs(benchmark::State& state) {
  Frames f;
  lw::SLWImage diffs, result;
  MakeGrey(&diffs, 3);
  MakeGrey(&result, 1);
  FrameDifference(f.capture.desc, f.capture.planes[0], f.capture.planes[1], diffs.planes[2],
                  diffs.planes[0]);
  for (auto _ : state) {
    FrameDifference(f.capture.desc, f.capture.planes[1], f.capture.planes[2], diffs.planes[2],
                    diffs.planes[1]);
    const float change =
        DifferenceChange(f.capture.desc, diffs.planes[0], diffs.planes[1], result.planes[0]);
    benchmark::DoNotOptimize(change);
  }
}

void ConcordanceRef(benchmark::State& state) {
  Frames f;
  const cv::Mat previous = Plane(f.capture, 1), frame = Plane(f.capture, 2);
  cv::Mat absolute, first, second, change;
  cv::absdiff(Plane(f.capture, 0), previous, absolute);
  cv::blur(absolute, first, cv::Size(7, 7));
  for (auto _ : state) {
    cv::absdiff(previous, frame, absolute);
    cv::blur(absolute, second, cv::Size(7, 7));
    cv::absdiff(first, second, change);
    double high = 0.0;
    cv::minMaxLoc(change, nullptr, &high);
    benchmark::DoNotOptimize(high);
  }
}

}  // namespace

BENCHMARK(BrightnessOurs)->Name("BrightnessCapture/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BrightnessRef)->Name("BrightnessCapture/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(ConcordanceOurs)->Name("ConcordanceFrame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ConcordanceRef)->Name("ConcordanceFrame/ref")->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
