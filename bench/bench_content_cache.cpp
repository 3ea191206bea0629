// The content cache's frame traffic on 32-bit camera frames from 320 x 240 to 7680 x 4320 (the
// frame size is the benchmark's argument, so that the growth with it shows): storing a frame by
// copy and fetching the newest frame, each next to a plain memcpy of the frame's bytes between
// as many buffers as the cache's side touches (the source and the ring's images for a store, one
// image and the caller's for a fetch). Copies should cost what the copy costs. Storing by plane
// swap moves no bytes at all and has no reference: it is reported alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

using namespace lw;

int32_t Width(const benchmark::State& state) {
  return static_cast<int32_t>(state.range(0));
}
int32_t Height(const benchmark::State& state) {
  return static_cast<int32_t>(state.range(1));
}

constexpr size_t kRing = 3;

struct Rig {
  SLWContentCache cache;
  SLWImageDesc desc;
  std::vector<uint8_t> frame;
  uint64_t stamp = 1000;

  Rig(int32_t width, int32_t height) {
    SLWImageDesc::Set(&desc, "frame", width, height, LW_PF_BGRA32, 1, 166667, 0, 0);
    frame.assign(static_cast<size_t>(desc.BytPerBm), 0x5a);
    SLWCaptureFormatParam create;
    create.tOp = kCacheCreateEntry;
    create.idSource = 1;
    create.iSource = 0;
    create.qRing = kRing;
    SLWContentCache::HandleRequest(&cache, &create, nullptr);
    // Fill the ring once, so that the timed turns reuse its images.
    for (int i = 0; i < 4; ++i) Write();
  }

  int Write() {
    SLWCaptureFormatParam r;
    r.tOp = kCacheWriteImage;
    r.idSource = 1;
    r.tTransfer = kTransferCopy;
    r.pDesc = &desc;
    r.pImage = frame.data();
    r.tmStamp = stamp += 166667;
    return SLWContentCache::HandleRequest(&cache, &r, nullptr);
  }
};

void Bytes(benchmark::State& state, int64_t perIteration) {
  state.SetBytesProcessed(state.iterations() * perIteration);
}

void OursWrite(benchmark::State& state) {
  Rig rig(Width(state), Height(state));
  for (auto _ : state) {
    if (rig.Write() != 1) state.SkipWithError("write refused");
    benchmark::ClobberMemory();
  }
  Bytes(state, rig.desc.BytPerBm);
}

void OursRead(benchmark::State& state) {
  Rig rig(Width(state), Height(state));
  SLWImage out;
  for (auto _ : state) {
    SLWCaptureFormatParam r;
    r.tOp = kCacheReadImage;
    r.idSource = 1;
    r.tTransfer = kTransferCopy;
    r.pImage = &out;
    if (SLWContentCache::HandleRequest(&rig.cache, &r, nullptr) != 1) {
      state.SkipWithError("read refused");
    }
    benchmark::ClobberMemory();
  }
  Bytes(state, rig.desc.BytPerBm);
}

void OursSwap(benchmark::State& state) {
  Rig rig(Width(state), Height(state));
  SLWImageBuffer* holder = new SLWImageBuffer;
  SLWImageBuffer::Alloc(holder, static_cast<uint32_t>(rig.desc.BytPerBm), rig.desc.Height, 1);
  for (auto _ : state) {
    SLWCaptureFormatParam r;
    r.tOp = kCacheWriteImage;
    r.idSource = 1;
    r.tTransfer = kTransferSwap;
    r.pDesc = &rig.desc;
    r.pImage = &holder;
    r.tmStamp = rig.stamp += 166667;
    if (SLWContentCache::HandleRequest(&rig.cache, &r, nullptr) != 1) {
      state.SkipWithError("swap refused");
    }
    benchmark::ClobberMemory();
  }
  SLWImageBuffer::Delete(holder);
  Bytes(state, rig.desc.BytPerBm);
}

// The reference of a store: one copy of the frame's bytes into one of as many buffers as the
// ring holds, in turn, so that both sides touch the same amount of memory.
void RefWrite(benchmark::State& state) {
  const size_t size = static_cast<size_t>(Width(state)) * Height(state) * 4;
  std::vector<uint8_t> src(size, 0x5a);
  std::vector<std::vector<uint8_t>> dst(kRing, std::vector<uint8_t>(size, 0));
  size_t turn = 0;
  for (auto _ : state) {
    std::memcpy(dst[turn].data(), src.data(), size);
    turn = (turn + 1) % kRing;
    benchmark::ClobberMemory();
  }
  Bytes(state, static_cast<int64_t>(size));
}

// The reference of a fetch: the newest image copied into the caller's one, two buffers.
void RefRead(benchmark::State& state) {
  const size_t size = static_cast<size_t>(Width(state)) * Height(state) * 4;
  std::vector<uint8_t> src(size, 0x5a);
  std::vector<uint8_t> dst(size, 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), size);
    benchmark::ClobberMemory();
  }
  Bytes(state, static_cast<int64_t>(size));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"width", "height"});
  for (const auto& [width, height] :
       {std::pair{320, 240}, std::pair{640, 480}, std::pair{1280, 720}, std::pair{1920, 1080},
        std::pair{3840, 2160}, std::pair{7680, 4320}}) {
    b->Args({width, height});
  }
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(OursWrite)->Name("content_cache/write_copy/ours")->Apply(Sizes);
BENCHMARK(RefWrite)->Name("content_cache/write_copy/ref")->Apply(Sizes);
BENCHMARK(OursRead)->Name("content_cache/read_newest/ours")->Apply(Sizes);
BENCHMARK(RefRead)->Name("content_cache/read_newest/ref")->Apply(Sizes);
BENCHMARK(OursSwap)->Name("content_cache/write_swap")->Apply(Sizes);

}  // namespace

LW_BENCHMARK_MAIN()
