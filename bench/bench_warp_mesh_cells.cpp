// The cells of a perspective warp mesh: every cell of a 17 x 17 perspective warp grid on a
// 1920 x 1080 output built, subdivided and evaluated column by column, next to OpenCV's
// perspectiveTransform of the same vertices through the same cells' matrices.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/core.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/geometry/homography_fit.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/output/warp/warp_mesh_cell.h"

namespace {

constexpr int kPoints = 17;
constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;

// A grid whose positions are a perspective view of the regular content grid.
void MakeGrid(lw::SLWWarpGrid* grid) {
  lw::SLWWarpGrid::InitRegular(grid, 1.0f, lw::kGridTopoRegular, lw::kInterpPerspective, kPoints,
                               kPoints);
  for (lw::SLWGridEntry& e : grid->points) {
    const float x = e.Position.X, y = e.Position.Y;
    const float w = 1.0f + 0.15f * x - 0.1f * y;
    e.Position.X = (0.95f * x + 0.03f * y) / w;
    e.Position.Y = (-0.02f * x + 0.9f * y) / w;
  }
}

struct Cells {
  lw::SLWWarpGrid grid;
  std::vector<lw::SLWWarpMeshCell> cells;
  lw::SLWLocalHomography solver;
  lw::SLWWarpVertexArray column;
  Cells() : cells((kPoints - 1) * (kPoints - 1)) {
    MakeGrid(&grid);
    column.Init();
  }
  // Builds, subdivides and evaluates every cell; false on any failure.
  bool Run() {
    for (int r = 0; r + 1 < kPoints; ++r) {
      for (int c = 0; c + 1 < kPoints; ++c) {
        lw::SLWWarpMeshCell* cell = &cells[r * (kPoints - 1) + c];
        if (lw::SLWWarpMeshCell::Init(kPoints, cell, &grid.points[r * kPoints + c], r, c,
                                      lw::kInterpPerspective, 0, 0, kWidth, kHeight, &solver,
                                      &grid.points) != 1 ||
            lw::SLWWarpMeshCell::SetSubdivision(cell, cell->qCols, cell->qRows, 0, nullptr, 0) !=
                1) {
          return false;
        }
        column.count = 0;
        if (column.Extend(cell->qRows + 1) != 1) return false;
        for (int32_t k = 0; k <= cell->qCols; ++k) {
          if (lw::SLWWarpMeshCell::EvaluateColumn(k, cell, &column, 0) != 1) return false;
          benchmark::DoNotOptimize(column.data);
        }
      }
    }
    return true;
  }
};

void BM_PerspectiveCells_ours(benchmark::State& state) {
  Cells cells;
  for (auto _ : state) {
    if (!cells.Run()) state.SkipWithError("cell build failed");
  }
}
BENCHMARK(BM_PerspectiveCells_ours)->Name("PerspectiveCells/ours")->Unit(benchmark::kMicrosecond);

void BM_PerspectiveCells_ref(benchmark::State& state) {
  // The same vertices (as texture-style positions) and the cells' own matrices.
  Cells cells;
  if (!cells.Run()) state.SkipWithError("cell build failed");
  std::vector<cv::Mat> positions, matrices, mapped;
  for (lw::SLWWarpMeshCell& cell : cells.cells) {
    cv::Mat p(1, (cell.qCols + 1) * (cell.qRows + 1), CV_32FC2);
    cells.column.count = 0;
    cells.column.Extend(cell.qRows + 1);
    for (int32_t k = 0; k <= cell.qCols; ++k) {
      lw::SLWWarpMeshCell::EvaluateColumn(k, &cell, &cells.column, 0);
      for (int32_t i = 0; i <= cell.qRows; ++i) {
        const lw::SLWWarpVertex& v = cells.column[i];
        p.at<cv::Vec2f>(0, k * (cell.qRows + 1) + i) = {v.x + 0.5f, 0.5f - v.y};
      }
    }
    cv::Mat h(3, 3, CV_32F);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) h.at<float>(r, c) = cell.homography.m(r, c);
    }
    positions.push_back(p);
    matrices.push_back(h);
    mapped.emplace_back(p.size(), p.type());
  }
  for (auto _ : state) {
    for (size_t k = 0; k < positions.size(); ++k) {
      cv::perspectiveTransform(positions[k], mapped[k], matrices[k]);
      benchmark::DoNotOptimize(mapped[k].data);
    }
  }
}
BENCHMARK(BM_PerspectiveCells_ref)->Name("PerspectiveCells/ref")->Unit(benchmark::kMicrosecond);

}  // namespace

LW_BENCHMARK_MAIN();
