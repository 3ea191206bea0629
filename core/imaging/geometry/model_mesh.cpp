#include "core/imaging/geometry/model_mesh.h"

#include <cstring>
#include <new>

namespace lw {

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
