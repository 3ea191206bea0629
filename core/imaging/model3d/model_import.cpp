/*
 * Reads a model file into a scene tree and flattens it into one mesh with shared vertex and index
 * arrays and a part for each usable mesh of a node. BuildModel3DMesh reads the description's
 * matrix file, calls ImportModelFile, then applies the sub-mesh selection. ImportModelFile forms
 * the start matrix and walks the nodes depth first through ImportModelNode, which multiplies the
 * transforms down the tree and hands the product to ImportMesh. A mesh that cannot be used is
 * rolled back and skipped, while an error during the walk frees the whole result.
 */
#include "core/imaging/model3d/model_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/formats/matrix_file.h"
#include "core/imaging/geometry/pose_view_matrices.h"
#include "core/runtime/base/d3d_matrix.h"
#include "core/runtime/base/fixed_text.h"
#include "platform/models/imported_scene.h"

namespace lw {
namespace {

using lwos::models::ImportedMesh;
using lwos::models::ImportedNode;
using lwos::models::ImportedScene;

// A 4 x 4 matrix of the importer's convention: column vectors, stored row by row; the identity
// when made.
struct Matrix4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float* operator[](int r) { return m[r]; }
  const float* operator[](int r) const { return m[r]; }
  static Matrix4 Of(const float (&values)[16]) {
    Matrix4 out;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = values[i];
    return out;
  }
  // With column vectors, a * b applies b first and then a; ImportModelNode relies on this for
  // parent * child.
  Matrix4 operator*(const Matrix4& b) const {
    Matrix4 out;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += m[r][k] * b.m[k][c];
        out.m[r][c] = sum;
      }
    }
    return out;
  }
};

// Bits of fCreateMesh. The default 7 sets the first three: node transforms baked into the vertices
// without the root's, and textures normalised.
constexpr int32_t kPreTransformed = 1;
constexpr int32_t kSkipRootTransform = 2;
constexpr int32_t kNormaliseTexture = 4;
constexpr int32_t kInvertU = 8;
constexpr int32_t kInvertV = 16;
constexpr int32_t kIgnorePlacement = 32;

// The import's state: the mesh it fills, the build flags and scale of its placement.
struct NodeImport {
  const ImportedScene* scene;
  SLWModelMesh* mesh;
  int32_t flags;
  float scale[3];
  // Set when kPreTransformed and kSkipRootTransform are both on: the importer's own step would
  // include the root transform, so the vertices are transformed here instead.
  bool bake;
};

void FreeMesh(SLWModelMesh* mesh) {
  mesh->ReleaseArrays();
  mesh->ResetHeader();
}

// Takes the code by value, so a caller may pass *err itself, and returns 0 to be handed straight
// on.
int Fail(SLWModelMesh* mesh, int* err, int error) {
  FreeMesh(mesh);
  if (err != nullptr) *err = error;
  return 0;
}

// The placement in the row-vector convention, its translation divided by the scale (the scale
// is applied after the transformation), returned transposed as a column-vector matrix.
Matrix4 StartMatrix(const SLWModelPlacement& p) {
  float placed[16];
  if (p.bUseMatrix != 0) {
    float rotation[16];
    float matrix[16];
    EulerPoseToMatrix(p.rotation, rotation, nullptr);
    PoseToMatrix(matrix, &p);
    // The matrix's translation is taken out before the product and added to the base point
    // afterwards, so the result's translation is their plain sum.
    const float aside[3] = {matrix[12], matrix[13], matrix[14]};
    matrix[12] = matrix[13] = matrix[14] = 0.0f;
    d3d::Matrix r, m;
    for (int i = 0; i < 16; ++i) r[i / 4][i % 4] = rotation[i], m[i / 4][i % 4] = matrix[i];
    d3d::ToFloats(d3d::Multiply(r, m), placed);
    for (int k = 0; k < 3; ++k) placed[12 + k] = p.basePoint[k] + aside[k];
  } else {
    PoseToMatrix(placed, &p);
  }
  // The vertices are multiplied by the scale after this matrix, which would stretch the
  // translation too. With base point 100 and scale 2 the matrix holds 50, and 50 * 2 gives 100
  // again. The bound keeps a scale near 0 out of the division.
  for (int k = 0; k < 3; ++k) {
    if (p.scale[k] >= 0.001f) placed[12 + k] /= p.scale[k];
  }
  Matrix4 s;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) s[r][c] = placed[c * 4 + r];
  }
  return s;
}

