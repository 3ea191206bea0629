/*
 * Builds warp meshes from small grids with known corners and checks what comes out: cells,
 * subdivision counts, vertex buffers, the border outline, point lists and grids converted back. A
 * mesh goes through stages that most expectations lean on: state 0 without cells, 1 with cells, 2
 * once subdivided, and a vertex buffer has to be built before the outline can be listed. Tests
 * that fill a vertex buffer run on a GL fixture and read the data back, while the grid conversions
 * at the end need no context. The last test drives the conversion through a control data block,
 * which needs the line resampler to be set first.
 */
#include "core/output/warp/warp_mesh.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/output/render/gl_test_support.h"
#include "core/output/render/render_job.h"
#include "core/output/render/render_texture.h"
#include "core/output/warp/warp_grid_resample.h"
#include "core/runtime/records/gui_ctrl_data_test_support.h"

namespace lw {
namespace {

// A regular grid of rows x cols points over the whole output (InitRegular's positions and
// textures, edge flags at the border), optionally bent.
struct Grid {
  SLWWarpGrid grid;
  int32_t rows, cols;
  // A constructor can't hold ASSERT_* macros, which return from the function, so a failed
  // InitRegular is recorded and the test runs on.
  Grid(int32_t r, int32_t c, int32_t interp = kInterpLinear) : rows(r), cols(c) {
    EXPECT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, kGridTopoRegular, interp, r, c), 1);
  }
  SLWGridEntry* At(int32_t r, int32_t c) { return &grid.points[r * cols + c]; }
  // Moves each point by a smooth, repeatable amount so that edges are neither straight nor evenly
  // spaced; textures and flags stay.
  void Bend() {
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) {
        SLWVCVector& p = At(r, c)->Position;
        // Y is changed first and the cosine below reads the new Y, so swapping the two lines gives
        // another grid. For the top-left point (-0.5, 0.5), Y becomes about 0.460 and then X about
        // -0.482.
        p.Y += 0.04f * std::sin(3.0f * p.X) + 0.01f * r * c;
        p.X += 0.03f * std::cos(2.0f * p.Y);
      }
    }
  }
};

// Owns one vertex buffer and the description BuildVertexBuffer fills in; the destructor releases
// the buffer even when an ASSERT leaves the test early.
struct Buffer {
  SLWVertexBuffer vb;
  SLWVertexBufferDesc desc{};
  ~Buffer() { vb.Release(); }
  // Reads the whole buffer back as floats. It relies on desc.bufferSize, so it has to follow a
  // successful build, and it needs the context current.
  std::vector<float> Read() const {
    std::vector<float> out(desc.bufferSize / sizeof(float));
    glBindBuffer(GL_ARRAY_BUFFER, vb.glName);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, desc.bufferSize, out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
  }
};

// The pointers still belong to the mesh, in its list order, and must not be used after the mesh is
// rebuilt or destroyed.
std::vector<SLWWarpMeshCell*> CellsOf(const SLWWarpMesh& mesh) {
  std::vector<SLWWarpMeshCell*> cells;
  for (SLWWarpMeshCell* c = mesh.cells.head; c != nullptr; c = c->next) cells.push_back(c);
  return cells;
}

// Evaluates one column of a subdivided cell, top to bottom. The array is sized to the row table
// first, because EvaluateColumn refuses any other length.
std::vector<SLWWarpVertex> Column(SLWWarpMeshCell* cell, int32_t col) {
  SLWWarpVertexArray column;
  column.Init();
  column.Extend(cell->vTable.count);
  EXPECT_EQ(SLWWarpMeshCell::EvaluateColumn(col, cell, &column, 0), 1);
  // The vertices are copied out before the array gives up its storage.
  std::vector<SLWWarpVertex> out(column.data, column.data + column.count);
  column.Reserve(0, false);
  return out;
}

// Compares exactly, without a tolerance: vertices on a shared edge that differ even in the last
// bit could leave a crack between two cells. Textures are not compared.
bool SamePosition(const SLWWarpVertex& a, const SLWWarpVertex& b) {
  return a.x == b.x && a.y == b.y;
}

class SLWWarpMeshTest : public GlTest {};

