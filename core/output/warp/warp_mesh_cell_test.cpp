#include "core/output/warp/warp_mesh_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/output/render/render_texture.h"
#include "core/output/warp/warp_mesh.h"

namespace lw {
namespace {

// A regular grid of rows x cols points over the whole output: position (u - 0.5, 0.5 - v),
// texture (u, v, 1), edge flags at the border.
struct Grid {
  SLWWarpGrid grid;
  int32_t rows, cols;
  Grid(int32_t r, int32_t c) : rows(r), cols(c) {
    EXPECT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, kGridTopoRegular, 0, r, c), 1);
  }
  SLWGridEntry* At(int32_t r, int32_t c) { return &grid.points[r * cols + c]; }
  int Init(SLWWarpMeshCell* cell, int32_t r, int32_t c, int32_t interp, int32_t rule = 0,
           SLWLocalHomography* solver = nullptr, float w = 1920, float h = 1080,
           int32_t texMetric = 0) {
    return SLWWarpMeshCell::Init(cols, cell, At(r, c), r, c, interp, rule, texMetric, w, h, solver,
                                 &grid.points);
  }
};

struct Column {
  SLWWarpVertexArray v;
  explicit Column(int32_t n) {
    v.Init();
    v.Extend(n);
  }
};

// Subdivides the cell and evaluates every column; calls check(vertex, u index, v index).
template <typename Check>
void EvaluateAll(SLWWarpMeshCell* cell, int32_t cols, int32_t rows, int32_t texDriven,
                 Check check) {
  ASSERT_EQ(SLWWarpMeshCell::SetSubdivision(cell, cols, rows, texDriven, nullptr, 0), 1);
  Column column(rows + 1);
  for (int32_t c = 0; c <= cols; ++c) {
    ASSERT_EQ(SLWWarpMeshCell::EvaluateColumn(c, cell, &column.v, texDriven), 1);
    for (int32_t r = 0; r <= rows; ++r) check(column.v[r], c, r);
  }
}

TEST(SLWWarpMeshCell, RefusesAndFailsOnExcludedOrUnusablePoints) {
  Grid g(3, 3);
  SLWWarpMeshCell cell;
  EXPECT_EQ(SLWWarpMeshCell::Init(3, &cell, nullptr, 0, 0, 0, 0, 0, 100, 100, nullptr), 0);
  EXPECT_EQ(SLWWarpMeshCell::Init(1, &cell, g.At(0, 0), 0, 0, 0, 0, 0, 100, 100, nullptr), 0);
  EXPECT_EQ(g.Init(&cell, 0, 0, 3), 0);
  EXPECT_EQ(g.Init(&cell, 2, 0, 0), 0);   // the cell would reach past the grid
  EXPECT_EQ(g.Init(&cell, 0, 2, 0), 0);   // past the row
  g.At(1, 1)->fPos |= kGridPointSkipped;  // bottom-right of cell (0, 0)
  EXPECT_EQ(g.Init(&cell, 0, 0, 0), 0);
  g.At(1, 1)->fPos &= ~kGridPointSkipped;
  g.At(0, 1)->fPos |= kGridPointInvalid;
  EXPECT_EQ(g.Init(&cell, 0, 0, 0), -1);
  EXPECT_EQ(cell.state, kCellEmpty);
  EXPECT_EQ(cell.scratch.data, nullptr);
  g.At(0, 1)->fPos &= ~kGridPointInvalid;
  // Points from a file that are not numbers or far outside the output build no cell.
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -17.0f,
                       std::numeric_limits<float>::infinity()};
  for (float v : bad) {
    const SLWVCVector kept = g.At(1, 0)->Position;
    g.At(1, 0)->Position.Y = v;
    EXPECT_EQ(g.Init(&cell, 0, 0, 1), 0) << v;
    g.At(1, 0)->Position = kept;
    g.At(1, 0)->TangenteX.distance = v;
    EXPECT_EQ(g.Init(&cell, 0, 0, 1), std::isfinite(v) ? 1 : 0) << v;
    g.At(1, 0)->TangenteX.distance = 1.0f;
  }
  // A perspective cell needs a solver.
  EXPECT_EQ(g.Init(&cell, 0, 0, kInterpPerspective), -1);
  EXPECT_EQ(g.Init(&cell, 0, 0, kInterpLinear), 1);
  EXPECT_EQ(cell.state, kCellBuilt);
}

