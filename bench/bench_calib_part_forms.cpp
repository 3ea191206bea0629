// Memory forms of the calibration parts that travel as large blocks: a warp grid (header, count,
// points) and a display mask with a full 1920 x 1200 bitmap plane. Each writer is measured
// against a plain memcpy of the same number of bytes into the same kind of buffer, so the ratio
// shows what the per-item checks and the plane walk cost over copying the bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"

namespace {

struct GridSetup {
  lw::SLWWarpGrid grid;
  std::vector<uint8_t> source, target;
  explicit GridSetup(int side) {
    lw::SLWWarpGrid::InitRegular(&grid, 1.6f, lw::kGridTopoRegular, 1, static_cast<uint32_t>(side),
                                 static_cast<uint32_t>(side));
    source.assign(lw::WarpGridSize(&grid), 0x5A);
    target.assign(source.size(), 0);
  }
};

void WarpGridOurs(benchmark::State& state) {
  GridSetup s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    uint8_t* cursor = s.target.data();
    if (lw::WarpGridToMemory(&cursor, s.target.data() + s.target.size(), &s.grid) != 1) {
      state.SkipWithError("WarpGridToMemory failed");
      break;
    }
    benchmark::DoNotOptimize(cursor);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.target.size()));
}

void WarpGridRef(benchmark::State& state) {
  GridSetup s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::memcpy(s.target.data(), s.source.data(), s.source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.target.size()));
}

// A mask as the display output keeps it: one 8-bit plane of the display's size and a few
// definition values.
struct MaskSetup {
  lw::SLWMask mask;
  std::vector<uint8_t> source, target;
  MaskSetup(int width, int height) {
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "mask", width, height, 0, 1, 0, 0, 0);
    lw::SLWImage::Create(&mask.MaskBmp, &desc, 0);
    std::memset(lw::SLWImage::GetFirstPlane(&mask.MaskBmp)->data, 255,
                lw::SLWImage::GetFirstPlane(&mask.MaskBmp)->size);
    for (uint16_t i = 0; i < 16; ++i) mask.MaskDef.PushBack(i);
    mask._ViewW = width;
    mask._ViewH = height;
    source.assign(lw::SLWMask::MemorySize(&mask), 0x5A);
    target.assign(source.size(), 0);
  }
};

void MaskOurs(benchmark::State& state) {
  MaskSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    uint8_t* cursor = s.target.data();
    if (lw::SLWMask::WriteToMemory(&s.mask, &cursor, s.target.data() + s.target.size()) != 1) {
      state.SkipWithError("SLWMask::WriteToMemory failed");
      break;
    }
    benchmark::DoNotOptimize(cursor);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.target.size()));
}

void MaskRef(benchmark::State& state) {
  MaskSetup s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    std::memcpy(s.target.data(), s.source.data(), s.source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.target.size()));
}

void GridSides(benchmark::internal::Benchmark* b) {
  b->Arg(33)->Arg(129)->Arg(513)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void MaskSizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1200})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

}  // namespace

BENCHMARK(WarpGridOurs)->Name("WarpGridToMemory/ours")->Apply(GridSides);
BENCHMARK(WarpGridRef)->Name("WarpGridToMemory/ref")->Apply(GridSides);
BENCHMARK(MaskOurs)->Name("MaskToMemory/ours")->Apply(MaskSizes);
BENCHMARK(MaskRef)->Name("MaskToMemory/ref")->Apply(MaskSizes);

LW_BENCHMARK_MAIN()
