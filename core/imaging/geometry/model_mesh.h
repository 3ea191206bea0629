#pragma once
// The triangle mesh of a 3D model as the core keeps it: a fixed 400-byte header (placement and
// build flags, model file path, cull mode, bounds), the parts (sub-meshes), one shared index
// array and one shared vertex array. Records that hand meshes between agents copy them whole
// with SLWModelMesh::Assign; a mesh takes no lock.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/display/display_helpers.h"

namespace lw {

// Valid flag, then minX, maxX, minY, maxY, minZ, maxZ; all zero is invalid.
struct SLWModelVertex;

struct SLWBounds3D {
  int32_t bValid;
  float minX, maxX, minY, maxY, minZ, maxZ;

  // Extends the box by p (x, y, z); an invalid box becomes the point. 0 for a missing point.
  int AddPoint(const float* p);
  // The union with other; 0 (unchanged) when other is invalid.
  int Merge(const SLWBounds3D& other);
  // The box of all vertices (valid); 0 and cleared for an empty array.
  int FromVertices(const SLWArray<SLWModelVertex>& vertices);
  // The largest distance from p (three doubles) to a corner of the box; 0 for a missing point or
  // an invalid box.
  double MaxCornerDistance(const double* p) const;
};
static_assert(sizeof(SLWBounds3D) == 28);

// Build flags and placement of a model in the core's coordinate system.
struct SLWModelPlacement {
  int32_t fCreateMesh;
  float scale[3];
  int32_t bUseMatrix;
  float matrix[16];
  float basePoint[3];
  float rotation[3];

  // Keeps the low 8 bits of fCreateMesh, raises each scale to at least 0.001 and brings each
  // rotation angle (degrees) of magnitude 360 or more into (-360, 360), sign kept.
  static void Normalize(SLWModelPlacement* placement);
  // 1 when the build flags are equal and each scale value differs by at most 1e-7, then (a's
  // bUseMatrix 0) each base-point and rotation value by less than 1e-7, or each of the sixteen
  // matrix values by at most 1e-7; 0 otherwise and for a missing record.
  static int Equals(const SLWModelPlacement* a, const SLWModelPlacement* b);
};
static_assert(sizeof(SLWModelPlacement) == 108);

// The same two under the names the record helpers use.
inline int ModelPlacementEqual(const SLWModelPlacement* a, const SLWModelPlacement* b) {
  return SLWModelPlacement::Equals(a, b);
}
inline void NormalizeModelPlacement(SLWModelPlacement* placement) {
  SLWModelPlacement::Normalize(placement);
}

struct SLWModelMeshHeader {
  SLWModelPlacement placement;
  char path[260];    // model file, empty for generated meshes
  int32_t cullMode;  // 0 the file's winding, 1 none, 2 clockwise, 3 counter-clockwise
  SLWBounds3D bounds;
};
static_assert(sizeof(SLWModelMeshHeader) == 400);

// Position x, y, z and texture coordinate u, v, w.
struct SLWModelVertex {
  float x, y, z, u, v, w;
};
static_assert(sizeof(SLWModelVertex) == 24);

// One sub-mesh; a new part is drawn (bUse 1) with an identity matrix.
struct SLWModelMeshPart {
  int32_t bUse = 1;
  int32_t bFromModelFile = 0;
  int32_t bTexCoords = 0;
  char name[72] = {};
  SLWVertexBufferDesc vertexBuffer = {};
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t firstVertex = 0;
  int32_t vertexCount = 0;
  int32_t firstIndex = 0;
  int32_t indexCount = 0;  // 3 per triangle; 0 for a plain triangle list
  SLWBounds3D bounds = {};
};
static_assert(sizeof(SLWModelMeshPart) == 216);

struct SLWModelMesh {
  SLWModelMeshHeader header;
  int32_t headerSize = 400;
  SLWArray<SLWModelMeshPart> parts;
  SLWArray<int32_t> indices;
  SLWArray<SLWModelVertex> vertices;
  int32_t iWords[2] = {};

  // Header defaults, the three arrays with room for 5 each.
  SLWModelMesh();
  // Frees the three arrays and resets the header.
  ~SLWModelMesh();
  SLWModelMesh(const SLWModelMesh&) = delete;
  SLWModelMesh& operator=(const SLWModelMesh&) = delete;

  // fCreateMesh 7, scale 1, 1, 1, every other header byte 0.
  void ResetHeader();
  // Counts 0 (storage kept), header reset.
  void Clear();
  // Frees the storage of the three arrays; the header is kept.
  void ReleaseArrays();
  // Copies the header and the three arrays of source. 1; 0 when an array copy fails (another
  // element size or no memory: the arrays copied before it stay).
  int Assign(const SLWModelMesh& source);
  // A null source frees the arrays and resets the header (1); otherwise Assign.
  int AssignOrClear(const SLWModelMesh* source);
  // At least one part and one vertex.
  bool HasGeometry() const;
  // Every index lies inside the vertices, every part's vertex and index ranges inside the
  // arrays and every index of a part inside its part's vertex range.
  bool RangesValid() const;
  // Appends the indexed parts of source (triangle lists are skipped) with their vertices and
  // rebased indices, and merges its bounds into the header's. 1; 0 when source has no parts or
  // no vertices, or memory runs out (the part that failed is not added).
  int Append(const SLWModelMesh& source);
};

}  // namespace lw
