#include "core/imaging/model3d/model_import.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/formats/matrix_file.h"
#include "core/imaging/geometry/pose_view_matrices.h"
#include "core/runtime/d3d_matrix.h"
#include "core/runtime/fixed_text.h"

namespace lw {
namespace {

constexpr int32_t kPreTransformed = 1;
constexpr int32_t kSkipRootTransform = 2;
constexpr int32_t kNormaliseTexture = 4;
constexpr int32_t kInvertU = 8;
constexpr int32_t kInvertV = 16;
constexpr int32_t kIgnorePlacement = 32;

// The import's state: the mesh it fills, the build flags and scale of its placement.
struct NodeImport {
  const aiScene* scene;
  SLWModelMesh* mesh;
  int32_t flags;
  float scale[3];
  bool bake;
};

void FreeMesh(SLWModelMesh* mesh) {
  mesh->ReleaseArrays();
  mesh->ResetHeader();
}

int Fail(SLWModelMesh* mesh, int* err, int error) {
  FreeMesh(mesh);
  if (err != nullptr) *err = error;
  return 0;
}

// The placement in the row-vector convention, its translation divided by the scale (the scale
// is applied after the transformation), returned transposed as a column-vector matrix.
aiMatrix4x4 StartMatrix(const SLWModelPlacement& p) {
  float placed[16];
  if (p.bUseMatrix != 0) {
    float rotation[16];
    float matrix[16];
    EulerPoseToMatrix(p.rotation, rotation, nullptr);
    PoseToMatrix(matrix, &p);
    const float aside[3] = {matrix[12], matrix[13], matrix[14]};
    matrix[12] = matrix[13] = matrix[14] = 0.0f;
    d3d::Matrix r, m;
    for (int i = 0; i < 16; ++i) r[i / 4][i % 4] = rotation[i], m[i / 4][i % 4] = matrix[i];
    d3d::ToFloats(d3d::Multiply(r, m), placed);
    for (int k = 0; k < 3; ++k) placed[12 + k] = p.basePoint[k] + aside[k];
  } else {
    PoseToMatrix(placed, &p);
  }
  for (int k = 0; k < 3; ++k) {
    if (p.scale[k] >= 0.001f) placed[12 + k] /= p.scale[k];
  }
  aiMatrix4x4 s;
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
bool ImportPositions(const NodeImport& in, const aiMesh& source, const aiMatrix4x4& s,
                     SLWModelVertex* out, SLWModelMeshPart* part) {
  const aiVector3D* uv = source.mTextureCoords[0];
  const bool textured = uv != nullptr && source.mNumUVComponents[0] >= 2;
  double m[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = s[r][c];
  }
  for (unsigned i = 0; i < source.mNumVertices; ++i) {
    const aiVector3D& p = source.mVertices[i];
    float x = p.x, y = p.y, z = p.z;
    if (in.bake) {
      const double w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
      if (w == 0.0) return false;
      x = static_cast<float>((m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3]) / w);
      y = static_cast<float>((m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3]) / w);
      z = static_cast<float>((m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]) / w);
    }
    out[i] = {x * in.scale[0],           y * in.scale[1],           z * in.scale[2],
              textured ? uv[i].x : 0.0f, textured ? uv[i].y : 0.0f, 1.0f};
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
  if (!(rangeU > 1e-7f) || !(rangeV > 1e-7f)) return;
  part->bTexCoords = 1;
  const bool normalise = (flags & kNormaliseTexture) != 0;
  const float baseU = normalise ? 1.0f : maxU, baseV = normalise ? 1.0f : maxV;
  for (unsigned i = 0; i < n; ++i) {
    if (normalise) v[i].u = (v[i].u - minU) / rangeU, v[i].v = (v[i].v - minV) / rangeV;
    if (flags & kInvertU) v[i].u = baseU - v[i].u;
    if (flags & kInvertV) v[i].v = baseV - v[i].v;
  }
}

// Triangle indices, rebased onto the part's first vertex: false for a face that is not a
// triangle or names a vertex the model mesh does not have.
bool ImportFaces(const aiMesh& source, int32_t firstVertex, int32_t* out) {
  for (unsigned f = 0; f < source.mNumFaces; ++f) {
    const aiFace& face = source.mFaces[f];
    if (face.mNumIndices != 3 || face.mIndices == nullptr) return false;
    for (int k = 0; k < 3; ++k) {
      if (face.mIndices[k] >= source.mNumVertices) return false;
      *out++ = firstVertex + static_cast<int32_t>(face.mIndices[k]);
    }
  }
  return true;
}

bool Usable(const aiMesh* m) {
  return m != nullptr && m->mNumFaces > 0 && m->mNumVertices > 2 && m->mFaces != nullptr &&
         m->mVertices != nullptr && m->mNumVertices <= INT32_MAX / 2 &&
         m->mNumFaces <= INT32_MAX / 6;
}

// One model mesh of a node as a part: 1 added, 0 left out, -1 no memory.
int ImportMesh(const NodeImport& in, const aiNode& node, const aiMesh& source,
               const aiMatrix4x4& s) {
  SLWModelMesh& mesh = *in.mesh;
  SLWModelMeshPart part;
  part.bFromModelFile = 1;
  part.firstVertex = mesh.vertices.count;
  part.vertexCount = static_cast<int32_t>(source.mNumVertices);
  part.firstIndex = mesh.indices.count;
  part.indexCount = 3 * static_cast<int32_t>(source.mNumFaces);
  if (int64_t{part.firstVertex} + part.vertexCount > INT32_MAX ||
      int64_t{part.firstIndex} + part.indexCount > INT32_MAX ||
      mesh.vertices.Extend(part.vertexCount) != 1 || mesh.indices.Extend(part.indexCount) != 1) {
    mesh.vertices.count = part.firstVertex;
    mesh.indices.count = part.firstIndex;
    return -1;
  }
  part.vertexBuffer.Set(source.mNumVertices, 2, 4, source.mNumFaces);
  StoreFixedText(part.name, std::string_view(node.mName.C_Str(), node.mName.length));
  if ((in.flags & kPreTransformed) == 0) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) part.matrix[r * 4 + c] = s[c][r];
    }
  }
  SLWModelVertex* vertices = mesh.vertices.data + part.firstVertex;
  const bool kept = ImportPositions(in, source, s, vertices, &part) &&
                    ImportFaces(source, part.firstVertex, mesh.indices.data + part.firstIndex);
  if (kept && source.mTextureCoords[0] != nullptr && source.mNumUVComponents[0] >= 2) {
    AdjustTexture(in.flags, vertices, source.mNumVertices, &part);
  }
  if (!kept || mesh.parts.PushBack(part) != 1) {
    mesh.vertices.count = part.firstVertex;
    mesh.indices.count = part.firstIndex;
    return kept ? -1 : 0;
  }
  return 1;
}