TEST_F(SLWWarpMeshTest, OneCellGivesTwelveQuadsAndAClosedOutline) {
  Grid g(2, 2);
  SLWWarpMesh mesh;
  // 128 x 96 pixels over the cell: 4 columns and 3 rows of 32 pixels.
  ASSERT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &g.grid, 1, 0, nullptr, 0, 128, 96), 1);
  EXPECT_EQ(mesh.state, 2);
  ASSERT_EQ(mesh.cells.count, 1);
  // 4 columns times 3 rows.
  EXPECT_EQ(mesh.cells.head->qQuads, 12);
  EXPECT_EQ(mesh.rowHeads[0], mesh.cells.head);
  Buffer b;
  ASSERT_EQ(SLWWarpMesh::BuildVertexBuffer(&mesh, &b.vb, &b.desc, nullptr, 0, 0, 0), 1);
  // Each quad is two separate triangles of three vertices: 12 x 6 = 72 vertices and 72 / 3 = 24
  // triangles.
  EXPECT_EQ(b.desc.qVertices, 72u);
  EXPECT_EQ(b.desc.value1, 4u);  // a triangle list
  EXPECT_EQ(b.desc.value2, 24u);
  EXPECT_EQ(b.desc.vertexSize, 24u);
  EXPECT_EQ(mesh.buildCount, 1);
  // The border has 2 x (4 + 3) = 14 steps, and the first point is repeated to close the loop.
  ASSERT_EQ(mesh.outline.count, 15);
  EXPECT_TRUE(SamePosition(mesh.outline[0], mesh.outline[14]));
  // The loop runs clockwise around the border: top, right, bottom, left.
  const float expected[15][2] = {
      {-0.5f, 0.5f},   {-0.25f, 0.5f},   {0.0f, 0.5f},      {0.25f, 0.5f},    {0.5f, 0.5f},
      {0.5f, 1 / 6.f}, {0.5f, -1 / 6.f}, {0.5f, -0.5f},     {0.25f, -0.5f},   {0.0f, -0.5f},
      {-0.25f, -0.5f}, {-0.5f, -0.5f},   {-0.5f, -1 / 6.f}, {-0.5f, 1 / 6.f}, {-0.5f, 0.5f}};
  for (int i = 0; i < 15; ++i) {
    EXPECT_NEAR(mesh.outline[i].x, expected[i][0], 1e-6f) << i;
    EXPECT_NEAR(mesh.outline[i].y, expected[i][1], 1e-6f) << i;
  }
  // The first quad: (TL, TR, BR) and (TL, BR, BL), clockwise with y up; textures follow.
  const std::vector<float> v = b.Read();
  const float quad[6][5] = {{-0.5f, 0.5f, 0, 0, 0},
                            {-0.25f, 0.5f, 0, 0.25f, 0},
                            {-0.25f, 1 / 6.f, 0, 0.25f, 1 / 3.f},
                            {-0.5f, 0.5f, 0, 0, 0},
                            {-0.25f, 1 / 6.f, 0, 0.25f, 1 / 3.f},
                            {-0.5f, 1 / 6.f, 0, 0, 1 / 3.f}};
  for (int i = 0; i < 6; ++i) {
    // A plain vertex is six floats, 24 bytes: x, y, z, u, v and a last component that stays 1.
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(v[i * 6 + k], quad[i][k], 1e-6f) << i << "," << k;
    EXPECT_EQ(v[i * 6 + 5], 1.0f);
  }
  // Coloured: 28-byte vertices with the colour word after the position.
  Buffer c;
  ASSERT_EQ(SLWWarpMesh::BuildVertexBuffer(&mesh, &c.vb, &c.desc, nullptr, 0, 1, 0x80FF2010u), 1);
  EXPECT_EQ(c.desc.vertexSize, 28u);
  const std::vector<float> cv = c.Read();
  uint32_t colour = 0;
  // With colour a vertex takes seven 4-byte words, so this is vertex 5, word 3, right after x, y
  // and z. The bits are copied, since converting the float's value would not give the colour word.
  std::memcpy(&colour, &cv[7 * 5 + 3], 4);
  EXPECT_EQ(colour, 0x80FF2010u);
  // Each successful vertex buffer build of the same mesh adds one.
  EXPECT_EQ(mesh.buildCount, 2);
}

