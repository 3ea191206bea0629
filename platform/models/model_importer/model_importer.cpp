// The model importer: lw_model_importer <path> <steps> reads the model file with the model-import
// library, applies the post-processing steps (ImportStep bits of imported_scene.h) and writes the
// scene in the plain form to its standard output, or the library's message when it cannot read
// the file. Run as a child process, under a time and a memory limit, by ImportModelScene.
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/models/imported_scene.h"

namespace {

using lwos::models::ImportedMesh;
using lwos::models::ImportedNode;
using lwos::models::ImportedScene;

unsigned LibrarySteps(unsigned steps) {
  using namespace lwos::models;
  unsigned flags = 0;
  if (steps & kJoinIdenticalVertices) flags |= aiProcess_JoinIdenticalVertices;
  if (steps & kTriangulate) flags |= aiProcess_Triangulate;
  if (steps & kSortByPrimitiveType) flags |= aiProcess_SortByPType;
  if (steps & kGenerateUvCoordinates) flags |= aiProcess_GenUVCoords;
  if (steps & kTransformUvCoordinates) flags |= aiProcess_TransformUVCoords;
  if (steps & kPreTransformVertices) flags |= aiProcess_PreTransformVertices;
  return flags;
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

ImportedMesh MeshOf(const aiMesh* m) {
  ImportedMesh mesh;
  if (m == nullptr || m->mVertices == nullptr) return mesh;
  mesh.positions.reserve(size_t{m->mNumVertices} * 3);
  for (unsigned i = 0; i < m->mNumVertices; ++i) {
    const aiVector3D& p = m->mVertices[i];
    mesh.positions.insert(mesh.positions.end(), {p.x, p.y, p.z});
  }
  const aiVector3D* uv = m->mTextureCoords[0];
  if (uv != nullptr && m->mNumUVComponents[0] >= 2) {
    mesh.uv.reserve(size_t{m->mNumVertices} * 2);
    for (unsigned i = 0; i < m->mNumVertices; ++i)
      mesh.uv.insert(mesh.uv.end(), {uv[i].x, uv[i].y});
  }
  for (unsigned f = 0; f < m->mNumFaces && m->mFaces != nullptr; ++f) {
    const aiFace& face = m->mFaces[f];
    if (face.mNumIndices != 3 || face.mIndices == nullptr) {
      mesh.otherFaces = true;
      continue;
    }
    mesh.triangles.insert(mesh.triangles.end(),
                          {face.mIndices[0], face.mIndices[1], face.mIndices[2]});
  }
  return mesh;
}

// The node and its descendants in pre-order, so that children follow their parent.
void AddNode(const aiNode* source, unsigned meshCount, ImportedScene* scene) {
  const size_t index = scene->nodes.size();
  scene->nodes.emplace_back();
  {
    ImportedNode& node = scene->nodes[index];
    node.name.assign(source->mName.C_Str(), source->mName.length);
    const aiMatrix4x4& m = source->mTransformation;
    const float values[16] = {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
                              m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
    std::copy(values, values + 16, node.transform);
    for (unsigned i = 0; i < source->mNumMeshes && source->mMeshes != nullptr; ++i) {
      if (source->mMeshes[i] < meshCount) node.meshes.push_back(source->mMeshes[i]);
    }
  }
  for (unsigned i = 0; i < source->mNumChildren && source->mChildren != nullptr; ++i) {
    const aiNode* child = source->mChildren[i];
    if (child == nullptr) continue;
    scene->nodes[index].children.push_back(static_cast<uint32_t>(scene->nodes.size()));
    AddNode(child, meshCount, scene);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const unsigned steps = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  Assimp::Importer importer;
  const aiScene* read = importer.ReadFile(argv[1], 0);
  if (read == nullptr || read->mRootNode == nullptr) {
    const char* message = importer.GetErrorString();
    lwos::models::WriteImportError(
        message != nullptr && message[0] != 0 ? message : "the file holds no scene", stdout);
    return 0;
  }
  RemoveMeshesWithBadIndices(const_cast<aiScene*>(read));
  const aiScene* scene = importer.ApplyPostProcessing(LibrarySteps(steps));
  if (scene == nullptr || scene->mRootNode == nullptr) {
    lwos::models::WriteImportError(importer.GetErrorString(), stdout);
    return 0;
  }
  ImportedScene out;
  for (unsigned i = 0; i < scene->mNumMeshes && scene->mMeshes != nullptr; ++i) {
    out.meshes.push_back(MeshOf(scene->mMeshes[i]));
  }
  AddNode(scene->mRootNode, static_cast<unsigned>(out.meshes.size()), &out);
  return lwos::models::WriteImportedScene(out, stdout) ? 0 : 1;
}
