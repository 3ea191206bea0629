// The time of one control grid of 33 x 33 points from a full-size point map, as the export
// builds it per display (no reference: the figure itself is what matters, against a frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/analysis/map_reports.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

void ControlGrid(benchmark::State& state) {
  const int32_t w = 1920, h = 1080, n = 33;
  lw::SLWImage map;
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, w, h, lw::LW_PF_FLOAT_RGB, 1, 0, 0, -1);
  lw::SLWImage::Create(&map, &desc, 1);
  for (int32_t r = 0; r < h; ++r) {
    auto* row =
        reinterpret_cast<float*>(lw::SLWImage::GetPlane(&map, 0)->data + size_t(r) * desc.BytPerLn);
    for (int32_t c = 0; c < w; ++c) {
      const float u = float(c) / w, v = float(r) / h;
      row[3 * c] = 0.05f + 0.9f * u + 0.02f * v * v;
      row[3 * c + 1] = 0.05f + 0.9f * v + 0.01f * u;
      row[3 * c + 2] = 1.0f;
    }
  }
  std::vector<float> grid(size_t(n) * n * 3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(lw::MapToControlGrid(&map, grid.data(), n, n, 1.0f, 1.0f, 0.0f, 0.0f));
  }
}

}  // namespace

BENCHMARK(ControlGrid)->Name("MapToControlGrid_1920x1080_33x33")->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