TEST_F(SLWWarpMeshTest, RefusesWhatIsNoRegularGridAndDrawsNothingUnsubdivided) {
  SLWWarpMesh mesh;
  Grid list(2, 2);
  list.grid.tPtTopo = kGridTopoPointList;
  EXPECT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &list.grid, 1, 0, nullptr, 0, 100, 100), 0);
  Grid odd(3, 3);
  odd.grid.tPtInterpolate = 3;
  EXPECT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &odd.grid, 1, 0, nullptr, 0, 100, 100), 0);
  odd.grid.tPtInterpolate = 0;
  // 3 rows of 4 columns would need 12 points, but the grid holds 9.
  odd.grid.qPtCols = 4;  // rows x columns beyond the points: never read past them
  EXPECT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &odd.grid, 1, 0, nullptr, 0, 100, 100), 0);
  odd.grid.qPtCols = 3;
  // The refused builds leave the mesh empty.
  EXPECT_EQ(mesh.state, 0);
  EXPECT_EQ(mesh.cells.count, 0);
  // Built without subdivision: cells, but nothing to draw.
  ASSERT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &odd.grid, 0, 0, nullptr, 0, 100, 100), 1);
  EXPECT_EQ(mesh.state, 1);
  EXPECT_EQ(mesh.cells.count, 4);
  Buffer b;
  // State 1 is refused before any GL buffer is made, so the name stays 0.
  EXPECT_EQ(SLWWarpMesh::BuildVertexBuffer(&mesh, &b.vb, &b.desc, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(b.vb.glName, 0u);
  SLWArray<SLWLinePoint> points;
  points.Init();
  EXPECT_EQ(SLWWarpMesh::OutlinePoints(&points, &mesh, nullptr, 0, 0), 0);
  // A grid of more cells than a mesh takes is refused before anything is made.
  Grid huge(202, 202);
  // 202 points a side make 201 x 201 = 40401 cells.
  EXPECT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &huge.grid, 1, 0, nullptr, 0, 100, 100), 0);
  // Without a current context no buffer is made.
  ASSERT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &odd.grid, 1, 0, nullptr, 0, 100, 100), 1);
  // The mesh was just built with subdivision, so the refusal below comes from the missing context
  // and not from the mesh's state.
  context_->Release();
  EXPECT_EQ(SLWWarpMesh::BuildVertexBuffer(&mesh, &b.vb, &b.desc, nullptr, 0, 0, 0), 0);
  context_.reset();
}

TEST_F(SLWWarpMeshTest, AnExcludedPointLeavesAHole) {
  Grid g(4, 4);
  g.At(1, 1)->fPos |= kGridPointSkipped;
  SLWWarpMesh mesh;
  ASSERT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &g.grid, 1, 0, nullptr, 0, 96, 96), 1);
  ASSERT_EQ(mesh.cells.count, 5);  // the four cells around (1, 1) are left out
  std::vector<std::pair<int32_t, int32_t>> kept;
  for (SLWWarpMeshCell* c : CellsOf(mesh)) kept.emplace_back(c->cellRow, c->cellCol);
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {0, 2}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
  EXPECT_EQ(kept, expected);
  // A row head is the first cell kept in its row, which need not be in column 0: row 0 lost
  // columns 0 and 1.
  EXPECT_EQ(mesh.rowHeads[0]->cellCol, 2);
  EXPECT_EQ(mesh.rowHeads[2]->cellCol, 0);
  Buffer b;
  ASSERT_EQ(SLWWarpMesh::BuildVertexBuffer(&mesh, &b.vb, &b.desc, nullptr, 0, 0, 0), 1);
  // 96 pixels over 3 cells are 32 pixels a cell, which takes a single step each way.
  EXPECT_EQ(b.desc.qVertices, 5u * 6u);  // one quad a cell at 32 pixels
  // A mesh with a hole is no grid.
  SLWWarpGrid back;
  // The conversion needs every cell of the rectangle; when it refuses, the target grid stays
  // empty.
  EXPECT_EQ(WarpMeshToGrid(&mesh, &back, 0, 0), 0);
  EXPECT_EQ(back.tPtTopo, kGridTopoEmpty);
  // Every point excluded: no cells, state 0, still a successful build.
  for (SLWGridEntry& e : std::span(g.grid.points.data, g.grid.points.count)) e.fPos |= 0x80;
  ASSERT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &g.grid, 1, 0, nullptr, 0, 96, 96), 1);
  // The rebuild also drops the five cells of the earlier build.
  EXPECT_EQ(mesh.state, 0);
  EXPECT_EQ(mesh.cells.count, 0);
}