TEST(SLWWarpMeshCell, LinearSubdivisionEstimate) {
  Grid g(2, 2);
  // Top edge 100 pixels, bottom edge 50 pixels on a 100 x 100 output.
  g.At(1, 0)->Position.X = -0.25f;
  g.At(1, 1)->Position.X = 0.25f;
  SLWWarpMeshCell cell;
  ASSERT_EQ(g.Init(&cell, 0, 0, kInterpLinear, 0, nullptr, 100, 100), 1);
  EXPECT_EQ(cell.qTop, 4);
  EXPECT_EQ(cell.qBottom, 2);
  EXPECT_EQ(cell.qLeft, 4);  // 103 pixels
  EXPECT_EQ(cell.qCols, 4);
  EXPECT_EQ(cell.qRows, 4);
  // Texture metric: the texture extent 1 x 1 over 100 x 64 pixels.
  ASSERT_EQ(g.Init(&cell, 0, 0, kInterpLinear, 0, nullptr, 100, 64, 1), 1);
  EXPECT_EQ(cell.qCols, 4);
  EXPECT_EQ(cell.qRows, 2);
  // A collapsed edge still takes one step.
  g.At(0, 1)->Position = g.At(0, 0)->Position;
  ASSERT_EQ(g.Init(&cell, 0, 0, kInterpLinear, 0, nullptr, 100, 100), 1);
  EXPECT_EQ(cell.qTop, 1);
}

TEST(SLWWarpMeshCell, LinearColumnsInterpolateBilinearly) {
  Grid g(2, 2);
  g.At(1, 1)->Position = {0.7f, -0.3f, 0.0f};  // a skewed quad
  SLWWarpMeshCell cell;
  ASSERT_EQ(g.Init(&cell, 0, 0, kInterpLinear), 1);
  const SLWVCVector tl = g.At(0, 0)->Position, tr = g.At(0, 1)->Position;
  const SLWVCVector bl = g.At(1, 0)->Position, br = g.At(1, 1)->Position;
  EvaluateAll(&cell, 4, 3, 0, [&](const SLWWarpVertex& v, int32_t c, int32_t r) {
    const float s = c / 4.0f, t = r / 3.0f;
    const float x = (1 - t) * (tl.X + s * (tr.X - tl.X)) + t * (bl.X + s * (br.X - bl.X));
    const float y = (1 - t) * (tl.Y + s * (tr.Y - tl.Y)) + t * (bl.Y + s * (br.Y - bl.Y));
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_NEAR(v.u, s, 1e-6f);
    EXPECT_NEAR(v.v, t, 1e-6f);
    EXPECT_EQ(v.w, 1.0f);
  });
  EXPECT_EQ(cell.qQuads, 12);
  // Texture-driven: the positions come from the texture lines, the textures from the positions.
  EvaluateAll(&cell, 2, 2, 1, [&](const SLWWarpVertex& v, int32_t c, int32_t r) {
    const float s = c / 2.0f, t = r / 2.0f;
    EXPECT_NEAR(v.x, s - 0.5f, 1e-6f);
    EXPECT_NEAR(v.y, 0.5f - t, 1e-6f);
    const float x = (1 - t) * (tl.X + s * (tr.X - tl.X)) + t * (bl.X + s * (br.X - bl.X));
    EXPECT_NEAR(v.u, x + 0.5f, 1e-6f);
  });
}

