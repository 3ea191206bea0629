#pragma once
// The warp mesh of a display output: the cells of a regular warp grid in a list, row by row, with
// the uniform subdivision of each column and row of cells, the two column vertex buffers of the
// build, the mesh's outline and the grid header words it was built from.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/output/warp_mesh_cell.h"

namespace lw {

// The cells of a mesh, linked through their next pointers.
struct SLWWarpCellList {
  SLWWarpMeshCell* head = nullptr;
  SLWWarpMeshCell* tail = nullptr;
  SLWWarpMeshCell* cursor = nullptr;
  int32_t count = 0;

  // A new empty cell at the end (its prev is the former tail); null without memory.
  SLWWarpMeshCell* Append();
  // Destroys every cell; the list is empty afterwards.
  void DestroyAll();
};

struct SLWWarpMesh {
  int32_t state = 0;  // 0 empty, 1 cells built, 2 cells subdivided
  SLWWarpCellList cells;
  SLWArray<SLWWarpMeshCell*> rowHeads;
  SLWMeshVertexArray columnA;
  SLWMeshVertexArray columnB;
  SLWArray<int32_t> rowSubdiv;
  SLWArray<int32_t> colSubdiv;
  int32_t buildCount = 0;
  SLWMeshVertexArray outline;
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
};

}  // namespace lw