TEST_F(SLWWarpMeshTest, NeighbouringCellsShareTheirEdgeVertices) {
  for (int32_t interp : {kInterpLinear, kInterpCubic, kInterpPerspective}) {
    Grid g(4, 5, interp);
    g.Bend();
    SLWWarpMesh mesh;
    ASSERT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &g.grid, 1, 0, nullptr, 0, 1920, 1080), 1);
    ASSERT_EQ(mesh.cells.count, 12) << interp;
    const std::vector<SLWWarpMeshCell*> cells = CellsOf(mesh);
    // Indexing by row and column works because the list runs row by row and the count above proves
    // that no cell is absent.
    const auto at = [&](int32_t r, int32_t c) { return cells[r * 4 + c]; };
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 4; ++c) {
        SLWWarpMeshCell* cell = at(r, c);
        // All cells of a grid column share one step count, and all cells of a row another; without
        // that, neighbours would have different numbers of vertices along their common edge. n
        // steps need n + 1 parameters.
        EXPECT_EQ(cell->uTable.count - 1, mesh.colSubdiv[c]);
        EXPECT_EQ(cell->vTable.count - 1, mesh.rowSubdiv[r]);
        if (c + 1 < 4) {
          // The last column of this cell must equal column 0 of its right neighbour, vertex by
          // vertex.
          const auto right = Column(cell, cell->uTable.count - 1);
          const auto left = Column(at(r, c + 1), 0);
          for (size_t k = 0; k < right.size(); ++k) {
            EXPECT_TRUE(SamePosition(right[k], left[k])) << interp << " " << r << "," << c;
          }
        }
        if (r + 1 < 3) {
          SLWWarpMeshCell* below = at(r + 1, c);
          for (int32_t col = 0; col < cell->uTable.count; ++col) {
            // The bottom vertex of each column must be the top vertex of the same column in the
            // cell below.
            EXPECT_TRUE(SamePosition(Column(cell, col).back(), Column(below, col).front()))
                << interp << " " << r << "," << c << " column " << col;
          }
        }
      }
    }
    Buffer b;
    ASSERT_EQ(SLWWarpMesh::BuildVertexBuffer(&mesh, &b.vb, &b.desc, nullptr, 0, 0, 0), 1);
    int32_t quads = 0;
    for (SLWWarpMeshCell* cell : cells) quads += cell->qQuads;
    EXPECT_EQ(b.desc.qVertices, static_cast<uint32_t>(quads) * 6u);
    // The outline's corners are the grid's corners.
    int32_t sumCols = 0, sumRows = 0;
    for (int32_t i = 0; i < 4; ++i) sumCols += mesh.colSubdiv[i];
    for (int32_t i = 0; i < 3; ++i) sumRows += mesh.rowSubdiv[i];
    ASSERT_EQ(mesh.outline.count, 2 * (sumCols + sumRows) + 1);
    // Corners are compared exactly: a curve has to end on the grid point itself, not merely near
    // it.
    const auto expectAt = [&](int32_t index, const SLWGridEntry* p) {
      EXPECT_EQ(mesh.outline[index].x, p->Position.X) << interp << " " << index;
      EXPECT_EQ(mesh.outline[index].y, p->Position.Y) << interp << " " << index;
    };
    // Going clockwise, the corners lie at the running sums of steps: top-left at 0, top-right
    // after all columns, bottom-right after all rows too, bottom-left after the columns again,
    // then back to the start.
    expectAt(0, g.At(0, 0));
    expectAt(sumCols, g.At(0, 4));
    expectAt(sumCols + sumRows, g.At(3, 4));
    expectAt(2 * sumCols + sumRows, g.At(3, 0));
    expectAt(2 * (sumCols + sumRows), g.At(0, 0));
  }
}

