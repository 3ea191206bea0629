// The warp mesh built from a regular warp grid cell by cell, and its triangles written into a
// vertex buffer together with the mesh's outline.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <new>

#include "core/output/render/render_texture.h"
#include "core/output/warp/homography_mesh.h"
#include "core/output/warp/warp_mesh.h"

namespace lw {

namespace {

constexpr uint32_t kTriangleList = 4;

bool GridAccepted(const SLWWarpGrid* grid) {
  if (grid == nullptr || grid->tPtTopo != kGridTopoRegular || grid->tPtInterpolate < 0 ||
      grid->tPtInterpolate > 2 || grid->points.count <= 3 || grid->points.data == nullptr ||
      grid->qPtRows < 2 || grid->qPtCols < 2) {
    return false;
  }
  // Widened to 64 bits so that two huge counts cannot wrap round to the point count. The
  // subtractions below cannot go under zero, as fewer than 2 rows or columns were refused above. A
  // grid of 201 x 201 points has 200 x 200 = 40000 cells and just passes; 202 x 201 gives 40200
  // and is refused.
  const uint64_t rows = grid->qPtRows, cols = grid->qPtCols;
  return rows * cols == static_cast<uint64_t>(grid->points.count) &&
         (rows - 1) * (cols - 1) <= static_cast<uint64_t>(kWarpMeshMaxCells);
}

// n zero entries; false without memory.
bool ZeroFilled(SLWArray<int32_t>* array, int32_t n) {
  // Cleared first so that the extension starts at entry 0 and does not add to the entries of an
  // earlier build.
  array->count = 0;
  if (array->Extend(n) != 1) return false;
  std::fill(array->data, array->data + n, 0);
  return true;
}

void CopyHeader(SLWWarpMesh* mesh, const SLWWarpGrid* grid) {
  mesh->viewRatio = grid->viewRatio;
  mesh->tInterp = grid->tPtInterpolate;
  mesh->extrapolate = grid->tPtExtrapolate;
  mesh->bKeepRatio = grid->bKeepRatio;
  mesh->bCWOrientate = grid->bCWOrientate;
  mesh->bDummyVC = grid->bDummyVC;
  mesh->bAsGUIDefault = grid->bAsGUIDefault;
  mesh->bPrjAlignedWS = grid->bPrjAlignedWS;
  // Reset leaves the camera model alone, so this is where a rebuild replaces the previous one.
  mesh->cameraModel = grid->camModel;
}

// Every cell of the grid, accepted ones linked into the mesh; false without memory.
bool BuildCells(SLWWarpMesh* mesh, const SLWWarpGrid* grid, int32_t bTexMode, float sx, float sy,
                SLWLocalHomography* solver) {
  const int32_t stride = static_cast<int32_t>(grid->qPtCols);
  const int32_t cellRows = static_cast<int32_t>(grid->qPtRows) - 1, cellCols = stride - 1;
  // A cell that Init refuses is kept here and tried on the next grid position, so a new one is
  // allocated only after the last was adopted. Whatever remains after the loops was never linked
  // and is deleted here.
  SLWWarpMeshCell* spare = nullptr;
  for (int32_t r = 0; r < cellRows; ++r) {
    for (int32_t c = 0; c < cellCols; ++c) {
      if (spare == nullptr) spare = new (std::nothrow) SLWWarpMeshCell();
      if (spare == nullptr) return false;
      // Points lie row by row: with 5 points a row, cell (2, 3) has its top left corner at point 2
      // x 5 + 3 = 13.
      const SLWGridEntry* pTL = grid->points.data + static_cast<ptrdiff_t>(r) * stride + c;
      if (SLWWarpMeshCell::Init(stride, spare, pTL, r, c, mesh->tInterp, mesh->extrapolate,
                                bTexMode, sx, sy, solver, &grid->points) != 1) {
        continue;
      }
      // Each column and row of cells takes the finest subdivision that one of its cells asks for,
      // so that neighbours have matching vertices along their shared edge. Cells of one column
      // asking for 3, 7 and 5 columns all end up with 7.
      mesh->colSubdiv[c] = std::max(mesh->colSubdiv[c], spare->qCols);
      mesh->rowSubdiv[r] = std::max(mesh->rowSubdiv[r], spare->qRows);
      mesh->cells.Adopt(spare);
      // The first accepted cell of the row, which need not be in column 0; a row of nothing but
      // holes keeps its null.
      if (mesh->rowHeads[r] == nullptr) mesh->rowHeads[r] = spare;
      spare = nullptr;
    }
  }
  delete spare;
  return true;
}

}  // namespace

int SLWWarpMesh::BuildFromGrid(SLWWarpMesh* mesh, const SLWWarpGrid* grid, int32_t bSubdivide,
                               int32_t bTexMode, const SLWRenderTexture* rt, int32_t bHalfTexel,
                               float sx, float sy) {
  if (mesh == nullptr || !GridAccepted(grid)) return 0;
  SLWLocalHomography solver;
  // Only after the grid was accepted, so that a refusal leaves the old mesh as it was.
  Reset(mesh);
  const int32_t cellRows = static_cast<int32_t>(grid->qPtRows) - 1;
  const int32_t cellCols = static_cast<int32_t>(grid->qPtCols) - 1;
  mesh->rowHeads.count = 0;
  bool ok = ZeroFilled(&mesh->colSubdiv, cellCols) && ZeroFilled(&mesh->rowSubdiv, cellRows) &&
            mesh->rowHeads.Extend(cellRows) == 1;
  if (ok) std::fill(mesh->rowHeads.data, mesh->rowHeads.data + cellRows, nullptr);
  // Only perspective interpolation prepares the solver, but Destroy below runs on every path.
  if (ok && grid->tPtInterpolate == kInterpPerspective) {
    ok = SLWLocalHomography::Prepare(&solver, 4) == 1;
  }
  if (ok) {
    // Must come before BuildCells, which takes the interpolation and the extrapolation rule from
    // the mesh and not from the grid.
    CopyHeader(mesh, grid);
    ok = BuildCells(mesh, grid, bTexMode, sx, sy, &solver);
  }
  SLWLocalHomography::Destroy(&solver);
  if (!ok) {
    Release(mesh);
    return -1;
  }
  // With holes only, the build succeeds but the state stays 0, so BuildVertexBuffer refuses the
  // mesh.
  if (mesh->cells.count == 0) return 1;
  for (SLWWarpMeshCell* cell = mesh->cells.head; cell != nullptr; cell = cell->next) {
    if (mesh->tInterp == kInterpCubic) {
      // Two separate tests, not an either-or: in a grid of two point rows the single cell row is
      // both first and last and needs both calls.
      if (cell->cellRow == 0) SLWWarpMeshCell::CurveOuterRow(cell, 1, mesh->extrapolate);
      if (cell->cellRow == cellRows - 1) {
        SLWWarpMeshCell::CurveOuterRow(cell, 0, mesh->extrapolate);
      }
    }
  }
  if (bSubdivide == 0) {
    mesh->state = 1;
    return 1;
  }
  // A second pass, because the maxima in colSubdiv and rowSubdiv are final only once the last cell
  // has been built.
  for (SLWWarpMeshCell* cell = mesh->cells.head; cell != nullptr; cell = cell->next) {
    SLWWarpMeshCell::SetSubdivision(cell, mesh->colSubdiv[cell->cellCol],
                                    mesh->rowSubdiv[cell->cellRow], bTexMode, rt, bHalfTexel);
  }
  mesh->state = 2;
  return 1;
}

namespace {

using PlainVertex = SLWPosTexVertex;
using ColourVertex = SLWPosColTexVertex;

// Where a cell's border vertices go in the outline: the top row left to right, the right side
// top to bottom, the bottom row right to left and the left side bottom to top, closed by the
// first vertex again.
struct OutlinePlan {
  int32_t cellRows, cellCols;
  int32_t sumCols, sumRows;
  const int32_t* colStart;  // columns of subdivision before each cell column
  const int32_t* rowStart;