void ExtendBounds(SLWBounds3D* bounds, const SLWModelVertex& v) {
  bounds->AddPoint(&v.x);
}

// Positions of the model mesh into the part's vertices: false when a projective division by 0
// drops the mesh.
bool ImportPositions(const NodeImport& in, const ImportedMesh& source, const Matrix4& s,
                     SLWModelVertex* out, SLWModelMeshPart* part) {
  const bool textured = !source.uv.empty();
  double m[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = s[r][c];
  }
  const size_t n = source.VertexCount();
  for (size_t i = 0; i < n; ++i) {
    const float px = source.positions[3 * i], py = source.positions[3 * i + 1],
                pz = source.positions[3 * i + 2];
    float x = px, y = py, z = pz;
    if (in.bake) {
      const double w = m[3][0] * px + m[3][1] * py + m[3][2] * pz + m[3][3];
      // The vertices written so far are discarded by ImportMesh, which puts the counts back.
      if (w == 0.0) return false;
      x = static_cast<float>((m[0][0] * px + m[0][1] * py + m[0][2] * pz + m[0][3]) / w);
      y = static_cast<float>((m[1][0] * px + m[1][1] * py + m[1][2] * pz + m[1][3]) / w);
      z = static_cast<float>((m[2][0] * px + m[2][1] * py + m[2][2] * pz + m[2][3]) / w);
    }
    out[i] = {x * in.scale[0],
              y * in.scale[1],
              z * in.scale[2],
              textured ? source.uv[2 * i] : 0.0f,
              textured ? source.uv[2 * i + 1] : 0.0f,
              1.0f};
    ExtendBounds(&part->bounds, out[i]);
  }
  return true;
}

// Normalises and inverts the texture coordinates of a textured part as the build flags ask.
void AdjustTexture(int32_t flags, SLWModelVertex* v, unsigned n, SLWModelMeshPart* part) {
  float minU = v[0].u, maxU = v[0].u, minV = v[0].v, maxV = v[0].v;
  for (unsigned i = 1; i < n; ++i) {
    minU = std::min(minU, v[i].u), maxU = std::max(maxU, v[i].u);
    minV = std::min(minV, v[i].v), maxV = std::max(maxV, v[i].v);
  }
  const float rangeU = maxU - minU, rangeV = maxV - minV;
  // A range of almost 0 in either direction cannot be divided by, so both coordinates stay as read
  // and bTexCoords is not set. The negated test also stops on NaN.
  if (!(rangeU > 1e-7f) || !(rangeV > 1e-7f)) return;
  part->bTexCoords = 1;
  const bool normalise = (flags & kNormaliseTexture) != 0;
  // The base is the upper end of the range to mirror: normalised, u 0.25 becomes 0.75; not
  // normalised, u from 0.2 to 0.7 becomes 0.5 down to 0.
  const float baseU = normalise ? 1.0f : maxU, baseV = normalise ? 1.0f : maxV;
  for (unsigned i = 0; i < n; ++i) {
    if (normalise) v[i].u = (v[i].u - minU) / rangeU, v[i].v = (v[i].v - minV) / rangeV;
    if (flags & kInvertU) v[i].u = baseU - v[i].u;
    if (flags & kInvertV) v[i].v = baseV - v[i].v;
  }
}

// Triangle indices, rebased onto the part's first vertex: false for a mesh with faces that are
// not triangles (the scene's reader has checked that every index names a vertex of the mesh).
bool ImportFaces(const ImportedMesh& source, int32_t firstVertex, int32_t* out) {
  if (source.otherFaces) return false;
  // The parts share one vertex array: index 2 of a part whose first vertex is 4 is stored as 6.
  for (const uint32_t index : source.triangles) *out++ = firstVertex + static_cast<int32_t>(index);
  return true;
}

size_t FaceCount(const ImportedMesh& m) {
  // Other faces count as one, so a mesh of points alone can pass Usable and is turned down later
  // by ImportFaces.
  return m.triangles.size() / 3 + (m.otherFaces ? 1 : 0);
}

