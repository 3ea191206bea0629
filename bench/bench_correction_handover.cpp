// A correction agent's hand-over of a 1920 x 1080 32-bit frame from its source into the output's
// content layer, next to a plain memcpy of the frame's bytes. The hand-over of the agent's own
// frames exchanges buffers (or references the frame) and so must cost a small part of the copy,
// whatever the frame size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/correction/lw_correction_handover.h"

namespace {

using LWRunTimeEnvironement::FrameHandOver;
using LWRunTimeEnvironement::HandFrameToLayer;
using LWRunTimeEnvironement::SLWDxContent;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

void MakeFrame(lw::SLWImage* frame) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, "frame", kWidth, kHeight, lw::LW_PF_BGRA32, 1, 166667, 0, 0);
  lw::SLWImage::Create(frame, &desc, 1);
}

void BM_HandOver_ours(benchmark::State& state) {
  lw::SLWImage frame;
  MakeFrame(&frame);
  SLWDxContent layer;
  lw::SLWImageDesc scratch;
  const FrameHandOver how =
      state.range(0) != 0 ? FrameHandOver::kReference : FrameHandOver::kExchange;
  for (auto _ : state) {
    // The source refills the buffer it got back; the agent hands the frame over.
    lw::SLWImage::GetFirstPlane(&frame)->data[0] ^= 1;
    if (HandFrameToLayer(&frame, how, &layer, &scratch) != 1) {
      state.SkipWithError("hand-over refused");
      break;
    }
    benchmark::DoNotOptimize(layer.image.planes.data);
    benchmark::ClobberMemory();
  }
}

void BM_HandOver_ref(benchmark::State& state) {
  std::vector<uint8_t> source(static_cast<size_t>(kWidth) * kHeight * 4, 0x5a);
  std::vector<uint8_t> target(source.size());
  for (auto _ : state) {
    source[0] ^= 1;
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

// Argument 0: by exchange; 1: by reference (the copy it is measured against is the same).
BENCHMARK(BM_HandOver_ours)->Name("correction_handover/exchange/ours")->Arg(0);
BENCHMARK(BM_HandOver_ref)->Name("correction_handover/exchange/ref")->Arg(0);
BENCHMARK(BM_HandOver_ours)->Name("correction_handover/reference/ours")->Arg(1);
BENCHMARK(BM_HandOver_ref)->Name("correction_handover/reference/ref")->Arg(1);

}  // namespace

LW_BENCHMARK_MAIN();
