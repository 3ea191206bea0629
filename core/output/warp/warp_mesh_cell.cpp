/*
 * Builds one warp cell from four neighbouring grid points, estimates how finely to divide it, and
 * evaluates its vertices one column at a time. Init lays the edge curves and leaves estimates in
 * qCols and qRows; SetSubdivision sizes the two parameter tables from the counts its caller
 * passes; EvaluateColumn combines curves and tables into vertices. The state field enforces that
 * order. Cubic cells also hold the rows just outside them, because the Catmull-Rom curve down a
 * column needs four points. The curve in work is rebuilt for each column, so one cell can't be
 * evaluated by two threads at once.
 */
#include "core/output/warp/warp_mesh_cell.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/output/render/render_texture.h"

namespace lw {

namespace {

SLWCurvePoint Scaled(SLWCurvePoint p, float sx, float sy) {
  return {p.x * sx, p.y * sy};
}
float Distance(SLWCurvePoint a, SLWCurvePoint b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

bool Finite(float v, float bound) {
  return std::isfinite(v) && std::fabs(v) <= bound;
}

// A point a file may carry that no cell builds from: positions or textures not finite or beyond
// kMaxCellCoordinate, tangents not finite.
bool UsablePoint(const SLWVCPoint& p) {
  const float b = kMaxCellCoordinate;
  // Tangents are tested for being finite but have no size limit, so an outer row extrapolated from
  // them may lie beyond the bound. StoreCount caps the subdivision counts separately.
  return Finite(p.Position.X, b) && Finite(p.Position.Y, b) && Finite(p.Texture.X, b) &&
         Finite(p.Texture.Y, b) && Finite(p.Texture.Z, b) && std::isfinite(p.TangenteX.distance) &&
         std::isfinite(p.TangenteX.degree) && std::isfinite(p.TangenteY.distance) &&
         std::isfinite(p.TangenteY.degree);
}

// Where the neighbours of a cell's grid rows may be read.
struct GridWindow {
  int32_t stride;
  int32_t col;
  // Null means the extent is unknown: Contains then accepts any pointer, and Row relies on stride
  // and col alone.
  const SLWGridEntryArray* grid;

  bool Contains(const SLWGridEntry* p) const {
    return grid == nullptr || (p >= grid->data && p < grid->data + grid->count);
  }
  // The row of entry p (p stands in column col of its row).
  SLWGridRowSpan Row(const SLWGridEntry* p) const {
    // Both ends are inclusive. With stride 5 and col 2, the entry at index 12 gives the span 10 to
    // 14.
    SLWGridRowSpan span{p - col, p - col + stride - 1};
    // Clamping matters when the storage ends inside a row: with 13 entries the span above becomes
    // 10 to 12.
    if (grid != nullptr) {
      span.first = std::max(span.first, static_cast<const SLWGridEntry*>(grid->data));
      span.last =
          std::min(span.last, static_cast<const SLWGridEntry*>(grid->data + grid->count - 1));
    }
    return span;
  }
  // The two entries p, p + 1 lie inside the grid.
  bool PairInside(const SLWGridEntry* p) const { return Contains(p) && Contains(p + 1); }
};

// Catmull-Rom count: ceil(L/size + (1 - s) max(L/size, 32)); 1 for a length of 0.
float CubicCount(float length, float straightness, float size) {
  // The formula would give a zero-length edge up to 32 steps, so that case is answered first.
  if (length == 0.0f) return 1.0f;
  const float base = length / size;
  // A length of 320 at size 32 has a base of 10: a straightness of 1 gives 10 steps, one of 0.5
  // gives ceil(10 + 0.5 * 32) = 26.
  return std::ceil(base + (1.0f - straightness) * std::max(base, 32.0f));
}

// There is no zero case here, unlike in CubicCount: a base of 0 with a straightness of 0 still
// gives 32, so a bent edge is divided even where the texture coordinate doesn't change along it.
float CubicExtent(float base, float straightness) {
  return std::ceil((1.0f - straightness) * std::max(base, 32.0f) + base);
}

// A count estimate as the cell keeps it: at least 1, at most kMaxCellSubdivision; false when it
// is not a number.
bool StoreCount(float value, int32_t* out) {
  // NaN has to be caught before the clamp, whose comparisons don't stop it, because converting NaN
  // to an integer is undefined. Infinity needs no such test: it becomes kMaxCellSubdivision.
  if (std::isnan(value)) return false;
  *out = static_cast<int32_t>(std::clamp(value, 1.0f, static_cast<float>(kMaxCellSubdivision)));
  return true;
}

// Ready-made parameters for both ends of a curve let SidePoints work during Init, while uTable is
// still empty.
constexpr SLWCurveParam kAtStart{kCurveParamCubic, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0}};
constexpr SLWCurveParam kAtEnd{kCurveParamCubic, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, {0, 0}};

// The four points of a cubic cell's side: curves A..D at t = 0 (left) or 1 (right).
bool SidePoints(const SLWWarpMeshCell* cell, bool left, SLWCurvePoint p[4]) {
  const SLWCurveParam& t = left ? kAtStart : kAtEnd;
  // In this order p[1] and p[2] are the cell's own corners on that side, while p[0] and p[3] lie
  // on the rows outside it.
  const SLWEdgeCurve* curves[4] = {&cell->curveA, &cell->curveB, &cell->curveC, &cell->curveD};
  for (int i = 0; i < 4; ++i) {
    if (SLWEdgeCurve::Eval(curves[i], &t, &p[i]) != 1) return false;
  }
  return true;
}

bool Finish(SLWWarpMeshCell* cell, int32_t* outCols, int32_t* outRows) {
  // Opposite edges share one parameter table, so the finer edge decides: 7 at the top and 12 at
  // the bottom give 12 columns.
  cell->qCols = std::max(cell->qTop, cell->qBottom);
  cell->qRows = std::max(cell->qLeft, cell->qRight);
  if (outCols != nullptr) *outCols = cell->qCols;
  if (outRows != nullptr) *outRows = cell->qRows;
  return true;
}

}  // namespace

void SLWWarpCorner::FromPoint(SLWWarpCorner* corner, const SLWVCPoint* point) {
  if (point == nullptr) {
    *corner = SLWWarpCorner{};
    return;
  }
  // The position is not copied. It lives in the edge curves, from which CornerPoint reads it back.
  corner->fFlags = point->fPos;
  corner->fUse = point->fUse;
  corner->tangentX = point->TangenteX;
  corner->tangentY = point->TangenteY;
  corner->texture = point->Texture;
}

SLWVCPoint* SLWWarpCorner::ToPoint(SLWVCPoint* point, const SLWWarpCorner* corner) {
  if (point == nullptr) return nullptr;
  point->fUse = 0;
  // Position is left as it was in the target, so the caller has to set it afterwards.
  point->fPos = corner->fFlags;
  point->Texture = corner->texture;
  point->TangenteX = corner->tangentX;
  point->TangenteY = corner->tangentY;
  return point;
}

SLWWarpMeshCell::SLWWarpMeshCell() {
  uTable.Init();
  vTable.Init();
}

SLWWarpMeshCell::~SLWWarpMeshCell() {
  SLWImageBuffer::Free(&scratch);
}

void SLWWarpMeshCell::Reset(SLWWarpMeshCell* cell) {
  // The plain fields from state to the corners lie in one run: zeroed at once (every cell of
  // a mesh build passes here).
  static_assert(std::is_trivially_copyable_v<SLWEdgeCurve> &&
                std::is_trivially_copyable_v<SLWWarpCorner>);
  // The cleared range follows the declaration order in the struct. A field added between state and
  // uTable is wiped here without a destructor call, so it must not own memory. The tables, scratch
  // and the list links lie past the end and keep their values.
  char* first = reinterpret_cast<char*>(&cell->state);
  char* end = reinterpret_cast<char*>(&cell->uTable);
  std::memset(first, 0, static_cast<size_t>(end - first));
  // Zero bytes are not a corner's default, since its tangents start as {1, 0}; the corners are
  // therefore assigned again.
  cell->cornerTL = cell->cornerTR = cell->cornerBL = cell->cornerBR = SLWWarpCorner{};
}

void SLWWarpMeshCell::ClearForInit(SLWWarpMeshCell* cell) {
  cell->uTable.count = 0;
  cell->vTable.count = 0;
  SLWImageBuffer::Free(&cell->scratch);
  Reset(cell);
}

void SLWWarpMeshCell::Free(SLWWarpMeshCell* cell) {
  ClearForInit(cell);
  cell->uTable.Reserve(0, false);
  cell->vTable.Reserve(0, false);
}

namespace {

// Curves A..D of a cubic cell; false when a builder fails.
bool BuildCubicCurves(SLWWarpMeshCell* cell, const SLWGridEntry* pTL, const GridWindow& window,
                      int32_t rule) {
  const int32_t s = window.stride;
  const SLWGridEntry* pBL = pTL + s;
  SLWImageBuffer* work = &cell->scratch;
  // B and C come first because BuildOuterEdge and BuildMirroredEdge take their points from these
  // two curves.
  if (BuildCubicEdge(&cell->curveB, work, pTL, rule, window.Row(pTL)) != 1 ||
      BuildCubicEdge(&cell->curveC, work, pBL, rule, window.Row(pBL)) != 1) {
    return false;
  }
  const SLWGridEntry* above = pTL - s;
  const SLWGridEntry* below = pBL + s;
  // A row is treated as missing when the corner carries the border flag or the two entries fall
  // outside the grid. Without a grid PairInside is true for any pointer, so the flags alone
  // prevent reads past the ends.
  const bool topBorder = (pTL->fPos & kGridEdgeTop) != 0 || !window.PairInside(above);
  const bool bottomBorder = (pBL->fPos & kGridEdgeBottom) != 0 || !window.PairInside(below);
  // With a single row of cells there is no third grid row to extrapolate from, so both outer rows
  // are derived from the cell's own two edges.
  if (topBorder && bottomBorder) {
    return BuildMirroredEdge(cell, 1, pTL) == 1 && BuildMirroredEdge(cell, 0, pBL) == 1;
  }
  // The far entries are two rows from the edge being extended. With stride 5 and pTL at index 2,
  // pBL is 7 and below is 12; that row exists here because the bottom is not a border as well.
  const bool aDone =
      topBorder
          ? SLWWarpMeshCell::BuildOuterEdge(rule, cell, 1, pTL, pTL + 1, below, below + 1) == 1
          : BuildCubicEdge(&cell->curveA, work, above, rule, window.Row(above)) == 1;
  if (!aDone) return false;
  return bottomBorder
             ? SLWWarpMeshCell::BuildOuterEdge(rule, cell, 0, pBL, pBL + 1, above, above + 1) == 1
             : BuildCubicEdge(&cell->curveD, work, below, rule, window.Row(below)) == 1;
}

}  // namespace

int SLWWarpMeshCell::Init(int32_t stride, SLWWarpMeshCell* cell, const SLWGridEntry* pTL,
                          int32_t row, int32_t col, int32_t tInterp, int32_t extrapolate,
                          int32_t bTexMetric, float width, float height, SLWLocalHomography* solver,
                          const SLWGridEntryArray* grid) {
  if (cell == nullptr || pTL == nullptr || stride < 2 || tInterp < 0 || tInterp > 2) return 0;
  // The right-hand corners must stand in the same row as the left ones, so a stride of 5 allows
  // columns 0 to 3.
  if (col < 0 || col + 1 >= stride) return 0;
  const GridWindow window{stride, col, grid};
  const SLWGridEntry* corners[4] = {pTL, pTL + 1, pTL + stride, pTL + stride + 1};
  for (const SLWGridEntry* p : corners) {
    // Contains is evaluated first so that no entry outside the grid is read. Each refusal up to
    // here leaves the cell's earlier contents untouched.
    if (!window.Contains(p) || (p->fPos & kGridPointSkipped) != 0 || !UsablePoint(*p)) return 0;
  }
  // ClearForInit and a fresh scratch block; a scratch block the cell still has is zeroed and
  // kept instead of freed and allocated again (a mesh build initialises every cell in turn).
  cell->uTable.count = 0;
  cell->vTable.count = 0;
  Reset(cell);
  // A buffer that doesn't pass as a solve buffer is released first, then replaced; the comma
  // expression in the else branch does both.
  if (IsSolveBuffer(&cell->scratch)) {
    std::memset(cell->scratch.data, 0, cell->scratch.size);
  } else if (SLWImageBuffer::Free(&cell->scratch), MakeSolveBuffer(&cell->scratch) != 1) {
    return -1;
  }
  cell->cellRow = row;
  cell->cellCol = col;
  cell->tInterp = tInterp;
  SLWWarpCorner* targets[4] = {&cell->cornerTL, &cell->cornerTR, &cell->cornerBL, &cell->cornerBR};
  for (int i = 0; i < 4; ++i) SLWWarpCorner::FromPoint(targets[i], corners[i]);
  // An invalid corner is a failure, not a refusal: the previous contents are already gone, so the
  // cell is freed and -1 returned.
  for (const SLWGridEntry* p : corners) {
    if ((p->fPos & kGridPointInvalid) != 0) {
      Free(cell);
      return -1;
    }
  }
  bool built = true;
  if (tInterp == kInterpCubic) {
    built = BuildCubicCurves(cell, pTL, window, extrapolate);
  } else {
    SLWEdgeCurve::SetLine(&cell->curveA, PositionOf(*corners[0]), PositionOf(*corners[1]));
    SLWEdgeCurve::SetLine(&cell->curveB, PositionOf(*corners[2]), PositionOf(*corners[3]));
    // A perspective cell without a solver also ends as a failure, through the common clean-up
    // below.
    built = tInterp == kInterpLinear || solver != nullptr;
  }
  if (built) {
    const int estimated =
        bTexMetric != 0
            ? EstimateSubdivisionTex(cell, nullptr, nullptr, kCellSubdivisionSize, width, height)
            : EstimateSubdivisionPos(cell, nullptr, nullptr, kCellSubdivisionSize, width, height);
    built = estimated == 1;
  }
  if (built && tInterp == kInterpPerspective) {
    built = SetHomography(pTL, pTL + stride, &cell->homography, solver) == 1;
  }
  if (!built) {
    Free(cell);
    return -1;
  }
  // The state is raised last, so functions that test it refuse a cell whose construction did not
  // finish.
  cell->state = kCellBuilt;
  return 1;
}

int EstimateSubdivisionPos(SLWWarpMeshCell* cell, int32_t* outCols, int32_t* outRows,
                           float cellSize, float sx, float sy) {
  // Written as a negated comparison so that a NaN cell size is refused too.
  if (cell == nullptr || !(cellSize > 0.0f)) return 0;
  float counts[4];  // top, bottom, left, right
  if (cell->tInterp == kInterpCubic) {
    const SLWEdgeCurve* edges[2] = {&cell->curveB, &cell->curveC};
    SLWCurvePoint sides[2][4];
    if (!SidePoints(cell, true, sides[0]) || !SidePoints(cell, false, sides[1])) return 0;
    for (int i = 0; i < 4; ++i) {
      SLWCurvePoint p[4];
      // Both branches give the same layout: p[1] and p[2] are the ends of the edge, p[0] and p[3]
      // the outer control points.
      if (i < 2) {
        const SLWEdgeCurve& e = *edges[i];
        p[0] = e.p0, p[1] = e.p1, p[2] = e.p2, p[3] = e.p3;
      } else {
        std::copy(sides[i - 2], sides[i - 2] + 4, p);
      }
      // Scaling comes before measuring, because sx and sy may differ and would then stretch the
      // edge unevenly.
      for (SLWCurvePoint& q : p) q = Scaled(q, sx, sy);
      counts[i] =
          CubicCount(Distance(p[1], p[2]), CurveStraightness(p[3], p[2], p[0], p[1]), cellSize);
    }
  } else {
    const SLWEdgeCurve& a = cell->curveA;
    const SLWEdgeCurve& b = cell->curveB;
    const SLWCurvePoint ends[4][2] = {{a.p0, a.p1}, {b.p0, b.p1}, {a.p0, b.p0}, {a.p1, b.p1}};
    for (int i = 0; i < 4; ++i) {
      // An edge 0.25 wide on a 1920-wide output is 480 pixels, which gives 15 steps of 32. A
      // zero-length edge gives 0, which StoreCount raises to 1.
      counts[i] =
          std::ceil(Distance(Scaled(ends[i][0], sx, sy), Scaled(ends[i][1], sx, sy)) / cellSize);
    }
  }
  int32_t* targets[4] = {&cell->qTop, &cell->qBottom, &cell->qLeft, &cell->qRight};
  for (int i = 0; i < 4; ++i) {
    if (!StoreCount(counts[i], targets[i])) return 0;
  }
  return Finish(cell, outCols, outRows) ? 1 : 0;
}

int EstimateSubdivisionTex(SLWWarpMeshCell* cell, int32_t* outCols, int32_t* outRows,
                           float cellSize, float sx, float sy) {
  if (cell == nullptr || !(cellSize > 0.0f)) return 0;
  // Just the top-left and bottom-right corners are compared, so both horizontal edges start from
  // the same base, as do both vertical ones. A texture span of 0.5 at a width of 1920 and a size
  // of 32 gives 30.
  const float bu = std::fabs(cell->cornerBR.texture.X - cell->cornerTL.texture.X) * sx / cellSize;
  const float bv = std::fabs(cell->cornerBR.texture.Y - cell->cornerTL.texture.Y) * sy / cellSize;
  float counts[4] = {std::ceil(bu), std::ceil(bu), std::ceil(bv), std::ceil(bv)};
  if (cell->tInterp == kInterpCubic) {
    SLWCurvePoint sides[2][4];
    if (!SidePoints(cell, true, sides[0]) || !SidePoints(cell, false, sides[1])) return 0;
    const SLWEdgeCurve* edges[2] = {&cell->curveB, &cell->curveC};
    for (int i = 0; i < 2; ++i) {
      const SLWEdgeCurve& e = *edges[i];
      // The texture span sets the base, while the bend is measured on the unscaled positions.
      counts[i] = CubicExtent(bu, CurveStraightness(e.p3, e.p2, e.p0, e.p1));
      const SLWCurvePoint* p = sides[i];
      counts[2 + i] = CubicExtent(bv, CurveStraightness(p[3], p[2], p[0], p[1]));
    }
  }
  int32_t* targets[4] = {&cell->qTop, &cell->qBottom, &cell->qLeft, &cell->qRight};
  for (int i = 0; i < 4; ++i) {
    if (!StoreCount(counts[i], targets[i])) return 0;
  }
  return Finish(cell, outCols, outRows) ? 1 : 0;
}

int FillParamTex(const SLWRenderTexture* rt, SLWWarpMeshCell* cell, float texStart, int32_t bU,
                 float texEnd, int32_t bHalfTexel) {
  if (cell == nullptr) return 0;
  SLWCurveParamTable& table = bU != 0 ? cell->uTable : cell->vTable;
  if (table.count <= 0) return 0;
  float d = texStart, e = texEnd;
  if (rt != nullptr) {
    const float extent = bU != 0 ? rt->contentWidth : rt->contentHeight;
    if (rt->bPixelCoords != 0) {
      // In pixel coordinates 0 to 1 over a content width of 640 becomes 0 to 640, or 0.5 to 640.5
      // with the half-texel shift.
      d *= extent, e *= extent;
      if (bHalfTexel != 0) d += 0.5f, e += 0.5f;
    } else {
      const float scale = bU != 0 ? rt->scaleU : rt->scaleV;
      d *= scale, e *= scale;
      // Half a texel in normalised units is 1 / (2 * extent), for example 1/1024 at 512; the test
      // avoids a division by zero.
      if (bHalfTexel != 0 && extent > 0.0f) {
        const float half = 1.0f / (2.0f * extent);
        d += half, e += half;
      }
    }
  }
  const int32_t n = table.count - 1;
  for (int32_t i = 0; i <= n; ++i) {
    table[i].tex = n == 0 ? d : d + static_cast<float>(i) * (e - d) / static_cast<float>(n);
  }
  // The interpolated last value can miss e by a rounding error. Writing the ends exactly gives
  // cells that meet at a coordinate the same value. A table with one entry ends up holding e.
  table[0].tex = d;
  table[n].tex = e;
  return 1;
}

int SLWWarpMeshCell::SetSubdivision(SLWWarpMeshCell* cell, int32_t cols, int32_t rows,
                                    int32_t bTexDriven, const SLWRenderTexture* rt,
                                    int32_t bHalfTexel) {
  if (cell == nullptr || cols <= 0 || rows <= 0 || cols > kMaxCellSubdivision ||
      rows > kMaxCellSubdivision || cell->state < kCellBuilt || cell->state > kCellSubdivided) {
    return 0;
  }
  // Steps need one parameter more than their number: 4 columns take 5 entries. Init sets both
  // counts to 0, so a newly built cell gets new tables.
  if (cell->uTable.count != cols + 1 || cell->vTable.count != rows + 1) {
    cell->uTable.count = 0;
    cell->vTable.count = 0;
    const auto build = cell->tInterp == kInterpCubic ? BuildCubicParams : BuildLinearParams;
    bool ok = build(&cell->uTable, cols) == 1 && build(&cell->vTable, rows) == 1;
    // Perspective cells take their texture coordinates from the homography at each vertex, so they
    // need neither table values nor texture edges.
    if (ok && cell->tInterp != kInterpPerspective) {
      const SLWWarpCorner &tl = cell->cornerTL, &tr = cell->cornerTR;
      const SLWWarpCorner &bl = cell->cornerBL, &br = cell->cornerBR;
      if (bTexDriven == 0) {
        ok = FillParamTex(rt, cell, tl.texture.X, 1, br.texture.X, bHalfTexel) == 1 &&
             FillParamTex(rt, cell, tl.texture.Y, 0, br.texture.Y, bHalfTexel) == 1;
      } else {
        // A cell that isn't perspective has no map to store, so the homography field holds its top
        // texture edge as a line; EvaluateColumn reads it back that way.
        SLWEdgeCurve::SetLine(&cell->homography, {tl.texture.X, tl.texture.Y},
                              {tr.texture.X, tr.texture.Y});
        SLWEdgeCurve::SetLine(&cell->texBottom, {bl.texture.X, bl.texture.Y},
                              {br.texture.X, br.texture.Y});
      }
    }
    if (!ok) {
      cell->state = kCellBuilt;
      return -1;
    }
  }
  // The limit of 4096 on each side keeps this product at 16,777,216 or less, well within 32 bits.
  cell->qQuads = cols * rows;
  cell->state = kCellSubdivided;
  return 1;
}

namespace {

// `work` for column parameter g: the curve down the cell.
bool ColumnCurve(SLWWarpMeshCell* cell, const SLWCurveParam& g) {
  if (cell->tInterp == kInterpCubic) {
    SLWCurvePoint p[4];
    const SLWEdgeCurve* curves[4] = {&cell->curveA, &cell->curveB, &cell->curveC, &cell->curveD};
    for (int i = 0; i < 4; ++i) {
      if (SLWEdgeCurve::Eval(curves[i], &g, &p[i]) != 1) return false;
    }
    // The curve runs from p[1] on the top edge to p[2] on the bottom edge. It replaces whatever
    // BuildLeftSide or BuildRightSide had put into work.
    SLWEdgeCurve::SetCatmullRom(&cell->work, p[0], p[1], p[2], p[3]);
    return true;
  }
  SLWCurvePoint top, bottom;
  if (SLWEdgeCurve::Eval(&cell->curveA, &g, &top) != 1 ||
      SLWEdgeCurve::Eval(&cell->curveB, &g, &bottom) != 1) {
    return false;
  }
  SLWEdgeCurve::SetLine(&cell->work, top, bottom);
  return true;
}

void StoreVertex(SLWWarpVertex* v, SLWCurvePoint position, SLWCurvePoint texture) {
  // word0 and word1 are not written and keep what the array held.
  v->x = position.x, v->y = position.y, v->z = 0.0f;
  v->u = texture.x, v->v = texture.y, v->w = 1.0f;
}

}  // namespace

int SLWWarpMeshCell::EvaluateColumn(int32_t col, SLWWarpMeshCell* cell, SLWWarpVertexArray* out,
                                    int32_t bTexDriven) {
  if (cell == nullptr || out == nullptr || cell->state != kCellSubdivided || col < 0 ||
      col >= cell->uTable.count || out->count != cell->vTable.count || out->data == nullptr) {
    return 0;
  }
  const SLWCurveParam& g = cell->uTable[col];
  if (!ColumnCurve(cell, g)) return -1;
  const bool perspective = cell->tInterp == kInterpPerspective;
  const SLWCurveParam* params = cell->vTable.data;
  const int32_t n = cell->vTable.count;
  SLWWarpVertex* vertices = out->data;
  if (bTexDriven == 0) {
    for (int32_t i = 0; i < n; ++i) {
      // The column supplies u and the row supplies v; for perspective cells Apply then overwrites
      // both.
      SLWCurvePoint position, texture{g.tex, params[i].tex};
      if (SLWEdgeCurve::Eval(&cell->work, &params[i], &position) != 1) return -1;
      if (perspective && SLWCellHomography::Apply(&cell->homography, position, &texture) != 1) {
        return -1;
      }
      StoreVertex(&vertices[i], position, texture);
    }
    return 1;
  }
  if (!perspective) {
    SLWCurvePoint top, bottom;
    if (SLWEdgeCurve::Eval(&cell->homography, &g, &top) != 1 ||
        SLWEdgeCurve::Eval(&cell->texBottom, &g, &bottom) != 1) {
      return -1;
    }
    // The column's texture line joins the points at the same parameter on the top and bottom
    // texture edges, so all four corner textures count, not just two.
    SLWEdgeCurve::SetLine(&cell->workTex, top, bottom);
  }
  for (int32_t i = 0; i < n; ++i) {
    SLWCurvePoint q, r;
    if (SLWEdgeCurve::Eval(&cell->work, &params[i], &q) != 1) return -1;
    const int mapped = perspective ? SLWCellHomography::Apply(&cell->homography, q, &r)
                                   : SLWEdgeCurve::Eval(&cell->workTex, &params[i], &r);
    if (mapped != 1) return -1;
    // The roles are swapped: the texture point becomes the vertex position and the grid position
    // becomes the texture coordinate, with y flipped. Texture (0, 0) lands at (-0.5, 0.5), and
    // position (0, 0) reads from (0.5, 0.5).
    StoreVertex(&vertices[i], {r.x - 0.5f, 0.5f - r.y}, {q.x + 0.5f, 0.5f - q.y});
  }
  return 1;
}

int SLWWarpMeshCell::SetHomography(const SLWGridEntry* topLeft, const SLWGridEntry* bottomLeft,
                                   SLWCellHomography* homography, SLWLocalHomography* solver) {
  if (topLeft == nullptr || bottomLeft == nullptr || homography == nullptr || solver == nullptr) {
    return 0;
  }
  // The solver can be shared by many cells, so it is prepared only when it isn't already set for
  // four points.
  if (solver->pointCount != 4 && SLWLocalHomography::Prepare(solver, 4) != 1) return 0;
  if (solver->points.count != 4) return 0;
  const SLWGridEntry* corners[4] = {topLeft, topLeft + 1, bottomLeft, bottomLeft + 1};
  for (int i = 0; i < 4; ++i) {
    SLWGridEntry& e = solver->points[i];
    // The whole entry is copied to bring its texture along, then the copy's position is changed to
    // a top-left origin: (-0.5, 0.5) becomes (0, 0). The grid itself stays unchanged.
    e = *corners[i];
    e.Position.X = corners[i]->Position.X + 0.5f;
    e.Position.Y = 0.5f - corners[i]->Position.Y;
  }
  if (SLWLocalHomography::Solve(solver, &solver->points) != 1) return 0;
  // The matrix is read as one run of nine floats from its first row, so its rows must follow each
  // other without gaps.
  const float* m = solver->homography.ptr<float>(0);
  *homography = SLWCellHomography{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) homography->m(r, c) = m[r * 3 + c];
  }
  return 1;
}

}  // namespace lw