bool Usable(const ImportedMesh& m) {
  // The upper limits keep the vertex count and 3 * FaceCount within int32_t in ImportMesh.
  return FaceCount(m) > 0 && m.VertexCount() > 2 && m.VertexCount() <= INT32_MAX / 2 &&
         m.triangles.size() / 3 <= INT32_MAX / 6;
}

// One model mesh of a node as a part: 1 added, 0 left out, -1 no memory.
int ImportMesh(const NodeImport& in, const ImportedNode& node, const ImportedMesh& source,
               const Matrix4& s) {
  SLWModelMesh& mesh = *in.mesh;
  SLWModelMeshPart part;
  part.bFromModelFile = 1;
  part.firstVertex = mesh.vertices.count;
  part.vertexCount = static_cast<int32_t>(source.VertexCount());
  part.firstIndex = mesh.indices.count;
  part.indexCount = 3 * static_cast<int32_t>(FaceCount(source));
  // The sums are formed in 64 bits, since two valid int32_t counts can overflow together. If the
  // second Extend fails, the first has already grown its array, so both counts are put back.
  if (int64_t{part.firstVertex} + part.vertexCount > INT32_MAX ||
      int64_t{part.firstIndex} + part.indexCount > INT32_MAX ||
      mesh.vertices.Extend(part.vertexCount) != 1 || mesh.indices.Extend(part.indexCount) != 1) {
    mesh.vertices.count = part.firstVertex;
    mesh.indices.count = part.firstIndex;
    return -1;
  }
  part.vertexBuffer.Set(static_cast<uint32_t>(source.VertexCount()), 2, 4,
                        static_cast<uint32_t>(FaceCount(source)));
  StoreFixedText(part.name, std::string_view(node.name));
  // Without baking, the part carries the node's transform, transposed back to row vectors: s[0][3]
  // lands in matrix[12].
  if ((in.flags & kPreTransformed) == 0) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) part.matrix[r * 4 + c] = s[c][r];
    }
  }
  SLWModelVertex* vertices = mesh.vertices.data + part.firstVertex;
  const bool kept = ImportPositions(in, source, s, vertices, &part) &&
                    ImportFaces(source, part.firstVertex, mesh.indices.data + part.firstIndex);
  if (kept && !source.uv.empty()) {
    AdjustTexture(in.flags, vertices, static_cast<unsigned>(source.VertexCount()), &part);
  }
  // PushBack runs only for a kept mesh, so kept being true in this block means that it failed.
  // Resetting the counts lets the next mesh start at the same place.
  if (!kept || mesh.parts.PushBack(part) != 1) {
    mesh.vertices.count = part.firstVertex;
    mesh.indices.count = part.firstIndex;
    return kept ? -1 : 0;
  }
  return 1;
}

// s already holds what applies to this node, its caller having multiplied in the transform. A mesh
// used by two nodes gives two parts.
int ImportModelNode(const NodeImport& in, uint32_t index, int* err, const Matrix4& s) {
  const ImportedScene* scene = in.scene;
  if (scene == nullptr || index >= scene->nodes.size() || scene->meshes.empty()) {
    *err = 13;
    return 0;
  }
  const ImportedNode& node = scene->nodes[index];
  for (const uint32_t mesh : node.meshes) {
    if (mesh >= scene->meshes.size() || !Usable(scene->meshes[mesh])) continue;
    if (ImportMesh(in, node, scene->meshes[mesh], s) < 0) {
      *err = 43;
      return 0;
    }
  }
  for (const uint32_t child : node.children) {
    if (child >= scene->nodes.size()) continue;
    if (ImportModelNode(in, child, err, s * Matrix4::Of(scene->nodes[child].transform)) == 0) {
      return 0;
    }
  }
  return 1;
}

}  // namespace

unsigned ModelImportFlags(bool preTransform) {
  using namespace lwos::models;
  // Sorting by primitive type puts points and lines into meshes of their own, so ImportFaces can
  // drop them without losing triangles.
  unsigned steps = kJoinIdenticalVertices | kTriangulate | kSortByPrimitiveType |
                   kGenerateUvCoordinates | kTransformUvCoordinates;
  if (preTransform) steps |= kPreTransformVertices;
  return steps;
}

