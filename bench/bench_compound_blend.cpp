// Blending a compound of three stored 1920 x 1080 displays side by side (camera 1920 x 1080,
// about 15% overlap between neighbours): the whole blending of the stored records into a
// compound (sources fetched from each record, the analysis's weights through each display's map,
// camera view, compound values) against the plain OpenCV form of a distance blend: per display
// the distance transform of its coverage, the weights as shares of the distance sum, and one
// remap per display through its map.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/sessions/compound/compound_blend.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kDisplays = 3;
constexpr int kLitWidth = 700, kStep = 600, kLeft0 = 10, kTop = 60, kLitHeight = 960;

void MakeImage(lw::SLWImage* image, int planes) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, kWidth, kHeight, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 1);
  for (int i = 0; i < planes; ++i) lw::SLWImage::GetPlane(image, i)->state = 1;
}

struct Displays {
  std::vector<std::unique_ptr<lw::SLWCalibData>> records;
  std::vector<const lw::SLWCalibData*> pointers;

  Displays() {
    for (int d = 0; d < kDisplays; ++d) {
      auto r = std::make_unique<lw::SLWCalibData>();
      r->PrjInfo.resID = d;
      r->PrjInfo.uidStr[0] = u'D';
      r->MethDesc.tCorrGeom = 1;
      r->MethDesc.tCorrColor = 0;
      r->MethDesc.tDisplayArrangement = 1;
      lw::SLWWarpGrid::InitRegular(&r->VCDef, 16.0f / 9.0f, lw::kGridTopoRegular, 1, 2, 2);
      MakeImage(&r->PrjBmp, 1);
      MakeImage(&r->CamBmp, 4);
      const int left = kLeft0 + d * kStep;
      cv::Mat map = lw::PlaneMat(&r->PrjBmp, 0), coverage = lw::PlaneMat(&r->CamBmp, 3);
      for (int y = 0; y < kHeight; ++y) {
        auto* row = map.ptr<cv::Vec3f>(y);
        for (int x = 0; x < kWidth; ++x) {
          row[x] = {(left + (x + 0.5f) * kLitWidth / kWidth) / kWidth,
                    (kTop + (y + 0.5f) * kLitHeight / kHeight) / kHeight, 1.0f};
        }
      }
      coverage(cv::Rect(left, kTop, kLitWidth, kLitHeight)).setTo(cv::Scalar(0.5, 0.5, 1.0));
      pointers.push_back(r.get());
      records.push_back(std::move(r));
    }
  }
};

Displays& Shared() {
  static Displays displays;
  return displays;
}

void CompoundBlendOurs(benchmark::State& state) {
  Displays& d = Shared();
  for (auto _ : state) {
    LWRunTimeEnvironement::SLWCompoundBlendRequest request;
    for (int i = 0; i < kDisplays; ++i) request.displays.push_back({i});
    request.compoundID = 1;
    lw::SLWCalibData compound;
    int error = 0;
    if (LWRunTimeEnvironement::BlendStoredDisplays(d.pointers, &request, &compound, &error) != 1) {
      state.SkipWithError("BlendStoredDisplays failed");
      break;
    }
    benchmark::DoNotOptimize(compound.ScatterCalib.head);
  }
}

void CompoundBlendRef(benchmark::State& state) {
  Displays& d = Shared();
  for (auto _ : state) {
    cv::Mat distances[kDisplays], sum(kHeight, kWidth, CV_32F, cv::Scalar(0));
    for (int i = 0; i < kDisplays; ++i) {
      cv::Mat c, covered;
      cv::extractChannel(lw::PlaneMat(&d.records[i]->CamBmp, 3), c, 2);
      cv::compare(c, 0.85, covered, cv::CMP_GT);
      cv::distanceTransform(covered, distances[i], cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
      sum += distances[i];
    }
    for (int i = 0; i < kDisplays; ++i) {
      cv::Mat share, channels[3], weights;
      cv::divide(distances[i], sum, share);
      cv::split(lw::PlaneMat(&d.records[i]->PrjBmp, 0), channels);
      cv::remap(share, weights, channels[0] * kWidth, channels[1] * kHeight, cv::INTER_LINEAR,
                cv::BORDER_REPLICATE);
      benchmark::DoNotOptimize(weights.data);
    }
  }
}

}  // namespace

BENCHMARK(CompoundBlendOurs)
    ->Name("CompoundBlend/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CompoundBlendRef)
    ->Name("CompoundBlend/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

LW_BENCHMARK_MAIN();
