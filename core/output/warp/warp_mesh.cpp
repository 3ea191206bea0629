/*
 * Keeps a warp mesh's cells in a doubly linked list that owns them, and sets up, empties and frees
 * the mesh around that list. Reset keeps the arrays' storage for the next build, while Release
 * runs Reset first and then gives the storage back too. The entries of rowHeads are plain pointers
 * to listed cells, so the array is emptied whenever the cells are destroyed.
 */
#include "core/output/warp/warp_mesh.h"

#include <new>

namespace lw {

SLWWarpMeshCell* SLWWarpCellList::Append() {
  SLWWarpMeshCell* cell = new (std::nothrow) SLWWarpMeshCell();
  if (cell != nullptr) Adopt(cell);
  return cell;
}

// The list owns the cell from here on: DestroyCells deletes it, so it must come from new and
// belong to no other list.
void SLWWarpCellList::Adopt(SLWWarpMeshCell* cell) {
  cell->prev = tail;
  cell->next = nullptr;
  if (tail != nullptr) {
    tail->next = cell;
  } else {
    head = cell;
  }
  tail = cell;
  ++count;
}

void SLWWarpCellList::DestroyCells() {
  for (SLWWarpMeshCell* cell = head; cell != nullptr;) {
    // Read before the delete, which takes the cell's own link with it.
    SLWWarpMeshCell* next = cell->next;
    delete cell;
    cell = next;
  }
  head = tail = cursor = nullptr;
  count = 0;
}

SLWWarpMesh::SLWWarpMesh() {
  columnA.Init();
  columnB.Init();
  rowSubdiv.Init();
  colSubdiv.Init();
  outline.Init();
  InitTransformRecord(&cameraModel);
}

SLWWarpMesh::~SLWWarpMesh() {
  outline.Reserve(0, false);
  colSubdiv.Reserve(0, false);
  rowSubdiv.Reserve(0, false);
  columnB.Reserve(0, false);
  columnA.Reserve(0, false);
  rowHeads.Reserve(0, false);
  cells.DestroyCells();
}

void SLWWarpMesh::Reset(SLWWarpMesh* mesh) {
  if (mesh == nullptr) return;
  mesh->cells.DestroyCells();
  mesh->rowHeads.count = 0;
  mesh->columnA.count = 0;
  mesh->columnB.count = 0;
  mesh->rowSubdiv.count = 0;
  mesh->colSubdiv.count = 0;
  mesh->outline.count = 0;
  mesh->state = 0;
  mesh->buildCount = 0;
  mesh->viewRatio = 1.0f;
  mesh->tInterp = mesh->extrapolate = mesh->bKeepRatio = mesh->bCWOrientate = 0;
  mesh->bDummyVC = mesh->bAsGUIDefault = mesh->bPrjAlignedWS = 0;
}

void SLWWarpMesh::Release(SLWWarpMesh* mesh) {
  if (mesh == nullptr) return;
  Reset(mesh);
  mesh->rowHeads.Reserve(0, false);
  mesh->columnA.Reserve(0, false);
  mesh->columnB.Reserve(0, false);
  mesh->rowSubdiv.Reserve(0, false);
  mesh->colSubdiv.Reserve(0, false);
  mesh->outline.Reserve(0, false);
  InitTransformRecord(&mesh->cameraModel);
}

}  // namespace lw