int ImportModelNode(const NodeImport& in, const aiNode* node, int* err, const aiMatrix4x4& s) {
  const aiScene* scene = in.scene;
  if (scene == nullptr || node == nullptr || scene->mMeshes == nullptr || scene->mNumMeshes == 0) {
    *err = 13;
    return 0;
  }
  for (unsigned i = 0; i < node->mNumMeshes && node->mMeshes != nullptr; ++i) {
    const unsigned index = node->mMeshes[i];
    if (index >= scene->mNumMeshes || !Usable(scene->mMeshes[index])) continue;
    if (ImportMesh(in, *node, *scene->mMeshes[index], s) < 0) {
      *err = 43;
      return 0;
    }
  }
  for (unsigned i = 0; i < node->mNumChildren && node->mChildren != nullptr; ++i) {
    const aiNode* child = node->mChildren[i];
    if (child == nullptr) continue;
    if (ImportModelNode(in, child, err, s * child->mTransformation) == 0) return 0;
  }
  return 1;
}

bool IndicesInRange(const aiMesh* m) {
  if (m == nullptr || m->mFaces == nullptr) return true;
  for (unsigned f = 0; f < m->mNumFaces; ++f) {
    const aiFace& face = m->mFaces[f];
    if (face.mNumIndices > 0 && face.mIndices == nullptr) return false;
    for (unsigned k = 0; k < face.mNumIndices; ++k) {
      if (face.mIndices[k] >= m->mNumVertices) return false;
    }
  }
  return true;
}

// Drops the node references to removed meshes and renumbers the others.
void RenumberNodeMeshes(aiNode* node, const std::vector<int64_t>& newIndex) {
  if (node == nullptr) return;
  unsigned kept = 0;
  for (unsigned i = 0; i < node->mNumMeshes && node->mMeshes != nullptr; ++i) {
    const unsigned old = node->mMeshes[i];
    if (old < newIndex.size() && newIndex[old] >= 0) {
      node->mMeshes[kept++] = static_cast<unsigned>(newIndex[old]);
    }
  }
  node->mNumMeshes = kept;
  for (unsigned i = 0; i < node->mNumChildren && node->mChildren != nullptr; ++i) {
    RenumberNodeMeshes(node->mChildren[i], newIndex);
  }
}

