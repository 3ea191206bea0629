#pragma once
// The warp mesh of a display output: the cells of a regular warp grid in a list, row by row, with
// the uniform subdivision of each column and row of cells, the two column vertex buffers of the
// build, the mesh's outline and the grid header words it was built from.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/output/warp/warp_mesh_cell.h"
#include "core/runtime/display/display_helpers.h"

namespace lw {

class SLWGlDevice;
struct SLWLinePoint;
struct SLWRenderTexture;
struct SLWVertexBuffer;

// The most cells a mesh is built from (and its vertex buffer written for).
inline constexpr int32_t kWarpMeshMaxCells = 40000;
// The most bytes one mesh's vertex buffer may take.
inline constexpr uint64_t kWarpMeshMaxBufferBytes = uint64_t{1} << 28;

// The cells of a mesh, linked through their next pointers.
struct SLWWarpCellList {
  SLWWarpMeshCell* head = nullptr;
  SLWWarpMeshCell* tail = nullptr;
  SLWWarpMeshCell* cursor = nullptr;
  int32_t count = 0;

  // A new empty cell at the end (its prev is the former tail); null without memory.
  SLWWarpMeshCell* Append();
  // Links a cell made elsewhere at the end (its prev is the former tail; next is cleared).
  void Adopt(SLWWarpMeshCell* cell);
  // Destroys every cell; the list is empty afterwards.
  void DestroyCells();
};

struct SLWWarpMesh {
  int32_t state = 0;  // 0 empty, 1 cells built, 2 cells subdivided
  SLWWarpCellList cells;
  SLWArray<SLWWarpMeshCell*> rowHeads;
  SLWWarpVertexArray columnA;
  SLWWarpVertexArray columnB;
  SLWArray<int32_t> rowSubdiv;
  SLWArray<int32_t> colSubdiv;
  int32_t buildCount = 0;
  SLWWarpVertexArray outline;
  float viewRatio = 1.0f;
  int32_t tInterp = 0;
  int32_t extrapolate = 0;
  int32_t bKeepRatio = 0;
  int32_t bCWOrientate = 0;
  int32_t bDummyVC = 0;
  int32_t bAsGUIDefault = 0;
  int32_t bPrjAlignedWS = 0;
  SLWIntrinsicCamModel cameraModel;

  SLWWarpMesh();
  ~SLWWarpMesh();
  SLWWarpMesh(const SLWWarpMesh&) = delete;
  SLWWarpMesh& operator=(const SLWWarpMesh&) = delete;

  // Before a build: cells destroyed, array counts 0 (storage kept), state and build count 0,
  // view ratio 1, header words 0; the camera model stays.
  static void Reset(SLWWarpMesh* mesh);
  // After a failed build and when the output stops: as Reset, with the arrays' storage freed
  // and the camera model reset.
  static void Release(SLWWarpMesh* mesh);

  // The mesh of a regular grid (topology 2, interpolation 0..2, at least 2 x 2 points, rows x
  // columns equal to its point count, at most kWarpMeshMaxCells cells), cell by cell for an
  // output of sx x sy pixels; a cell touching a point flagged 0x80 leaves a hole. bSubdivide
  // makes every column and row of cells uniform and the mesh drawable (state 2; texture
  // coordinates in rt's kind when given); else state 1. 1 built; 0 refused (the mesh untouched);
  // -1 out of memory (the mesh released).
  static int BuildFromGrid(SLWWarpMesh* mesh, const SLWWarpGrid* grid, int32_t bSubdivide,
                           int32_t bTexMode, const SLWRenderTexture* rt, int32_t bHalfTexel,
                           float sx, float sy);
  // The mesh's triangles (six vertices a quad, clockwise on the screen) as a triangle list in a
  // new buffer of the context current on the calling thread (the device's), with the colour word
  // in every vertex when bColoured, and the mesh's outline. 1; 0 refused (state not 2, more than
  // kWarpMeshMaxCells cells, no quads, a buffer beyond kWarpMeshMaxBufferBytes, no context);
  // -1 failed (the buffer released, the description cleared).
  static int BuildVertexBuffer(SLWWarpMesh* mesh, SLWVertexBuffer* vb, SLWVertexBufferDesc* vbDesc,
                               SLWGlDevice* device, int32_t bTexDriven, int32_t bColoured,
                               uint32_t colour);
  // The outline's positions appended to points (emptied first when it holds fewer points than
  // the outline), transformed by matrix (16 floats, row vectors) and mapped to pixels
  // ((x' + 1) width, (1 - y') height) when given with a positive width and height. 1; -1 no
  // memory; 0 when the mesh is not drawable, its vertex buffer never built or the outline empty.
  static int OutlinePoints(SLWArray<SLWLinePoint>* points, const SLWWarpMesh* mesh,
                           const float* matrix, int32_t width, int32_t height);
};

// One point per row parameter of the cell's left (right with bRight) side, or per column
// parameter of its top (bottom with bBottom) edge, appended to points and transformed as in
// OutlinePoints; outCount receives the number appended. 1; 0 for a cell not in state 2 or
// without parameters; -1 when an evaluation fails or memory runs out (points cut back, count 0).
int CellSidePoints(SLWWarpMeshCell* cell, SLWArray<SLWLinePoint>* points, int32_t* outCount,
                   int32_t bRight, const float* matrix, int32_t width, int32_t height);
int CellEdgePoints(SLWWarpMeshCell* cell, SLWArray<SLWLinePoint>* points, int32_t* outCount,
                   int32_t bBottom, const float* matrix, int32_t width, int32_t height);

// The mesh back into a regular grid, with delta columns (bColumns) or rows added: points spaced
// evenly along the mesh's rows (columns) by cells. 1; 0 (the grid untouched) for a mesh not in
// state 1..2, one with holes, or a new count beyond kWarpMeshMaxCells cells; -1 when
// an evaluation fails or memory runs out (the grid cleared).
int WarpMeshToGrid(SLWWarpMesh* mesh, SLWWarpGrid* grid, int32_t bColumns, int32_t delta);

}  // namespace lw
