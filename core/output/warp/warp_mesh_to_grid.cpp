// A warp mesh back into a regular warp grid, with the same lines or with columns or rows added
// or removed: the new points are spaced evenly along the mesh's rows (columns), measured in
// cells.
#include <algorithm>
#include <new>
#include <vector>

#include "core/output/warp/warp_grid_resample.h"
#include "core/output/warp/warp_mesh.h"

namespace lw {

namespace {

// The cells of a mesh without holes, row by row.
struct CellTable {
  std::vector<SLWWarpMeshCell*> cells;
  int32_t rows = 0, cols = 0;
  SLWWarpMeshCell* At(int32_t r, int32_t c) const {
    return cells[static_cast<size_t>(r) * cols + c];
  }
};

// False for a mesh that misses cells (holes) or whose cells are not in grid order.
bool TableOf(SLWWarpMesh* mesh, CellTable* table) {
  table->rows = mesh->rowSubdiv.count;
  table->cols = mesh->colSubdiv.count;
  if (table->rows <= 0 || table->cols <= 0 ||
      int64_t{table->rows} * table->cols != mesh->cells.count) {
    return false;
  }
  table->cells.reserve(static_cast<size_t>(mesh->cells.count));
  int32_t i = 0;
  for (SLWWarpMeshCell* cell = mesh->cells.head; cell != nullptr; cell = cell->next, ++i) {
    if (cell->cellRow != i / table->cols || cell->cellCol != i % table->cols) return false;
    table->cells.push_back(cell);
  }
  return i == mesh->cells.count;
}

void TakeHeader(SLWWarpGrid* grid, const SLWWarpMesh* mesh, int32_t rows, int32_t cols) {
  InitWarpGrid(grid);
  grid->tPtTopo = kGridTopoRegular;
  grid->viewRatio = mesh->viewRatio;
  grid->prjRatio = 1.0f;
  grid->tPtInterpolate = mesh->tInterp;
  grid->tPtExtrapolate = mesh->extrapolate;
  grid->bKeepRatio = mesh->bKeepRatio;
  grid->bCWOrientate = mesh->bCWOrientate;
  grid->bDummyVC = mesh->bDummyVC;
  grid->bAsGUIDefault = mesh->bAsGUIDefault;
  grid->bPrjAlignedWS = mesh->bPrjAlignedWS;
  grid->camModel = mesh->cameraModel;
  grid->qPtRows = static_cast<uint32_t>(rows);
  grid->qPtCols = static_cast<uint32_t>(cols);
}

// The walk along n cells to s (0..1 of the whole length): the cell reached and the fraction
// left inside it.
void Walk(double s, int32_t n, int32_t* index, float* fraction) {
  const double step = 1.0 / n;
  int32_t i = 0;
  while (s > step + 1e-7 && i + 1 < n) {
    s -= step;
    ++i;
  }
  *index = i;
  *fraction = static_cast<float>(std::clamp(s * n, 0.0, 1.0));
}

// Point (r, c) of the grid being written.
struct GridWriter {
  SLWWarpGrid* grid;
  int32_t cols;
  SLWVCPoint* At(int32_t r, int32_t c) const {
    return &grid->points.data[static_cast<size_t>(r) * cols + c];
  }
};

// Row r of the grid from the edge of the cell row below (top) or above it, corners only.
bool CornerRow(const CellTable& t, const GridWriter& w, int32_t r) {
  const bool top = r == 0;
  const int32_t cellRow = top ? 0 : r - 1;
  bool ok = (top ? CornerPointTL(t.At(cellRow, 0), w.At(r, 0))
                 : CornerPointBL(t.At(cellRow, 0), w.At(r, 0))) == 1;
  for (int32_t c = 0; ok && c < t.cols; ++c) {
    ok = (top ? CornerPointTR(t.At(cellRow, c), w.At(r, c + 1))
              : CornerPointBR(t.At(cellRow, c), w.At(r, c + 1))) == 1;
  }
  return ok;
}

bool ResampledColumns(const CellTable& t, const GridWriter& w, int32_t n) {
  for (int32_t r = 0; r <= t.rows; ++r) {
    const bool top = r == 0;
    const int32_t cellRow = top ? 0 : r - 1;
    if ((top ? CornerPointTL(t.At(cellRow, 0), w.At(r, 0))
             : CornerPointBL(t.At(cellRow, 0), w.At(r, 0))) != 1) {
      return false;
    }
    for (int32_t k = 1; k <= n; ++k) {
      int32_t c = 0;
      float f = 0.0f;
      Walk(static_cast<double>(k) / n, t.cols, &c, &f);
      const SLWWarpMeshCell* cell = t.At(cellRow, c);
      if ((top ? EdgePointTop(cell, f, w.At(r, k)) : EdgePointBottom(cell, f, w.At(r, k))) != 1) {
        return false;
      }
    }
  }
  return true;
}

bool ResampledRows(const CellTable& t, const GridWriter& w, int32_t n) {
  if (!CornerRow(t, w, 0)) return false;
  for (int32_t k = 1; k < n; ++k) {
    int32_t r = 0;
    float f = 0.0f;
    Walk(static_cast<double>(k) / n, t.rows, &r, &f);
    for (int32_t c = 0; c < t.cols; ++c) {
      SLWWarpMeshCell* cell = t.At(r, c);
      if (c == 0 && (SLWWarpMeshCell::BuildLeftSide(cell) != 1 ||
                     EdgePointSide(cell, w.At(k, 0), f, 1) != 1)) {
        return false;
      }
      if (SLWWarpMeshCell::BuildRightSide(cell) != 1 ||
          EdgePointSide(cell, w.At(k, c + 1), f, 0) != 1) {
        return false;
      }
    }
  }
  // The last row: the bottom corners of the last cell row.
  const int32_t last = t.rows - 1;
  bool ok = CornerPointBL(t.At(last, 0), w.At(n, 0)) == 1;
  for (int32_t c = 0; ok && c < t.cols; ++c) {
    ok = CornerPointBR(t.At(last, c), w.At(n, c + 1)) == 1;
  }
  return ok;
}

}  // namespace

int WarpMeshToGrid(SLWWarpMesh* mesh, SLWWarpGrid* grid, int32_t bColumns, int32_t delta) {
  if (mesh == nullptr || grid == nullptr || mesh->state < 1 || mesh->state > 2) return 0;
  CellTable table;
  try {
    if (!TableOf(mesh, &table)) return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const int64_t lines = int64_t{bColumns != 0 ? table.cols : table.rows} + delta;
  const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(lines, 1, kWarpMeshMaxCells + 1));
  const bool resample = delta != 0 && n != (bColumns != 0 ? table.cols : table.rows);
  const int32_t cellRows = resample && bColumns == 0 ? n : table.rows;
  const int32_t cellCols = resample && bColumns != 0 ? n : table.cols;
  if (lines > kWarpMeshMaxCells || int64_t{cellRows} * cellCols > kWarpMeshMaxCells) return 0;
  TakeHeader(grid, mesh, cellRows + 1, cellCols + 1);
  if (grid->points.Extend((cellRows + 1) * (cellCols + 1)) != 1) {
    SLWWarpGrid::Clear(grid);
    return -1;
  }
  for (int32_t i = 0; i < grid->points.count; ++i) InitGridEntry(&grid->points.data[i]);
  const GridWriter writer{grid, cellCols + 1};
  bool ok = true;
  if (!resample) {
    for (int32_t r = 0; ok && r <= table.rows; ++r) ok = CornerRow(table, writer, r);
  } else if (bColumns != 0) {
    ok = ResampledColumns(table, writer, n);
  } else {
    ok = ResampledRows(table, writer, n);
  }
  if (!ok) {
    SLWWarpGrid::Clear(grid);
    return -1;
  }
  return 1;
}

int ResampleGridThroughMesh(SLWWarpGrid* grid, int32_t bColumns, int32_t delta) {
  if (grid == nullptr) return 0;
  SLWWarpMesh mesh;
  if (SLWWarpMesh::BuildFromGrid(&mesh, grid, 0, 0, nullptr, 1, 1280.0f, 1024.0f) != 1) return 0;
  // The display ratio does not live in the mesh; the grid keeps its own.
  const float prjRatio = grid->prjRatio;
  const int result = WarpMeshToGrid(&mesh, grid, bColumns, delta);
  if (result == 1) grid->prjRatio = prjRatio;
  SLWWarpMesh::Release(&mesh);
  return result;
}

}  // namespace lw