TEST_F(SLWWarpMeshTest, PointListsOfTheOutlineAndOfCells) {
  Grid g(3, 3);
  SLWWarpMesh mesh;
  ASSERT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &g.grid, 1, 0, nullptr, 0, 64, 64), 1);
  SLWArray<SLWLinePoint> points;
  points.Init();
  // The mesh is already in state 2, but its outline is filled by a vertex buffer build, and none
  // has run.
  EXPECT_EQ(SLWWarpMesh::OutlinePoints(&points, &mesh, nullptr, 0, 0), 0);  // never drawn
  Buffer b;
  ASSERT_EQ(SLWWarpMesh::BuildVertexBuffer(&mesh, &b.vb, &b.desc, nullptr, 0, 0, 0), 1);
  // Four cells of 32 x 32 pixels take one step each way, so the border has 2 x (2 + 2) + 1 points.
  ASSERT_EQ(mesh.outline.count, 9);
  ASSERT_EQ(SLWWarpMesh::OutlinePoints(&points, &mesh, nullptr, 0, 0), 1);
  ASSERT_EQ(points.count, 9);
  EXPECT_EQ(points[2].x, 0.5f);
  EXPECT_EQ(points[2].y, 0.5f);
  // An array holding at least as many points is appended to; a shorter one is emptied first.
  ASSERT_EQ(SLWWarpMesh::OutlinePoints(&points, &mesh, nullptr, 0, 0), 1);
  // 9 points held are not fewer than the outline's 9, so the second list is added behind the
  // first.
  EXPECT_EQ(points.count, 18);
  points.count = 3;
  ASSERT_EQ(SLWWarpMesh::OutlinePoints(&points, &mesh, nullptr, 0, 0), 1);
  EXPECT_EQ(points.count, 9);
  // Through a matrix (scale 2, move by (0.5, -0.5), row vectors) to pixels of 100 x 50.
  const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, -0.5f, 0, 1};
  points.count = 0;
  ASSERT_EQ(SLWWarpMesh::OutlinePoints(&points, &mesh, m, 100, 50), 1);
  // Scaling and moving turns (-0.5, 0.5) into (-0.5, 0.5) again; adding 1 to x gives 50, and
  // taking y from 1 gives 25.
  EXPECT_FLOAT_EQ(points[0].x, (-1.0f + 0.5f + 1.0f) * 100);  // top-left (-0.5, 0.5)
  EXPECT_FLOAT_EQ(points[0].y, (1.0f - (1.0f - 0.5f)) * 50);
  // Cell sides and edges: one point per row or column parameter.
  SLWWarpMeshCell* cell = mesh.cells.head;
  int32_t count = -1;
  points.count = 0;
  ASSERT_EQ(CellSidePoints(cell, &points, &count, 1, nullptr, 0, 0), 1);
  EXPECT_EQ(count, cell->vTable.count);
  EXPECT_EQ(points[0].x, 0.0f);
  EXPECT_EQ(points[0].y, 0.5f);
  EXPECT_EQ(points[count - 1].y, 0.0f);
  ASSERT_EQ(CellEdgePoints(cell, &points, &count, 1, nullptr, 0, 0), 1);
  EXPECT_EQ(count, cell->uTable.count);
  // The edge points were added after the side points, while count holds just the latest call's
  // number.
  EXPECT_EQ(points.count, cell->vTable.count + cell->uTable.count);
  EXPECT_EQ(points[points.count - 1].x, 0.0f);
  EXPECT_EQ(points[points.count - 1].y, 0.0f);
  // A cell that is not subdivided gives nothing.
  SLWWarpMeshCell bare;
  EXPECT_EQ(CellSidePoints(&bare, &points, &count, 0, nullptr, 0, 0), 0);
  // The count is cleared before the cell is checked, so a refused call doesn't leave the old
  // number behind.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(CellEdgePoints(&bare, &points, &count, 0, nullptr, 0, 0), 0);
  points.Reserve(0, false);
}

// Positions and flags of two grids, point by point.
void ExpectSameCorners(const SLWWarpGrid& a, const SLWWarpGrid& b, float tolerance) {
  // Sizes are asserted first so the loop can't index past the shorter grid. A failure here ends
  // this helper, not the test that called it.
  ASSERT_EQ(a.qPtRows, b.qPtRows);
  ASSERT_EQ(a.qPtCols, b.qPtCols);
  ASSERT_EQ(a.points.count, b.points.count);
  for (int32_t i = 0; i < a.points.count; ++i) {
    EXPECT_NEAR(a.points[i].Position.X, b.points[i].Position.X, tolerance) << i;
    EXPECT_NEAR(a.points[i].Position.Y, b.points[i].Position.Y, tolerance) << i;
    EXPECT_EQ(a.points[i].fPos, b.points[i].fPos) << i;
  }
}

