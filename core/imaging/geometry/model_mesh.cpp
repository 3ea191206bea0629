#include "core/imaging/geometry/model_mesh.h"

#include <cmath>
#include <cstring>
#include <new>

namespace lw {

namespace {

bool Within(const float* a, const float* b, int n, bool inclusive) {
  for (int i = 0; i < n; ++i) {
    const float difference = std::fabs(a[i] - b[i]);
    if (!(inclusive ? difference <= 1e-7f : difference < 1e-7f)) return false;
  }
  return true;
}

}  // namespace

void SLWModelPlacement::Normalize(SLWModelPlacement* placement) {
  if (placement == nullptr) return;
  placement->fCreateMesh &= 0xFF;
  for (float& s : placement->scale) {
    if (!(s >= 0.001f)) s = 0.001f;
  }
  for (float& a : placement->rotation) {
    if (a >= 360.0f || a <= -360.0f) a = std::fmod(a, 360.0f);
  }
}

int SLWModelPlacement::Equals(const SLWModelPlacement* a, const SLWModelPlacement* b) {
  if (a == nullptr || b == nullptr || a->fCreateMesh != b->fCreateMesh) return 0;
  if (!Within(a->scale, b->scale, 3, true)) return 0;
  if (a->bUseMatrix == 0) {
    return Within(a->basePoint, b->basePoint, 3, false) &&
                   Within(a->rotation, b->rotation, 3, false)
               ? 1
               : 0;
  }
  return Within(a->matrix, b->matrix, 16, true) ? 1 : 0;
}

SLWModelMesh::SLWModelMesh() {
  ResetHeader();
  parts.Init();
  indices.Init();
  vertices.Init();
}

SLWModelMesh::~SLWModelMesh() {
  ReleaseArrays();
  ResetHeader();
}

void SLWModelMesh::ResetHeader() {
  std::memset(&header, 0, sizeof(header));
  header.placement.fCreateMesh = 7;
  for (float& s : header.placement.scale) s = 1.0f;
}

void SLWModelMesh::Clear() {
  parts.count = 0;
  indices.count = 0;
  vertices.count = 0;
  ResetHeader();
}

void SLWModelMesh::ReleaseArrays() {
  parts.Reserve(0, false);
  indices.Reserve(0, false);
  vertices.Reserve(0, false);
}

int SLWModelMesh::Assign(const SLWModelMesh& source) {
  if (&source == this) return 1;
  header = source.header;
  try {
    if (parts.Assign(source.parts) != 1 || indices.Assign(source.indices) != 1 ||
        vertices.Assign(source.vertices) != 1) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int SLWModelMesh::AssignOrClear(const SLWModelMesh* source) {
  if (source == nullptr) {
    ReleaseArrays();
    ResetHeader();
    return 1;
  }
  return Assign(*source);
}

bool SLWModelMesh::HasGeometry() const {
  return parts.count > 0 && vertices.count > 0;
}

}  // namespace lw
