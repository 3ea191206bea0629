// One 1920 x 1080 frame of the rig's camera (remaps, responses, noise, quantisation) with 2 and
// 4 projectors, against as many plain remaps of 1920 x 1080 frames into the camera's size.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "platform/rig/virtual_rig.h"

namespace {

using lwos::rig::RigModel;
using lwos::rig::VirtualRig;

// Starts from the default rig and switches the camera's noise on. Only a count of 4 changes the
// projectors; any other value keeps those of the default rig.
RigModel Model(int projectors) {
  RigModel model = lwos::rig::DefaultRig();
  model.camera.readNoise = 1.0;
  model.camera.shotNoise = 2.0;
  if (projectors == 4) {
    // The added entries are copies of projector 0, so the loop has only position and target left
    // to set.
    model.projectors.resize(4, model.projectors[0]);
    for (int i = 0; i < 4; ++i) {
      // Gives -2550, -850, 850 and 2550: a row centred on 0, each aimed straight at the plane z =
      // 0 because position and target share x.
      const double x = -2550.0 + 1700.0 * i;
      model.projectors[static_cast<size_t>(i)].pose.position = {x, 0, 3000};
      model.projectors[static_cast<size_t>(i)].pose.target = {x, 0, 0};
    }
    model.screen.width = 7000;
    model.camera.pose.position = {100, 200, 8500};
  }
  return model;
}

// Returns null if the model is refused, which both benchmarks report as an error. The random
// frames are presented once here, outside the timed loops.
std::shared_ptr<VirtualRig> Rig(int projectors) {
  std::string error;
  std::shared_ptr<VirtualRig> rig = VirtualRig::Create(Model(projectors), &error);
  if (rig == nullptr) return nullptr;
  for (size_t p = 0; p < rig->projectorCount(); ++p) {
    cv::Mat frame(1080, 1920, CV_8UC4);
    // The upper bound is exclusive, so 256 gives the full byte range 0 to 255.
    cv::randu(frame, 0, 256);
    rig->Present(p, frame);
  }
  return rig;
}

void BM_RigFrame_ours(benchmark::State& state) {
  std::shared_ptr<VirtualRig> rig = Rig(static_cast<int>(state.range(0)));
  if (rig == nullptr) {
    state.SkipWithError("rig not made");
    return;
  }
  cv::Mat out;
  for (auto _ : state) {
    rig->TakeFrame(&out);
    benchmark::DoNotOptimize(out.data);
  }
  // kIsRate divides by the elapsed time: 50 iterations in 2 s show as 25.
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RigFrame_ref(benchmark::State& state) {
  std::shared_ptr<VirtualRig> rig = Rig(static_cast<int>(state.range(0)));
  if (rig == nullptr) {
    state.SkipWithError("rig not made");
    return;
  }
  // Kept across iterations: remap reallocates an output only when its size or type changes, so
  // only the first iteration pays for allocation.
  std::vector<cv::Mat> remapped(rig->projectorCount());
  for (auto _ : state) {
    for (size_t p = 0; p < rig->projectorCount(); ++p) {
      const lwos::rig::ProjectorLookup& l = rig->geometry().lookups()[p];
      cv::remap(rig->LastPresented(p), remapped[p], l.mapXY, l.mapFrac, cv::INTER_LINEAR,
                cv::BORDER_REPLICATE);
      benchmark::DoNotOptimize(remapped[p].data);
    }
  }
}

BENCHMARK(BM_RigFrame_ours)
    ->Name("RigCameraFrame2/ours")
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RigFrame_ref)
    ->Name("RigCameraFrame2/ref")
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RigFrame_ours)
    ->Name("RigCameraFrame4/ours")
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RigFrame_ref)
    ->Name("RigCameraFrame4/ref")
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

LW_BENCHMARK_MAIN();