TEST(SLWWarpMeshCell, CubicCellsOfAnEvenGridStayLinear) {
  // Catmull-Rom through evenly spaced points is the straight line: whichever rule extends the
  // border, every vertex of every cell lies where the bilinear grid has it.
  for (int32_t rule = 0; rule <= 2; ++rule) {
    Grid g(4, 5);
    for (int32_t r = 0; r + 1 < g.rows; ++r) {
      for (int32_t c = 0; c + 1 < g.cols; ++c) {
        SLWWarpMeshCell cell;
        ASSERT_EQ(g.Init(&cell, r, c, kInterpCubic, rule), 1) << r << "," << c;
        // Straight, evenly spaced edges need no extra subdivisions.
        EXPECT_EQ(cell.qTop, static_cast<int32_t>(std::ceil(1920.0f / 4 / 32)));
        EXPECT_EQ(cell.qLeft, static_cast<int32_t>(std::ceil(1080.0f / 3 / 32 - 1e-4f)));
        const float u0 = c / 4.0f, v0 = r / 3.0f;
        EvaluateAll(&cell, 3, 2, 0, [&](const SLWWarpVertex& v, int32_t i, int32_t j) {
          const float u = u0 + i / 12.0f, vv = v0 + j / 6.0f;
          EXPECT_NEAR(v.x, u - 0.5f, 2e-6f) << rule;
          EXPECT_NEAR(v.y, 0.5f - vv, 2e-6f) << rule;
          EXPECT_NEAR(v.u, u, 2e-6f);
          EXPECT_NEAR(v.v, vv, 2e-6f);
        });
      }
    }
  }
}

TEST(SLWWarpMeshCell, CubicCellsFollowABentGrid) {
  Grid g(3, 4);
  g.At(1, 1)->Position.Y += 0.05f;  // bend the middle row
  SLWWarpMeshCell cell;
  ASSERT_EQ(g.Init(&cell, 0, 1, kInterpCubic, 0), 1);
  EXPECT_EQ(cell.curveB.tKind, kCurveCubic);
  EXPECT_EQ(cell.curveA.tKind, kCurveLine);  // the row above is extrapolated, straight
  EXPECT_EQ(cell.curveD.tKind, kCurveCubic);
  // The bottom edge passes through the bent point; the bend adds subdivisions to the side.
  EXPECT_GT(cell.qLeft, static_cast<int32_t>(std::ceil(540.0f / 32)));
  ASSERT_EQ(SLWWarpMeshCell::SetSubdivision(&cell, 2, 2, 0, nullptr, 0), 1);
  Column column(3);
  ASSERT_EQ(SLWWarpMeshCell::EvaluateColumn(0, &cell, &column.v, 0), 1);
  EXPECT_NEAR(column.v[2].y, g.At(1, 1)->Position.Y, 1e-6f);
  EXPECT_NEAR(column.v[0].y, g.At(0, 1)->Position.Y, 1e-6f);
  EXPECT_EQ(g.Init(&cell, 0, 1, kInterpCubic, 7), -1);  // an unknown rule
}

// A projective map of the texture-style unit square, in double precision.
void MapPoint(const double h[9], double x, double y, double* X, double* Y) {
  const double w = h[6] * x + h[7] * y + h[8];
  *X = (h[0] * x + h[1] * y + h[2]) / w;
  *Y = (h[3] * x + h[4] * y + h[5]) / w;
}