  // Called once per evaluated column of a cell, with its n vertices from top to bottom. With
  // sumCols 4 and sumRows 3 the top takes indices 0 to 4, the right side 4 to 7, the bottom 7 to
  // 11 and the left side 11 to 14, 15 entries in all. Corners are written by both sides that meet
  // there.
  void Collect(const SLWWarpMeshCell& cell, int32_t column, const SLWWarpVertex* vertices,
               int32_t n, SLWWarpVertexArray* outline) const {
    const int32_t lastCol = cell.uTable.count - 1, lastRow = n - 1;
    // The column counted across the whole mesh. If the first cell column has 3 subdivisions, its
    // column 3 and column 0 of the next cell both give 3, so the shared border fills one entry.
    const int32_t u = colStart[cell.cellCol] + column;
    SLWWarpVertex* out = outline->data;
    const auto put = [&](int64_t index, const SLWWarpVertex& v) {
      if (index >= 0 && index < outline->count) out[index] = v;
    };
    if (cell.cellRow == 0) put(u, vertices[0]);
    if (cell.cellRow == cellRows - 1)
      put(int64_t{sumCols} + sumRows + (sumCols - u), vertices[lastRow]);
    const int32_t v0 = rowStart[cell.cellRow];
    // The right side of the mesh is one whole evaluated column, so all its vertices are placed in
    // one go.
    if (cell.cellCol == cellCols - 1 && column == lastCol) {
      for (int32_t k = 0; k < n; ++k) put(int64_t{sumCols} + v0 + k, vertices[k]);
    }
    if (cell.cellCol == 0 && column == 0) {
      for (int32_t k = 0; k < n; ++k) {
        // Counted backwards, as the left side runs upwards: the topmost vertex gets the last
        // index, which closes the outline.
        put(int64_t{2} * sumCols + sumRows + (sumRows - (v0 + k)), vertices[k]);
      }
    }
  }
};

// Prefix sums of the subdivision counts into starts; the total.
int32_t Starts(const SLWArray<int32_t>& counts, std::vector<int32_t>* starts) {
  // One entry more than there are counts, the last holding the total: counts 3, 5, 2 give 0, 3, 8,
  // 10.
  starts->resize(static_cast<size_t>(counts.count) + 1);
  int32_t sum = 0;
  for (int32_t i = 0; i < counts.count; ++i) {
    (*starts)[i] = sum;
    sum += counts.data[i];
  }
  (*starts)[counts.count] = sum;
  return sum;
}

// The layout is chosen by the explicit template argument; the plain one drops the colour.
template <typename Vertex>
Vertex MakeVertex(const SLWWarpVertex& v, uint32_t colour);
template <>
PlainVertex MakeVertex<PlainVertex>(const SLWWarpVertex& v, uint32_t) {
  return {v.x, v.y, v.z, v.u, v.v, v.w};
}
template <>
ColourVertex MakeVertex<ColourVertex>(const SLWWarpVertex& v, uint32_t colour) {
  return {v.x, v.y, v.z, colour, v.u, v.v, v.w};
}

// Gives the column exactly n entries and keeps larger storage for later cells. Old values are not
// cleared, so the caller has to fill the column.
bool ColumnSized(SLWWarpVertexArray* column, int32_t n) {
  if (column->count == n) return true;
  if (static_cast<uint32_t>(n) > column->capacity) {
    column->count = 0;
    return column->Extend(n) == 1;
  }
  column->count = n;
  return true;
}

// The triangles of every subdivided cell into out; the outline collected on the way. 1, or -1
// when a column cannot be evaluated or its scratch column had.
template <typename Vertex>
int WriteTriangles(SLWWarpMesh* mesh, const OutlinePlan& plan, int32_t bTexDriven, uint32_t colour,
                   Vertex* out) {
  // The caller provides room for six vertices per quad, which BuildVertexBuffer sizes from the
  // cells' qQuads. A cell of 4 x 3 vertices has 3 x 2 quads and writes 36 vertices.
  for (SLWWarpMeshCell* cell = mesh->cells.head; cell != nullptr; cell = cell->next) {
    if (cell->state != kCellSubdivided || cell->uTable.count < 2 || cell->vTable.count < 2) {
      continue;
    }
    const int32_t n = cell->vTable.count;
    if (!ColumnSized(&mesh->columnA, n) || !ColumnSized(&mesh->columnB, n)) return -1;
    SLWWarpVertexArray* previous = &mesh->columnA;
    SLWWarpVertexArray* current = &mesh->columnB;
    for (int32_t col = 0; col < cell->uTable.count; ++col) {
      // Swapped before the evaluation, so the column just finished becomes the left side of the
      // next strip and each column is evaluated once. Column 0 has nothing to its left and only
      // feeds the outline.
      std::swap(previous, current);
      if (SLWWarpMeshCell::EvaluateColumn(col, cell, current, bTexDriven) != 1) return -1;
      plan.Collect(*cell, col, current->data, n, &mesh->outline);
      if (col == 0) continue;
      const SLWWarpVertex* p = previous->data;
      const SLWWarpVertex* q = current->data;
      // p is the left column and q the right one; both triangles of a quad share the diagonal from
      // p[k] to q[k + 1].
      for (int32_t k = 0; k + 1 < n; ++k) {
        *out++ = MakeVertex<Vertex>(p[k], colour);
        *out++ = MakeVertex<Vertex>(q[k], colour);
        *out++ = MakeVertex<Vertex>(q[k + 1], colour);
        *out++ = MakeVertex<Vertex>(p[k], colour);
        *out++ = MakeVertex<Vertex>(q[k + 1], colour);
        *out++ = MakeVertex<Vertex>(p[k + 1], colour);
      }
    }
  }
  return 1;
}

void ReleaseBuffer(SLWVertexBuffer* vb, SLWVertexBufferDesc* vbDesc) {
  vb->Release();
  *vbDesc = SLWVertexBufferDesc{};
}

// A write-only mapping of a new buffer of size bytes in vb; null on failure (buffer released).
void* MapNewBuffer(SLWVertexBuffer* vb, size_t size, GLint* bound) {
  // Drops errors left by earlier GL calls, so that the check below reports only on this buffer. It
  // relies on the caller having found a current context.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Remembers the caller's binding. On success the new buffer stays bound, because unmapping works
  // on the binding, and BuildVertexBuffer restores the old one; on failure it is restored here.
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, bound);
  glGenBuffers(1, &vb->glName);
  glBindBuffer(GL_ARRAY_BUFFER, vb->glName);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STATIC_DRAW);
  void* mapped = glGetError() == GL_NO_ERROR
                     ? glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)
                     : nullptr;
  if (mapped == nullptr) {
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(*bound));
    vb->Release();
  }
  return mapped;
}

}  // namespace

