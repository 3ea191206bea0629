// Calibration image analyses on projector-sized maps (1920 x 1200), each next to the OpenCV
// calls that carry the bulk of the same work on the same buffers: the edge smoothing of a blend
// image against as many binomial filter passes as it runs, the small-hole filling of a 3D point
// map against the same steps written with OpenCV (validity and spike test, outlines found and
// drawn, holes filled), whose result is checked against ours before timing.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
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
  cv::Mat original;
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

// The spike test of the default search (radius 1) at an inner pixel: the valid neighbours on
// both sides (along a row or a column) lie in nearly the same direction from the centre.
bool SpikeBetween(const cv::Vec4f& before, const cv::Vec4f& centre, const cv::Vec4f& after,
                  bool validBefore, bool validAfter, float limit) {
  if (!validBefore || !validAfter) return false;
  const cv::Vec3f a(before[0] - centre[0], before[1] - centre[1], before[2] - centre[2]);
  const cv::Vec3f b(after[0] - centre[0], after[1] - centre[1], after[2] - centre[2]);
  const float aa = a.dot(a), bb = b.dot(b), ab = a.dot(b);
  if (!(aa > 1e-7f) || !(bb > 1e-7f) || !(ab > 0.0f)) return false;
  return ab / (std::sqrt(aa) * std::sqrt(bb)) >= limit;
}

// Each hole pixel from the nearest non-hole pixels of its row and its column, where both reach.
void FillFromRowAndColumn(cv::Mat& m, const cv::Mat& mask) {
  for (int k = 0; k < m.rows; ++k) {
    for (int j = 0; j < m.cols; ++j) {
      if (mask.at<uint8_t>(k, j) == 0) continue;
      int left = j - 1, right = j + 1, up = k - 1, down = k + 1;
      while (left >= 0 && mask.at<uint8_t>(k, left) != 0) --left;
      while (right < m.cols && mask.at<uint8_t>(k, right) != 0) ++right;
      while (up >= 0 && mask.at<uint8_t>(up, j) != 0) --up;
      while (down < m.rows && mask.at<uint8_t>(down, j) != 0) ++down;
      if (left < 0 || right >= m.cols || up < 0 || down >= m.rows) continue;
      const float u = float(j - left) / float(right - left), v = float(k - up) / float(down - up);
      const cv::Vec4f across =
          m.at<cv::Vec4f>(k, left) * (1.0f - u) + m.at<cv::Vec4f>(k, right) * u;
      const cv::Vec4f along = m.at<cv::Vec4f>(up, j) * (1.0f - v) + m.at<cv::Vec4f>(down, j) * v;
      cv::Vec4f& target = m.at<cv::Vec4f>(k, j);
      target = (across + along) / 2.0f;
      target[3] = 1.0f;
    }
  }
}

void PlainHoleFilling(cv::Mat& m, float threshold, const lw::SLWHoleSearch& search) {
  cv::Mat valid, mask;
  cv::inRange(m, cv::Scalar(-FLT_MAX, -FLT_MAX, -FLT_MAX, std::nextafter(threshold, 2.0f)),
              cv::Scalar(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX), valid);
  mask = ~valid;
  const float limit = search.spikeCosine;
  for (int r = 1; r < m.rows - 1; ++r) {
    const cv::Vec4f *above = m.ptr<cv::Vec4f>(r - 1), *row = m.ptr<cv::Vec4f>(r),
                    *below = m.ptr<cv::Vec4f>(r + 1);
    const uint8_t *validAbove = valid.ptr(r - 1), *validRow = valid.ptr(r),
                  *validBelow = valid.ptr(r + 1);
    uint8_t* out = mask.ptr(r);
    for (int c = 1; c < m.cols - 1; ++c) {
      if (SpikeBetween(row[c - 1], row[c], row[c + 1], validRow[c - 1], validRow[c + 1], limit) ||
          SpikeBetween(above[c], row[c], below[c], validAbove[c], validBelow[c], limit)) {
        out[c] = 255;
      }
    }
  }
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  mask.setTo(0);
  for (size_t i = 0; i < contours.size(); ++i) {
    if (contours[i].size() > static_cast<size_t>(search.maxContourPoints)) continue;
    cv::drawContours(mask, contours, static_cast<int>(i), cv::Scalar(255), cv::FILLED, cv::LINE_8);
  }
  FillFromRowAndColumn(m, mask);
}

void HoleFillingRef(benchmark::State& state) {
  HoleSetup s;
  cv::Mat m = lw::AnalysisPlaneMat(&s.map, 0);
  const lw::SLWHoleSearch search = lw::HoleSearchFromOptions(nullptr);
  int error = -1;
  lw::FillSmallPointMapHoles(nullptr, nullptr, &s.map, 0.5f, &error);
  const cv::Mat ours = m.clone();
  s.original.copyTo(m);
  PlainHoleFilling(m, 0.5f, search);
  if (cv::norm(ours, m, cv::NORM_INF) > 1e-5) {
    state.SkipWithError("the plain filling differs from FillSmallPointMapHoles");
    return;
  }
  for (auto _ : state) {
    s.original.copyTo(m);
    PlainHoleFilling(m, 0.5f, search);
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