TEST(SLWWarpMeshCell, PerspectiveCellsTakeTexturesFromTheirMap) {
  const double h[9] = {0.9, 0.1, 0.02, -0.05, 1.1, 0.01, 0.2, -0.15, 1.0};
  Grid g(3, 3);
  for (SLWGridEntry& e : g.grid.points) {
    double X, Y;
    MapPoint(h, e.Position.X + 0.5, 0.5 - e.Position.Y, &X, &Y);
    e.Texture = {static_cast<float>(X), static_cast<float>(Y), 1.0f};
  }
  SLWLocalHomography solver;
  SLWWarpMeshCell cell;
  ASSERT_EQ(g.Init(&cell, 1, 0, kInterpPerspective, 0, &solver), 1);
  EvaluateAll(&cell, 4, 4, 0, [&](const SLWWarpVertex& v, int32_t, int32_t) {
    double X, Y;
    MapPoint(h, v.x + 0.5, 0.5 - v.y, &X, &Y);
    EXPECT_NEAR(v.u, X, 2e-6);
    EXPECT_NEAR(v.v, Y, 2e-6);
  });
  // Texture-driven: the position is the map of the parameter point.
  EvaluateAll(&cell, 4, 4, 1, [&](const SLWWarpVertex& v, int32_t, int32_t) {
    double X, Y;
    MapPoint(h, v.u, v.v, &X, &Y);
    EXPECT_NEAR(v.x, X - 0.5, 2e-6);
    EXPECT_NEAR(v.y, 0.5 - Y, 2e-6);
  });
  // A map that sends a vertex to W = 0 fails the column.
  cell.homography.m(2, 0) = cell.homography.m(2, 1) = cell.homography.m(2, 2) = 0.0f;
  Column column(cell.vTable.count);
  EXPECT_EQ(SLWWarpMeshCell::EvaluateColumn(0, &cell, &column.v, 0), -1);
  // Corners on a line determine no map.
  g.At(2, 1)->Position = {0.0f, -0.5f + 1e-9f, 0.0f};
  g.At(1, 1)->Position = {-0.25f, 0.0f, 0.0f};
  g.At(2, 0)->Position = {-0.5f, 0.5f, 0.0f};
  EXPECT_EQ(g.Init(&cell, 1, 0, kInterpPerspective, 0, &solver), -1);
}

TEST(SLWWarpMeshCell, SubdivisionRefusalsAndReuse) {
  Grid g(2, 2);
  SLWWarpMeshCell cell;
  EXPECT_EQ(SLWWarpMeshCell::SetSubdivision(&cell, 2, 2, 0, nullptr, 0), 0);  // not built
  ASSERT_EQ(g.Init(&cell, 0, 0, kInterpLinear), 1);
  EXPECT_EQ(SLWWarpMeshCell::SetSubdivision(&cell, 0, 2, 0, nullptr, 0), 0);
  EXPECT_EQ(SLWWarpMeshCell::SetSubdivision(&cell, 2, kMaxCellSubdivision + 1, 0, nullptr, 0), 0);
  Column column(3);
  EXPECT_EQ(SLWWarpMeshCell::EvaluateColumn(0, &cell, &column.v, 0), 0);  // not subdivided
  ASSERT_EQ(SLWWarpMeshCell::SetSubdivision(&cell, 2, 2, 0, nullptr, 0), 1);
  EXPECT_EQ(SLWWarpMeshCell::EvaluateColumn(3, &cell, &column.v, 0), 0);
  Column wrong(4);
  EXPECT_EQ(SLWWarpMeshCell::EvaluateColumn(0, &cell, &wrong.v, 0), 0);
  // Same counts: the tables stay as they are.
  const SLWCurveParam* before = cell.uTable.data;
  cell.uTable[1].tex = 42.0f;
  ASSERT_EQ(SLWWarpMeshCell::SetSubdivision(&cell, 2, 2, 0, nullptr, 0), 1);
  EXPECT_EQ(cell.uTable.data, before);
  EXPECT_EQ(cell.uTable[1].tex, 42.0f);
  // Texture coordinates of a render texture: pixels with the half texel, or scaled.
  SLWRenderTexture rt;
  rt.contentWidth = 200.0f, rt.contentHeight = 100.0f, rt.scaleU = 0.5f, rt.scaleV = 0.25f;
  rt.bPixelCoords = 1;
  ASSERT_EQ(FillParamTex(&rt, &cell, 0.0f, 1, 1.0f, 1), 1);
  EXPECT_FLOAT_EQ(cell.uTable[0].tex, 0.5f);
  EXPECT_FLOAT_EQ(cell.uTable[1].tex, 100.5f);
  EXPECT_FLOAT_EQ(cell.uTable[2].tex, 200.5f);
  rt.bPixelCoords = 0;
  ASSERT_EQ(FillParamTex(&rt, &cell, 0.0f, 0, 1.0f, 1), 1);
  EXPECT_FLOAT_EQ(cell.vTable[0].tex, 0.005f);
  EXPECT_FLOAT_EQ(cell.vTable[2].tex, 0.255f);
}

