#pragma once
// Model files of other programs are imported by a child process (the program lw_model_importer,
// the only code that links the model-import library): a crash, a hang or a leak of the library
// on a hostile file ends with that process, which runs under a time and a memory limit, and the
// caller gets the scene it wrote back in the plain form below, or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lwos::models {

// The library's post-processing steps a caller asks for.
enum ImportStep : unsigned {
  kJoinIdenticalVertices = 1u << 0,
  kTriangulate = 1u << 1,
  kSortByPrimitiveType = 1u << 2,
  kGenerateUvCoordinates = 1u << 3,
  kTransformUvCoordinates = 1u << 4,
  kPreTransformVertices = 1u << 5,
  kAllImportSteps = (1u << 6) - 1,
};

struct ImportedMesh {
  std::vector<float> positions;     // x, y, z per vertex
  std::vector<float> uv;            // u, v per vertex; empty without texture coordinates
  std::vector<uint32_t> triangles;  // three vertex indices per triangle, each below the count
  bool otherFaces = false;          // the mesh also had faces that are not triangles (left out)
  size_t VertexCount() const { return positions.size() / 3; }
};

struct ImportedNode {
  std::string name;
  // The node's transformation relative to its parent: column vectors, stored row by row.
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<uint32_t> meshes;    // indices into the scene's meshes
  std::vector<uint32_t> children;  // indices into the scene's nodes, each above the node's own
};

struct ImportedScene {
  std::vector<ImportedMesh> meshes;
  std::vector<ImportedNode> nodes;  // node 0 is the root; a scene read back has one
};

// The limits of one import.
struct ImportLimits {
  uint32_t seconds = 120;                    // wall-clock time
  uint64_t memoryBytes = uint64_t{4} << 30;  // address space of the child
  uint64_t sceneBytes = uint64_t{1} << 30;   // the scene it writes back
};

// Imports the model file at path with the steps (ImportStep bits) into scene. False, with the
// reason in error, when the file cannot be read, the importer fails, crashes or outruns a limit.
bool ImportModelScene(const std::string& path, unsigned steps, ImportedScene* scene,
                      std::string* error, const ImportLimits& limits);
// The same with the process's limits (ImportLimits' defaults unless set).
bool ImportModelScene(const std::string& path, unsigned steps, ImportedScene* scene,
                      std::string* error);
// The limits of the imports that name none (tests shorten the time).
void SetDefaultImportLimits(const ImportLimits& limits);

// The plain form between the two processes. A stream holds "LWSC" and a scene, or "LWER" and
// the importer's message.
bool WriteImportedScene(const ImportedScene& scene, FILE* out);
bool WriteImportError(const std::string& message, FILE* out);
// Reads either form; false for bytes that hold neither whole (every count and index checked
// against the bytes and the scene). A message read goes to error.
bool ReadImportedScene(const uint8_t* bytes, size_t size, ImportedScene* scene, std::string* error);

namespace detail {
// ImportModelScene with the program to run.
bool RunImporter(const std::string& program, const std::string& path, unsigned steps,
                 ImportedScene* scene, std::string* error, const ImportLimits& limits);
}  // namespace detail

}  // namespace lwos::models