TEST(WarpMeshToGrid, ReproducesTheGridAndResamplesItsLines) {
  for (int32_t interp : {kInterpLinear, kInterpCubic, kInterpPerspective}) {
    Grid g(4, 5, interp);
    g.Bend();
    g.grid.viewRatio = 1.5f;
    g.grid.bKeepRatio = 1;
    SLWWarpMesh mesh;
    // Built without subdivision: the conversion works from the cells' curves and needs no step
    // tables.
    ASSERT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &g.grid, 0, 0, nullptr, 0, 1280, 1024), 1);
    SLWWarpGrid back;
    ASSERT_EQ(WarpMeshToGrid(&mesh, &back, 1, 0), 1);
    EXPECT_EQ(back.tPtTopo, kGridTopoRegular);
    EXPECT_EQ(back.tPtInterpolate, interp);
    EXPECT_EQ(back.viewRatio, 1.5f);
    EXPECT_EQ(back.bKeepRatio, 1);
    // With no lines added or removed, the corners must come back exactly, hence the zero
    // tolerance.
    ExpectSameCorners(back, g.grid, 0.0f);
    for (int32_t i = 0; i < back.points.count; ++i) {
      EXPECT_EQ(back.points[i].Texture.X, g.grid.points[i].Texture.X);
    }
    // Columns doubled: every other new point is an old one, the others lie on the rows.
    ASSERT_EQ(WarpMeshToGrid(&mesh, &back, 1, 4), 1);
    // The last argument is a change in the number of lines, not a total: 5 + 4 = 9 columns, with
    // rows untouched.
    ASSERT_EQ(back.qPtCols, 9u);
    ASSERT_EQ(back.qPtRows, 4u);
    for (int32_t r = 0; r < 4; ++r) {
      for (int32_t c = 0; c < 5; ++c) {
        // Each of the 4 old column gaps is halved, so old column c is now at 2 * c.
        const SLWGridEntry& p = back.points[r * 9 + 2 * c];
        EXPECT_NEAR(p.Position.X, g.At(r, c)->Position.X, 1e-6f) << interp << " " << r << "," << c;
        EXPECT_NEAR(p.Position.Y, g.At(r, c)->Position.Y, 1e-6f);
        EXPECT_EQ(p.fPos, g.At(r, c)->fPos);
      }
      // The new points keep the top and bottom edge flags.
      const int32_t expected = r == 0 ? kGridEdgeTop : (r == 3 ? kGridEdgeBottom : 0);
      EXPECT_EQ(back.points[r * 9 + 1].fPos, expected);
    }
    // Rows: one removed leaves 3 rows whose middle one lies half-way down the middle cells.
    ASSERT_EQ(WarpMeshToGrid(&mesh, &back, 0, -1), 1);
    ASSERT_EQ(back.qPtRows, 3u);
    ASSERT_EQ(back.qPtCols, 5u);
    // With 5 columns, index 5 is the left end of the middle row, 9 its right end and 14 the
    // bottom-right corner.
    EXPECT_EQ(back.points[5].fPos, kGridEdgeLeft);
    EXPECT_EQ(back.points[9].fPos, kGridEdgeRight);
    EXPECT_EQ(back.points[14].Position.X, g.At(3, 4)->Position.X);
    // Far fewer columns than there are: one cell across.
    ASSERT_EQ(WarpMeshToGrid(&mesh, &back, 1, -10), 1);
    // 5 - 10 is negative, so the count is held at 2 columns, the fewest that enclose a cell.
    EXPECT_EQ(back.qPtCols, 2u);
    EXPECT_EQ(back.points[1].Position.X, g.At(0, 4)->Position.X);
  }
}

