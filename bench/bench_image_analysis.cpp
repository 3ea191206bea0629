// Calibration image analyses on projector-sized maps (1920 x 1200), each next to the OpenCV
// calls that carry the bulk of the same work on the same buffers: the edge smoothing of a blend
// image against as many binomial filter passes as it runs, the small-hole filling of a 3D point
// map against finding and drawing the outlines of its hole mask.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/edge_smoothing.h"
#include "core/imaging/analysis/hole_masks.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1200;
constexpr uint32_t kPasses = 10;

// A blend image of three displays' weights: flat areas with hard steps between them.
struct BlendSetup {
  lw::SLWImage image, mask;
  cv::Mat original;
  BlendSetup() {
    lw::CreateAnalysisImage(&image, kWidth, kHeight, lw::LW_PF_FLOAT_RGB, 1, 1);
    cv::Mat m = lw::AnalysisPlaneMat(&image, 0);
    m.setTo(cv::Scalar::all(1.0));
    m.colRange(600, 700).setTo(cv::Scalar::all(0.5));
    m.colRange(1300, 1400).setTo(cv::Scalar::all(0.3));
    m.rowRange(1000, 1200).setTo(cv::Scalar::all(0.6));
    original = m.clone();
  }
};

void EdgeSmoothingOurs(benchmark::State& state) {
  BlendSetup s;
  cv::Mat m = lw::AnalysisPlaneMat(&s.image, 0);
  for (auto _ : state) {
    s.original.copyTo(m);
    if (lw::SmoothEdgePixels(0, &s.image, &s.mask, 0.1f, kPasses, lw::kEdgeMinChange) != 1) {
      state.SkipWithError("SmoothEdgePixels failed");
      break;
    }
    benchmark::ClobberMemory();
  }
}

void EdgeSmoothingRef(benchmark::State& state) {
  BlendSetup s;
  cv::Mat m = lw::AnalysisPlaneMat(&s.image, 0);
  const cv::Mat kernel = (cv::Mat_<float>(3, 1) << 0.25f, 0.5f, 0.25f);
  cv::Mat smoothed;
  for (auto _ : state) {
    s.original.copyTo(m);
    for (uint32_t i = 0; i < kPasses; ++i) {
      cv::sepFilter2D(m, smoothed, CV_32F, kernel, kernel, cv::Point(-1, -1), 0,
                      cv::BORDER_CONSTANT);
      smoothed.copyTo(m);
    }
    benchmark::ClobberMemory();
  }
}

// A 3D point map of a curved screen with scattered small holes and one large one.
struct HoleSetup {
  lw::SLWImage map;
  cv::Mat original, holes;
  HoleSetup() {
    lw::CreateAnalysisImage(&map, kWidth, kHeight, lw::LW_PF_FLOAT_RGBA, 1, 1);
    cv::Mat m = lw::AnalysisPlaneMat(&map, 0);
    for (int r = 0; r < kHeight; ++r) {
      cv::Vec4f* line = m.ptr<cv::Vec4f>(r);
      for (int c = 0; c < kWidth; ++c) {
        const float x = c / float(kWidth) - 0.5f, y = r / float(kHeight) - 0.5f;
        line[c] = {x, y, 0.3f * x * x + 0.1f * y * y, 1.0f};
      }
    }
    cv::RNG rng(7);
    for (int i = 0; i < 2000; ++i) {
      const int r = rng.uniform(1, kHeight - 3), c = rng.uniform(1, kWidth - 3);
      m(cv::Rect(c, r, 2, 2)).setTo(cv::Scalar(0, 0, 0, 0));
    }
    m(cv::Rect(800, 500, 200, 100)).setTo(cv::Scalar(0, 0, 0, 0));
    original = m.clone();
    std::vector<cv::Mat> channels;
    cv::split(m, channels);
    holes = channels[3] <= 0.5f;
  }
};

void HoleFillingOurs(benchmark::State& state) {
  HoleSetup s;
  cv::Mat m = lw::AnalysisPlaneMat(&s.map, 0);
  for (auto _ : state) {
    s.original.copyTo(m);
    int error = -1;
    if (lw::FillSmallPointMapHoles(nullptr, nullptr, &s.map, 0.5f, &error) != 1 || error != 0) {
      state.SkipWithError("FillSmallPointMapHoles failed");
      break;
    }
    benchmark::ClobberMemory();
  }
}

void HoleFillingRef(benchmark::State& state) {
  HoleSetup s;
  cv::Mat m = lw::AnalysisPlaneMat(&s.map, 0);
  cv::Mat mask;
  for (auto _ : state) {
    s.original.copyTo(m);
    s.holes.copyTo(mask);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    mask.setTo(0);
    cv::drawContours(mask, contours, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    benchmark::DoNotOptimize(mask.data);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(EdgeSmoothingOurs)
    ->Name("EdgeSmoothing10/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(EdgeSmoothingRef)
    ->Name("EdgeSmoothing10/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(HoleFillingOurs)
    ->Name("SmallHoleFilling/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(HoleFillingRef)
    ->Name("SmallHoleFilling/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

LW_BENCHMARK_MAIN()