int SLWWarpMesh::BuildVertexBuffer(SLWWarpMesh* mesh, SLWVertexBuffer* vb,
                                   SLWVertexBufferDesc* vbDesc, SLWGlDevice* /*device*/,
                                   int32_t bTexDriven, int32_t bColoured, uint32_t colour) {
  if (mesh == nullptr || vb == nullptr || vbDesc == nullptr || mesh->state != 2) return 0;
  // From here on the previous buffer is gone, even when a later test refuses the mesh with 0.
  ReleaseBuffer(vb, vbDesc);
  if (mesh->cells.count > kWarpMeshMaxCells) return 0;
  uint64_t quads = 0;
  for (const SLWWarpMeshCell* cell = mesh->cells.head; cell != nullptr; cell = cell->next) {
    if (cell->state == kCellSubdivided) quads += static_cast<uint32_t>(cell->qQuads);
  }
  const uint32_t vertexSize = bColoured != 0 ? sizeof(ColourVertex) : sizeof(PlainVertex);
  // The limit also keeps the vertex count within 32 bits for the cast below.
  if (quads == 0 || quads * 6 * vertexSize > kWarpMeshMaxBufferBytes) return 0;
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return 0;
  std::vector<int32_t> colStart, rowStart;
  try {
    const int32_t sumCols = Starts(mesh->colSubdiv, &colStart);
    const int32_t sumRows = Starts(mesh->rowSubdiv, &rowStart);
    mesh->outline.count = 0;
    if (mesh->outline.Extend(2 * (sumCols + sumRows) + 1) != 1) return -1;
    // Border entries beside a hole are not written by any cell and keep this default vertex.
    std::fill(mesh->outline.data, mesh->outline.data + mesh->outline.count, SLWWarpVertex{});
    const OutlinePlan plan{mesh->rowSubdiv.count, mesh->colSubdiv.count, sumCols, sumRows,
                           colStart.data(),       rowStart.data()};
    // Filled locally and handed out only at the end, so a failure never leaves a description
    // without a buffer.
    SLWVertexBufferDesc desc{};
    const uint32_t vertices = static_cast<uint32_t>(quads * 6);
    // Ten quads give 60 vertices and 20 triangles.
    desc.Set(vertices, bColoured != 0 ? 3 : 2, kTriangleList, static_cast<uint32_t>(quads * 2));
    GLint bound = 0;
    void* mapped = MapNewBuffer(vb, desc.bufferSize, &bound);
    if (mapped == nullptr) return -1;
    const int written =
        bColoured != 0
            ? WriteTriangles(mesh, plan, bTexDriven, colour, static_cast<ColourVertex*>(mapped))
            : WriteTriangles(mesh, plan, bTexDriven, colour, static_cast<PlainVertex*>(mapped));
    // Unmapped even after a failed write. GL_FALSE means the contents were lost while mapped, so
    // it counts as a failure as well.
    const bool unmapped = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
    if (written != 1 || !unmapped) {
      ReleaseBuffer(vb, vbDesc);
      return -1;
    }
    *vbDesc = desc;
  } catch (const std::bad_alloc&) {
    ReleaseBuffer(vb, vbDesc);
    return -1;
  }
  // Counts successful builds only; Reset sets it back to 0.
  ++mesh->buildCount;
  return 1;
}

}  // namespace lw