TEST(SLWWarpMeshCell, PointQueries) {
  Grid g(2, 3);
  SLWWarpMeshCell cell;
  SLWVCPoint p;
  EXPECT_EQ(EdgePointTop(&cell, 0.5f, &p), 0);
  for (int32_t interp : {kInterpLinear, kInterpCubic}) {
    ASSERT_EQ(g.Init(&cell, 0, 0, interp), 1);
    ASSERT_EQ(EdgePointTop(&cell, 0.99999995f, &p), 1);  // the top-right corner exactly
    EXPECT_EQ(p.Position.X, g.At(0, 1)->Position.X);
    EXPECT_EQ(p.Position.Y, g.At(0, 1)->Position.Y);
    EXPECT_EQ(p.fPos, g.At(0, 1)->fPos);
    EXPECT_EQ(p.Texture.X, 0.5f);
    ASSERT_EQ(EdgePointTop(&cell, 0.5f, &p), 1);
    EXPECT_NEAR(p.Position.X, -0.25f, 1e-6f);
    EXPECT_NEAR(p.Texture.X, 0.25f, 1e-6f);
    EXPECT_EQ(p.fPos, kGridEdgeTop);
    ASSERT_EQ(EdgePointBottom(&cell, 0.5f, &p), 1);
    EXPECT_NEAR(p.Position.Y, -0.5f, 1e-6f);
    EXPECT_EQ(p.fPos, kGridEdgeBottom);
    ASSERT_EQ(CornerPointBR(&cell, &p), 1);
    EXPECT_EQ(p.fPos, kGridEdgeBottom);
    EXPECT_EQ(p.Position.X, 0.0f);
    ASSERT_EQ(SLWWarpMeshCell::BuildLeftSide(&cell), 1);
    ASSERT_EQ(EdgePointSide(&cell, &p, 0.5f, 1), 1);
    EXPECT_NEAR(p.Position.X, -0.5f, 1e-6f);
    EXPECT_NEAR(p.Position.Y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.Texture.Y, 0.5f, 1e-6f);
    EXPECT_EQ(p.fPos, kGridEdgeLeft);
    ASSERT_EQ(SLWWarpMeshCell::BuildRightSide(&cell), 1);
    ASSERT_EQ(EdgePointSide(&cell, &p, 0.25f, 0), 1);
    EXPECT_NEAR(p.Position.X, 0.0f, 1e-6f);
    EXPECT_EQ(p.fPos, 0);  // the right side of this cell is inside the grid
    SLWCurvePoint start{}, end{};
    const int32_t top = interp == kInterpCubic ? 1 : 0;
    ASSERT_EQ(CurveStartPoint(top, &start, &cell), 1);
    ASSERT_EQ(CurveEndPoint(top, &end, &cell), 1);
    EXPECT_EQ(start.x, -0.5f);
    EXPECT_EQ(end.x, 0.0f);
  }
  EXPECT_EQ(CurveStartPoint(4, nullptr, &cell), 0);
}

