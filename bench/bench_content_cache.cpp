// The content cache's frame traffic on full camera frames (1920 x 1080 and 3840 x 2160, 32-bit):
// storing a frame by copy, fetching the newest frame, and storing by plane swap, each next to a
// plain memcpy of the frame's bytes. Copies should cost what the copy costs; the swap moves no
// bytes at all.
#include <benchmark/benchmark.h>

#include <cstring>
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

// The reference of all three: one copy of the frame's bytes, into one of as many buffers as the
// ring holds in turn, so that both sides touch the same amount of memory.
void RefCopy(benchmark::State& state) {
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

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

#define LW_PAIR(name, ours)                                           \
  BENCHMARK(ours)->Name("content_cache/" name "/ours")->Apply(Sizes); \
  BENCHMARK(RefCopy)->Name("content_cache/" name "/ref")->Apply(Sizes)

LW_PAIR("write_copy", OursWrite);
LW_PAIR("read_newest", OursRead);
LW_PAIR("write_swap", OursSwap);

}  // namespace

LW_BENCHMARK_MAIN()
