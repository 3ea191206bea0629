// The import of a 500,000-triangle model file into a model mesh against the import library's own
// ReadFile with the same post-processing: the cost of the index check and of turning the scene
// into the mesh's parts, vertices and indices.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_ratio.h"
#include "core/imaging/model3d/model_import.h"

namespace {

// A 500 x 500-cell surface (two triangles per cell) with texture coordinates, written once as a
// binary PLY file and removed at exit.
struct ModelFile {
  std::string path;

  ModelFile() {
    path = (std::filesystem::temp_directory_path() /
            ("lw_bench_model_" + std::to_string(::getpid()) + ".ply"))
               .string();
    constexpr unsigned kCells = 500, kSide = kCells + 1;
    aiScene scene;
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial* [1] { new aiMaterial };
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh* [1] { new aiMesh };
    aiMesh& m = *scene.mMeshes[0];
    m.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    m.mNumVertices = kSide * kSide;
    m.mVertices = new aiVector3D[m.mNumVertices];
    m.mTextureCoords[0] = new aiVector3D[m.mNumVertices];
    m.mNumUVComponents[0] = 2;
    for (unsigned r = 0; r < kSide; ++r) {
      for (unsigned c = 0; c < kSide; ++c) {
        const float u = float(c) / kCells, v = float(r) / kCells;
        m.mVertices[r * kSide + c] = aiVector3D(u * 100, v * 100, 10 * u * v);
        m.mTextureCoords[0][r * kSide + c] = aiVector3D(u, v, 0);
      }
    }
    m.mNumFaces = 2 * kCells * kCells;
    m.mFaces = new aiFace[m.mNumFaces];
    unsigned f = 0;
    for (unsigned r = 0; r < kCells; ++r) {
      for (unsigned c = 0; c < kCells; ++c) {
        const unsigned a = r * kSide + c;
        const unsigned corners[2][3] = {{a, a + 1, a + kSide + 1}, {a, a + kSide + 1, a + kSide}};
        for (const auto& tri : corners) {
          m.mFaces[f].mNumIndices = 3;
          m.mFaces[f].mIndices = new unsigned[3]{tri[0], tri[1], tri[2]};
          ++f;
        }
      }
    }
    scene.mRootNode = new aiNode("surface");
    scene.mRootNode->mNumMeshes = 1;
    scene.mRootNode->mMeshes = new unsigned[1]{0};
    Assimp::Exporter exporter;
    if (exporter.Export(&scene, "plyb", path) != aiReturn_SUCCESS) path.clear();
  }
  ~ModelFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

const ModelFile& File() {
  static const ModelFile file;
  return file;
}

void ImportOurs(benchmark::State& state) {
  const std::string& path = File().path;
  lw::SLWModelMesh mesh;
  for (auto _ : state) {
    int err = 0;
    if (lw::ImportModelFile(&mesh, path.c_str(), nullptr, 0, &err) != 1) {
      state.SkipWithError("ImportModelFile failed");
      break;
    }
    benchmark::DoNotOptimize(mesh.vertices.data);
  }
  state.counters["triangles"] = double(mesh.indices.count / 3);
}

void ImportRef(benchmark::State& state) {
  const std::string& path = File().path;
  // The steps of the default build flags 7, which do not pre-transform.
  const unsigned flags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                         aiProcess_SortByPType | aiProcess_GenUVCoords |
                         aiProcess_TransformUVCoords;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, flags);
    if (scene == nullptr) {
      state.SkipWithError("ReadFile failed");
      break;
    }
    benchmark::DoNotOptimize(scene->mMeshes);
  }
}

}  // namespace

BENCHMARK(ImportOurs)->Name("ImportModelFile/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ImportRef)->Name("ImportModelFile/ref")->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
