// The XML text of a 150 x 150 warp grid (about 8 MB, the largest grid a calibration holds)
// through the text writer and its growing buffer, next to the same pieces formatted straight
// into one std::string: what the writer adds is its buffer's growth and the copy of each piece.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench/bench_ratio.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "platform/xml/text_template.h"
#include "platform/xml/xml_text_buffer.h"

namespace {

constexpr uint32_t kSide = 150;

const lw::SLWWarpGrid& TheGrid() {
  static const lw::SLWWarpGrid* grid = [] {
    auto* made = new lw::SLWWarpGrid;
    lw::SLWWarpGrid::InitRegular(made, 1.7777778f, 2, 1, kSide, kSide);
    return made;
  }();
  return *grid;
}

void BM_WarpGridXmlText_ours(benchmark::State& state) {
  const lw::SLWWarpGrid& grid = TheGrid();
  for (auto _ : state) {
    lw::XmlTextBuffer text;
    if (lw::WarpGridToXmlText(&grid, &text) != 1) {
      state.SkipWithError("WarpGridToXmlText failed");
      break;
    }
    benchmark::DoNotOptimize(text.data);
  }
}
BENCHMARK(BM_WarpGridXmlText_ours)->Name("WarpGridXmlText150/ours")->Unit(benchmark::kMillisecond);

double D(float value) {
  return static_cast<double>(value);
}

// The writer's templates, formatted into a string that grows as std::string does.
void BM_WarpGridXmlText_ref(benchmark::State& state) {
  const lw::SLWWarpGrid& grid = TheGrid();
  size_t length = 0;
  for (auto _ : state) {
    std::string text = "<?xml version=\"1.0\"?>\n";
    lwos::xml::AppendTemplate(
        text, lw::kWarpGridXmlRootStart,
        {grid.qPtCols, grid.qPtRows, grid.tPtTopo, grid.tPtInterpolate, grid.tPtExtrapolate,
         grid.bKeepRatio, grid.bCWOrientate, grid.bDummyVC, grid.bAsGUIDefault, grid.bPrjAlignedWS,
         grid.bVolatileState, D(grid.viewRatio), D(grid.prjRatio)});
    for (const lw::SLWGridEntry& p : grid.points) {
      lwos::xml::AppendTemplate(
          text, lw::kWarpGridXmlPoint,
          {p.fUse, p.fPos, D(p.Position.X), D(p.Position.Y), D(p.Position.Z), D(p.Texture.X),
           D(p.Texture.Y), D(p.Texture.Z), D(p.TangenteX.distance), D(p.TangenteX.degree),
           D(p.TangenteY.distance), D(p.TangenteY.degree)});
    }
    text += "</WarpGrid>";
    length = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_WarpGridXmlText_ref)->Name("WarpGridXmlText150/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN()