int ImportModelFile(SLWModelMesh* mesh, const char* path, const SLWModelPlacement* placement,
                    int cullMode, int* err) {
  int ignored = 0;
  if (err == nullptr) err = &ignored;
  if (mesh == nullptr || path == nullptr || path[0] == 0) {
    *err = 13;
    return 0;
  }
  mesh->Clear();
  SLWModelPlacement& p = mesh->header.placement;
  if (placement != nullptr) {
    p = *placement;
    SLWModelPlacement::Normalize(&p);
  }
  const bool preTransform =
      (p.fCreateMesh & kPreTransformed) && !(p.fCreateMesh & kSkipRootTransform);
  ImportedScene scene;
  std::string why;
  if (!lwos::models::ImportModelScene(path, ModelImportFlags(preTransform), &scene, &why)) {
    return Fail(mesh, err, 109);
  }
  Matrix4 start;
  // start stays the identity, though the scale in NodeImport still applies. The bit is cleared, so
  // the mesh's header stores 7 for an input of 39.
  if (p.fCreateMesh & kIgnorePlacement) {
    p.fCreateMesh &= ~kIgnorePlacement;
  } else {
    start = StartMatrix(p);
  }
  if (!(p.fCreateMesh & kSkipRootTransform)) start = start * Matrix4::Of(scene.nodes[0].transform);
  const NodeImport in{&scene,
                      mesh,
                      p.fCreateMesh,
                      {p.scale[0], p.scale[1], p.scale[2]},
                      (p.fCreateMesh & kPreTransformed) && (p.fCreateMesh & kSkipRootTransform)};
  if (ImportModelNode(in, 0, err, start) == 0) return Fail(mesh, err, *err);
  StoreFixedText(mesh->header.path, path);
  mesh->header.cullMode = std::clamp(cullMode, 0, 3);
  // The walk also succeeds when it leaves out all the meshes, so an empty result is caught here.
  if (mesh->parts.count == 0) return Fail(mesh, err, 21);
  // Taken from the stored vertices: transforms kept in part matrices are not included.
  mesh->header.bounds.FromVertices(mesh->vertices);
  *err = 0;
  return 1;
}

int BuildModel3DMesh(SLWModel3D* model, SLWModelMesh* mesh, int* err) {
  if (model == nullptr || mesh == nullptr) {
    if (err != nullptr) *err = 13;
    return 0;
  }
  // Written into the model itself, so that its placement can agree with the mesh's copy in
  // IsMeshOfModel3D. A matrix that cannot be read gives 0, and the import goes on without it.
  model->placement.bUseMatrix =
      model->bUseTransMat != 0 &&
              LoadMatrix4x4FromXmlFile(model->transMatNode, model->placement.matrix,
                                       model->transMatName) == 1
          ? 1
          : 0;
  if (ImportModelFile(mesh, model->name, &model->placement, model->tForceCullMode, err) == 0) {
    return 0;
  }
  if (model->subMeshes.count > 0) {
    // The entries add up, and one without a match is ignored. If none matches, the build still
    // returns 1 with no part in use.
    for (int32_t i = 0; i < mesh->parts.count; ++i) mesh->parts.data[i].bUse = 0;
    for (int32_t k = 0; k < model->subMeshes.count; ++k) {
      const SLWSubMeshRef& ref = model->subMeshes.data[k];
      // A valid index wins and the name is not looked at. With 2 parts, index 5 falls through to
      // the name.
      if (ref.index >= 0 && ref.index < mesh->parts.count) {
        mesh->parts.data[ref.index].bUse = 1;
        continue;
      }
      if (ref.name[0] == 0) continue;
      for (int32_t i = 0; i < mesh->parts.count; ++i) {
        if (std::strncmp(mesh->parts.data[i].name, ref.name, sizeof ref.name) == 0) {
          mesh->parts.data[i].bUse = 1;
          // Further parts of the same name stay out of use.
          break;
        }
      }
    }
  }
  if (err != nullptr) *err = 0;
  return 1;
}

// Compares path and placement; a different cull mode, sub-mesh selection or file content goes
// unnoticed.
int IsMeshOfModel3D(const SLWModelMesh* mesh, const SLWModel3D* model) {
  if (mesh == nullptr || model == nullptr) return 0;
  return std::strncmp(mesh->header.path, model->name, sizeof model->name) == 0 &&
                 SLWModelPlacement::Equals(&mesh->header.placement, &model->placement)
             ? 1
             : 0;
}

}  // namespace lw
