/*
 * Implements the mesh record together with its bounding box and placement. The box grows point by
 * point, and merging or scanning vertices goes through the same AddPoint. A mesh keeps all parts
 * in shared vertex and index arrays, with each part naming its ranges; indices count from the
 * start of the whole vertex array, which is why Append has to shift them. RangesValid checks
 * exactly these relations.
 */
#include "core/imaging/geometry/model_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace lw {

namespace {

bool Within(const float* a, const float* b, int n, bool inclusive) {
  for (int i = 0; i < n; ++i) {
    const float difference = std::fabs(a[i] - b[i]);
    // The test is negated so that a NaN difference, for which every comparison is false, counts as
    // unequal.
    if (!(inclusive ? difference <= 1e-7f : difference < 1e-7f)) return false;
  }
  return true;
}

}  // namespace

int SLWBounds3D::AddPoint(const float* p) {
  if (p == nullptr) return 0;
  if (bValid == 0) {
    *this = {1, p[0], p[0], p[1], p[1], p[2], p[2]};
    return 1;
  }
  // With a NaN coordinate the comparison is false and std::min returns its first argument, so that
  // side of a valid box stays as it was.
  minX = std::min(minX, p[0]);
  maxX = std::max(maxX, p[0]);
  minY = std::min(minY, p[1]);
  maxY = std::max(maxY, p[1]);
  minZ = std::min(minZ, p[2]);
  maxZ = std::max(maxZ, p[2]);
  return 1;
}

int SLWBounds3D::Merge(const SLWBounds3D& other) {
  if (other.bValid == 0) return 0;
  if (bValid == 0) {
    *this = other;
    return 1;
  }
  const float low[3] = {other.minX, other.minY, other.minZ};
  const float high[3] = {other.maxX, other.maxY, other.maxZ};
  // Each axis is handled separately, so two opposite corners are enough to take in the whole other
  // box.
  AddPoint(low);
  AddPoint(high);
  return 1;
}

int SLWBounds3D::FromVertices(const SLWArray<SLWModelVertex>& vertices) {
  *this = {};
  // Passes the address of x as three floats, so x, y and z must remain the first, adjacent members
  // of the vertex.
  for (int32_t i = 0; i < vertices.count; ++i) AddPoint(&vertices.data[i].x);
  return bValid;
}

double SLWBounds3D::MaxCornerDistance(const double* p) const {
  if (p == nullptr || bValid == 0) return 0.0;
  double best = 0.0;
  // The three bits of the counter choose the side on each axis: corner 5 is binary 101, hence
  // maxX, minY, maxZ.
  for (int corner = 0; corner < 8; ++corner) {
    const double dx = ((corner & 1) ? maxX : minX) - p[0];
    const double dy = ((corner & 2) ? maxY : minY) - p[1];
    const double dz = ((corner & 4) ? maxZ : minZ) - p[2];
    best = std::max(best, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return best;
}

void SLWModelPlacement::Normalize(SLWModelPlacement* placement) {
  if (placement == nullptr) return;
  placement->fCreateMesh &= 0xFF;
  for (float& s : placement->scale) {
    // Written as a negation so that NaN is replaced too, along with zero and negative scales.
    if (!(s >= 0.001f)) s = 0.001f;
  }
  for (float& a : placement->rotation) {
    // The remainder keeps the sign of the angle: 725 becomes 5 and -400 becomes -40.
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
  // Clearing all bytes comes first, since it would wipe the defaults set below; it also leaves the
  // path an empty string.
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
  // The header is replaced before the arrays, so after a return of 0 it already holds the source's
  // values.
  header = source.header;
  try {
    if (parts.Assign(source.parts) != 1 || indices.Assign(source.indices) != 1 ||
        vertices.Assign(source.vertices) != 1) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    // Turns an allocation failure into the same 0 as a refused copy, so callers handle one kind of
    // error.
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

bool SLWModelMesh::RangesValid() const {
  // Indices outside every part still reach the vertex array when the mesh is drawn whole.
  for (int32_t k = 0; k < indices.count; ++k) {
    if (indices.data[k] < 0 || indices.data[k] >= vertices.count) return false;
  }
  for (int32_t p = 0; p < parts.count; ++p) {
    const SLWModelMeshPart& part = parts.data[p];
    // Added in 64 bits, because two large 32-bit values could overflow and pass as a small end.
    const int64_t vertexEnd = int64_t{part.firstVertex} + part.vertexCount;
    const int64_t indexEnd = int64_t{part.firstIndex} + part.indexCount;
    if (part.firstVertex < 0 || part.vertexCount < 0 || vertexEnd > vertices.count ||
        part.firstIndex < 0 || part.indexCount < 0 || indexEnd > indices.count) {
      return false;
    }
    for (int64_t k = part.firstIndex; k < indexEnd; ++k) {
      // Indices are absolute, so they are compared with the part's own start and its exclusive
      // end, not with 0 and its count.
      if (indices.data[k] < part.firstVertex || indices.data[k] >= vertexEnd) return false;
    }
  }
  return true;
}

int SLWModelMesh::Append(const SLWModelMesh& source) {
  // Appending a mesh to itself is refused: the arrays being read would grow during the copy.
  if (&source == this || source.parts.count <= 0 || source.vertices.count <= 0) return 0;
  int32_t v = vertices.count;
  int32_t i = indices.count;
  for (int32_t p = 0; p < source.parts.count; ++p) {
    SLWModelMeshPart part = source.parts.data[p];
    if (part.vertexCount <= 0 || part.indexCount <= 0) continue;
    if (vertices.Extend(part.vertexCount) != 1 || indices.Extend(part.indexCount) != 1 ||
        parts.AddNew() == nullptr) {
      // v and i still mark the end of the last completed part, so resetting the counts drops the
      // half-added one and keeps those before it.
      vertices.count = v;
      indices.count = i;
      return 0;
    }
    std::memcpy(&vertices.data[v], &source.vertices.data[part.firstVertex],
                sizeof(SLWModelVertex) * static_cast<size_t>(part.vertexCount));
    // For a part moved from vertex 10 to vertex 100 the shift is 90, and its index 12 becomes 102.
    const int32_t shift = v - part.firstVertex;
    for (int32_t k = 0; k < part.indexCount; ++k) {
      indices.data[i + k] = source.indices.data[part.firstIndex + k] + shift;
    }
    part.firstVertex = v;
    part.firstIndex = i;
    parts.data[parts.count - 1] = part;
    v += part.vertexCount;
    i += part.indexCount;
  }
  // Takes the bounds of the whole source, including any parts skipped above.
  header.bounds.Merge(source.header.bounds);
  return 1;
}

}  // namespace lw