TEST(SLWWarpMeshCell, OuterRowsOfBorderCells) {
  // One cell row, both in the first and the last grid row: mirrored outer rows along the
  // points' Y tangents.
  Grid single(2, 2);
  SLWWarpMeshCell cell;
  ASSERT_EQ(single.Init(&cell, 0, 0, kInterpCubic), 1);
  ASSERT_EQ(cell.curveA.tKind, kCurveLine);
  EXPECT_NEAR(cell.curveA.p0.y, 1.5f, 1e-6f);
  EXPECT_NEAR(cell.curveD.p1.y, -1.5f, 1e-6f);
  // Alone in its row, the straight outer edges stay.
  ASSERT_EQ(SLWWarpMeshCell::CurveOuterRow(&cell, 1, 0), 1);
  EXPECT_EQ(cell.curveA.tKind, kCurveLine);

  // Three cells in the first row of a taller grid: the straight outer edges become one curve.
  Grid g(3, 4);
  SLWWarpMesh mesh;
  for (int32_t c = 0; c < 3; ++c) {
    SLWWarpMeshCell* added = mesh.cells.Append();
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(g.Init(added, 0, c, kInterpCubic, 2), 1);
    EXPECT_EQ(added->curveA.tKind, kCurveLine);
    EXPECT_NEAR(added->curveA.p0.y, 1.0f, 1e-6f);  // one row step above the top row
  }
  for (SLWWarpMeshCell* c = mesh.cells.head; c != nullptr; c = c->next) {
    ASSERT_EQ(SLWWarpMeshCell::CurveOuterRow(c, 1, 2), 1);
    EXPECT_EQ(c->curveA.tKind, kCurveCubic);
  }
  const SLWWarpMeshCell* first = mesh.cells.head;
  // Extended by rule 2 by one column step (a third).
  EXPECT_NEAR(first->curveA.p0.x, first->curveA.p1.x - 1.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(first->curveA.p3.x, first->next->curveA.p2.x, 1e-6f);     // the neighbour's end
  EXPECT_EQ(SLWWarpMeshCell::CurveOuterRow(mesh.cells.head, 1, 9), 1);  // already a curve
  SLWWarpMeshCell linear;
  ASSERT_EQ(g.Init(&linear, 0, 0, kInterpLinear), 1);
  EXPECT_EQ(SLWWarpMeshCell::CurveOuterRow(&linear, 1, 0), 0);
}

TEST(SLWWarpMesh, LifeCycle) {
  SLWWarpMesh mesh;
  EXPECT_EQ(mesh.state, 0);
  EXPECT_EQ(mesh.viewRatio, 1.0f);
  EXPECT_EQ(mesh.columnA.capacity, 5u);
  EXPECT_EQ(mesh.cameraModel.ICFocal0, 1.0f);
  Grid g(2, 3);
  for (int32_t c = 0; c < 2; ++c) ASSERT_EQ(g.Init(mesh.cells.Append(), 0, c, kInterpLinear), 1);
  EXPECT_EQ(mesh.cells.count, 2);
  EXPECT_EQ(mesh.cells.head->next, mesh.cells.tail);
  EXPECT_EQ(mesh.cells.tail->prev, mesh.cells.head);
  ASSERT_EQ(mesh.columnA.Extend(40), 1);
  ASSERT_EQ(mesh.rowHeads.PushBack(mesh.cells.head), 1);
  mesh.state = 2, mesh.buildCount = 3, mesh.viewRatio = 1.5f, mesh.extrapolate = 2;
  mesh.cameraModel.bUseIC = 1;

  SLWWarpMesh::Reset(&mesh);
  EXPECT_EQ(mesh.cells.count, 0);
  EXPECT_EQ(mesh.cells.head, nullptr);
  EXPECT_EQ(mesh.columnA.count, 0);
  EXPECT_GE(mesh.columnA.capacity, 40u);  // storage kept
  EXPECT_EQ(mesh.rowHeads.count, 0);
  EXPECT_EQ(mesh.state, 0);
  EXPECT_EQ(mesh.buildCount, 0);
  EXPECT_EQ(mesh.viewRatio, 1.0f);
  EXPECT_EQ(mesh.extrapolate, 0);
  EXPECT_EQ(mesh.cameraModel.bUseIC, 1);  // the camera model stays

  ASSERT_NE(mesh.cells.Append(), nullptr);
  SLWWarpMesh::Release(&mesh);
  EXPECT_EQ(mesh.cells.count, 0);
  EXPECT_EQ(mesh.columnA.data, nullptr);
  EXPECT_EQ(mesh.outline.capacity, 0u);
  EXPECT_EQ(mesh.cameraModel.bUseIC, 0);
}

}  // namespace
}  // namespace lw
