// Whole-image operations on full camera frames (1920 x 1080 and 3840 x 2160), each next to the
// OpenCV call that does the same work on the same buffers. Undistortion, resizing and the sums
// of the plane means are OpenCV underneath: both sides run the same calls, so those lines are
// labelled "Overhead" and their ratio shows only what the record and descriptor checks cost.
// Unit clamping is an own single pass, measured against OpenCV's max and min.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/undistort_maps.h"

namespace {

void MakeImage(lw::SLWImage* image, int width, int height, int format, int planes = 1) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, width, height, format, planes, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 0);
}

// Plane i of an image as a matrix header.
cv::Mat PlaneMat(lw::SLWImage* image, int i) {
  lw::SLWIplHeader header{};
  lw::IplHeaderFromImageDesc(&header, &image->desc);
  lw::AttachBufferToIplHeader(lw::SLWImage::GetPlane(image, i), &header);
  return lw::MatFromIplHeader(header);
}

// A picture with some structure, so that neither side profits from constant data.
void FillPattern(cv::Mat m) {
  cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
}

// The record as a camera's undistortion builds it, for a mildly distorting lens. Both sides
// remap once before they are timed, so that neither pays for the first touch of the output.
struct UndistortSetup {
  lw::SLWUndistortMaps record;
  lw::SLWImage source;

  UndistortSetup(int width, int height) {
    MakeImage(&source, width, height, 0);
    FillPattern(PlaneMat(&source, 0));
    const float f = 0.8f * width;
    const lw::SLWIntrinsicParameter lens{width,  height, f,    f,      width / 2.0f, height / 2.0f,
                                         -0.12f, 0.03f,  0.0f, 0.001f, -0.001f};
    lw::InitUndistortMaps(&source.desc, &record, &lens, &source.desc);
    lw::UndistortImage(&record, lw::SLWImage::GetFirstPlane(&source)->data);
  }
};

void UndistortOurs(benchmark::State& state) {
  UndistortSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const uint8_t* src = lw::SLWImage::GetFirstPlane(&s.source)->data;
  for (auto _ : state) {
    if (lw::UndistortImage(&s.record, src) != 1) {
      state.SkipWithError("UndistortImage failed");
      break;
    }
    benchmark::ClobberMemory();
  }
}

void UndistortRef(benchmark::State& state) {
  UndistortSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const cv::Mat src = PlaneMat(&s.source, 0);
  cv::Mat dst = PlaneMat(&s.record.imgOutput, 0);
  const cv::Mat mapX = PlaneMat(&s.record.imgMaps, 0), mapY = PlaneMat(&s.record.imgMaps, 1);
  for (auto _ : state) {
    cv::remap(src, dst, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    benchmark::ClobberMemory();
  }
}

struct ResizeSetup {
  lw::SLWImage source, target;
  ResizeSetup(int width, int height) {
    MakeImage(&source, width, height, 0);
    FillPattern(PlaneMat(&source, 0));
    MakeImage(&target, width / 2, height / 2, 0);
  }
};

void ResizeOurs(benchmark::State& state) {
  ResizeSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (lw::ResizeImagePlane(lw::SLWImage::GetFirstPlane(&s.source),
                             lw::SLWImage::GetFirstPlane(&s.target), &s.target.desc,
                             &s.source.desc) != 1) {
      state.SkipWithError("ResizeImagePlane failed");
      break;
    }
    benchmark::ClobberMemory();
  }
}

void ResizeRef(benchmark::State& state) {
  ResizeSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const cv::Mat src = PlaneMat(&s.source, 0);
  cv::Mat dst = PlaneMat(&s.target, 0);
  for (auto _ : state) {
    cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
    benchmark::ClobberMemory();
  }
}

struct ClampSetup {
  lw::SLWImage image;
  ClampSetup(int width, int height) {
    MakeImage(&image, width, height, 6);
    cv::randu(PlaneMat(&image, 0), cv::Scalar::all(-0.5), cv::Scalar::all(1.5));
  }
};

void ClampOurs(benchmark::State& state) {
  ClampSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    lw::ClampPlaneToUnit(lw::SLWImage::GetFirstPlane(&s.image), &s.image.desc);
    benchmark::ClobberMemory();
  }
}

void ClampRef(benchmark::State& state) {
  ClampSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  cv::Mat m = PlaneMat(&s.image, 0);
  for (auto _ : state) {
    cv::max(m, 0.0, m);
    cv::min(m, 1.0, m);
    benchmark::ClobberMemory();
  }
}

// The mean of four captured 8-bit frames, as the calibration steps average them.
struct MeanSetup {
  lw::SLWImage frames, mean;
  MeanSetup(int width, int height) {
    MakeImage(&frames, width, height, 0, 4);
    for (int i = 0; i < 4; ++i) FillPattern(PlaneMat(&frames, i));
    lw::ComputePlaneStatistics(&frames, &mean, 1);
  }
};

void PlaneMeanOurs(benchmark::State& state) {
  MeanSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (lw::ComputePlaneStatistics(&s.frames, &s.mean, 1) != 1) {
      state.SkipWithError("ComputePlaneStatistics failed");
      break;
    }
    benchmark::ClobberMemory();
  }
}

void PlaneMeanRef(benchmark::State& state) {
  MeanSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  cv::Mat sum = PlaneMat(&s.mean, 0);
  for (auto _ : state) {
    sum.setTo(0.0);
    for (int i = 0; i < 4; ++i) cv::accumulate(PlaneMat(&s.frames, i), sum);
    sum.convertTo(sum, CV_32F, 1.0 / (4 * 255.0));
    benchmark::ClobberMemory();
  }
}

void FrameSizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Both sides of the undistortion are the same OpenCV remap on the same buffers: a single run
// of each measures the machine's load of the moment more than the code, so the ratio is that
// of medians (run with --benchmark_enable_random_interleaving=true on a busy machine).
void RepeatedFrameSizes(benchmark::internal::Benchmark* b) {
  FrameSizes(b);
  b->Repetitions(7);
}

}  // namespace

BENCHMARK(UndistortOurs)->Name("UndistortOverhead/ours")->Apply(RepeatedFrameSizes);
BENCHMARK(UndistortRef)->Name("UndistortOverhead/ref")->Apply(RepeatedFrameSizes);
BENCHMARK(ResizeOurs)->Name("ResizeHalfOverhead/ours")->Apply(FrameSizes);
BENCHMARK(ResizeRef)->Name("ResizeHalfOverhead/ref")->Apply(FrameSizes);
BENCHMARK(ClampOurs)->Name("ClampToUnit/ours")->Apply(FrameSizes);
BENCHMARK(ClampRef)->Name("ClampToUnit/ref")->Apply(FrameSizes);
BENCHMARK(PlaneMeanOurs)->Name("PlaneMean4Overhead/ours")->Apply(FrameSizes);
BENCHMARK(PlaneMeanRef)->Name("PlaneMean4Overhead/ref")->Apply(FrameSizes);

LW_BENCHMARK_MAIN()