TEST(WarpMeshToGrid, RefusesCountsBeyondTheLimitsAndEmptyMeshes) {
  Grid g(3, 3);
  SLWWarpMesh mesh;
  SLWWarpGrid back;
  EXPECT_EQ(WarpMeshToGrid(&mesh, &back, 1, 0), 0);  // never built
  ASSERT_EQ(SLWWarpMesh::BuildFromGrid(&mesh, &g.grid, 0, 0, nullptr, 0, 100, 100), 1);
  ASSERT_EQ(WarpMeshToGrid(&mesh, &back, 1, 0), 1);
  EXPECT_EQ(WarpMeshToGrid(&mesh, &back, 1, kWarpMeshMaxCells), 0);
  // 3 plus this number doesn't fit in 32 signed bits, and it must be refused rather than wrap to a
  // small count.
  EXPECT_EQ(WarpMeshToGrid(&mesh, &back, 0, 2147483647), 0);
  EXPECT_EQ(WarpMeshToGrid(&mesh, &back, 1, 20000), 0);  // 20002 x 2 cells
  EXPECT_EQ(back.qPtCols, 3u) << "a refused conversion leaves the grid";
  // The smallest 32-bit value, written as a difference because 2147483648 alone doesn't fit an
  // int. It is a reduction, so it ends at 2 columns instead of being refused.
  ASSERT_EQ(WarpMeshToGrid(&mesh, &back, 1, -2147483647 - 1), 1);
  EXPECT_EQ(back.qPtCols, 2u);
}

// A type-7 block of the grid asking for rows x cols (mode 3).
struct LineBlock : testing::CtrlBlock {
  LineBlock(const SLWWarpGrid& grid, uint32_t rows, uint32_t cols)
      : CtrlBlock(kGUICtrlTypeWarpGrid) {
    // The whole grid is written first and the request is then patched into the init part, so the
    // block carries the old points together with the new line counts.
    EXPECT_EQ(WarpGridToCtrlData(this, &grid), 1);
    SLWWarpGridCtrlInit init = Init<SLWWarpGridCtrlInit>();
    init.editMode = kWarpGridEditRowsCols;
    init.rows = rows;
    init.cols = cols;
    SetInit(init);
  }
};

TEST(WarpGridLinesThroughTheMesh, ModeThreeRebuildsRowsAndColumns) {
  // Has to be set before a block asking for new line counts is read, as the rebuild runs through
  // this function.
  SetWarpGridLineResampler(&ResampleGridThroughMesh);
  Grid g(3, 4, kInterpCubic);
  g.Bend();
  g.grid.prjRatio = 1.25f;
  LineBlock more(g.grid, 5, 7);
  int32_t mode = -1, unchanged = -1;
  ASSERT_EQ(CtrlDataToWarpGrid(&mode, &g.grid, &unchanged, &more), 1);
  EXPECT_EQ(mode, kWarpGridEditRowsCols);
  // Starts at -1, so 0 shows that the call wrote it.
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(g.grid.qPtRows, 5u);
  EXPECT_EQ(g.grid.qPtCols, 7u);
  EXPECT_EQ(g.grid.points.count, 35);
  // The grid is replaced by a resampled one, yet settings that are not points, such as this ratio,
  // have to survive.
  EXPECT_EQ(g.grid.prjRatio, 1.25f);
  EXPECT_EQ(g.grid.tPtInterpolate, kInterpCubic);
  // Equality with itself after OR-ing the two flags holds when both are set, whatever other bits
  // there are.
  EXPECT_EQ(g.grid.points[0].fPos, g.grid.points[0].fPos | kGridEdgeTop | kGridEdgeLeft);
  // Beyond what an editor offers, or a mesh refuses: nothing changes.
  Grid small(3, 3);
  LineBlock tooMany(small.grid, 3, 5000);
  EXPECT_EQ(CtrlDataToWarpGrid(&mode, &small.grid, &unchanged, &tooMany), 0);
  LineBlock tooManyCells(small.grid, 1000, 1000);
  // 1000 lines each way would mean 999 x 999 = 998001 cells.
  EXPECT_EQ(CtrlDataToWarpGrid(&mode, &small.grid, &unchanged, &tooManyCells), 0);
  EXPECT_EQ(small.grid.qPtCols, 3u);
  EXPECT_EQ(small.grid.qPtRows, 3u);
  small.At(1, 1)->fPos |= kGridPointSkipped;  // a hole: the mesh is no grid
  LineBlock holed(small.grid, 3, 4);
  EXPECT_EQ(CtrlDataToWarpGrid(&mode, &small.grid, &unchanged, &holed), 0);
  // After each refusal the grid keeps its old size and interpolation, so a failed request can't
  // leave it half rebuilt.
  EXPECT_EQ(small.grid.qPtCols, 3u);
  EXPECT_EQ(small.grid.tPtInterpolate, 0);
}

}  // namespace
}  // namespace lw