// The library's post-processing reads every face index unchecked, so a file whose faces name
// vertices its mesh does not have would make it read past the vertices: such meshes are removed
// from the scene before the post-processing runs.
void RemoveMeshesWithBadIndices(aiScene* scene) {
  if (scene->mMeshes == nullptr) return;
  std::vector<int64_t> newIndex(scene->mNumMeshes, -1);
  unsigned kept = 0;
  for (unsigned k = 0; k < scene->mNumMeshes; ++k) {
    aiMesh* m = scene->mMeshes[k];
    if (!IndicesInRange(m)) {
      delete m;
      continue;
    }
    newIndex[k] = kept;
    scene->mMeshes[kept++] = m;
  }
  if (kept == scene->mNumMeshes) return;
  scene->mNumMeshes = kept;
  RenumberNodeMeshes(scene->mRootNode, newIndex);
}

// Reads the file and post-processes it: null when it cannot be read.
const aiScene* ReadScene(Assimp::Importer* importer, const char* path, unsigned flags) {
  const aiScene* read = importer->ReadFile(path, 0);
  if (read == nullptr || read->mRootNode == nullptr) return nullptr;
  RemoveMeshesWithBadIndices(const_cast<aiScene*>(read));
  return importer->ApplyPostProcessing(flags);
}

}  // namespace

unsigned ModelImportFlags(bool preTransform) {
  unsigned flags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_SortByPType |
                   aiProcess_GenUVCoords | aiProcess_TransformUVCoords;
  if (preTransform) flags |= aiProcess_PreTransformVertices;
  return flags;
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
  Assimp::Importer importer;
  const aiScene* scene = ReadScene(&importer, path, ModelImportFlags(preTransform));
  if (scene == nullptr || scene->mRootNode == nullptr) return Fail(mesh, err, 109);
  aiMatrix4x4 start;
  if (p.fCreateMesh & kIgnorePlacement) {
    p.fCreateMesh &= ~kIgnorePlacement;
  } else {
    start = StartMatrix(p);
  }
  if (!(p.fCreateMesh & kSkipRootTransform)) start = start * scene->mRootNode->mTransformation;
  const NodeImport in{scene,
                      mesh,
                      p.fCreateMesh,
                      {p.scale[0], p.scale[1], p.scale[2]},
                      (p.fCreateMesh & kPreTransformed) && (p.fCreateMesh & kSkipRootTransform)};
  if (ImportModelNode(in, scene->mRootNode, err, start) == 0) return Fail(mesh, err, *err);
  StoreFixedText(mesh->header.path, path);
  mesh->header.cullMode = std::clamp(cullMode, 0, 3);
  if (mesh->parts.count == 0) return Fail(mesh, err, 21);
  mesh->header.bounds.FromVertices(mesh->vertices);
  *err = 0;
  return 1;
}

int BuildModel3DMesh(SLWModel3D* model, SLWModelMesh* mesh, int* err) {
  if (model == nullptr || mesh == nullptr) {
    if (err != nullptr) *err = 13;
    return 0;
  }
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
    for (int32_t i = 0; i < mesh->parts.count; ++i) mesh->parts.data[i].bUse = 0;
    for (int32_t k = 0; k < model->subMeshes.count; ++k) {
      const SLWSubMeshRef& ref = model->subMeshes.data[k];
      if (ref.index >= 0 && ref.index < mesh->parts.count) {
        mesh->parts.data[ref.index].bUse = 1;
        continue;
      }
      if (ref.name[0] == 0) continue;
      for (int32_t i = 0; i < mesh->parts.count; ++i) {
        if (std::strncmp(mesh->parts.data[i].name, ref.name, sizeof ref.name) == 0) {
          mesh->parts.data[i].bUse = 1;
          break;
        }
      }
    }
  }
  if (err != nullptr) *err = 0;
  return 1;
}

int IsMeshOfModel3D(const SLWModelMesh* mesh, const SLWModel3D* model) {
  if (mesh == nullptr || model == nullptr) return 0;
  return std::strncmp(mesh->header.path, model->name, sizeof model->name) == 0 &&
                 SLWModelPlacement::Equals(&mesh->header.placement, &model->placement)
             ? 1
             : 0;
}

}  // namespace lw
