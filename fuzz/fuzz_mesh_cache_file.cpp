// Mesh cache files, as a later step reads back what an earlier one stored.
#include <string>

#include "core/imaging/model3d/mesh_cache_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lw::fuzz::InputFilePath(data, size);
  lw::SLWModelMesh mesh;
  int err = 0;
  if (lw::ReadMeshCacheFile(&mesh, path.c_str(), &err) == 1) {
    // What the display output does with a mesh it read: every index reaches its vertex.
    for (int32_t i = 0; i < mesh.indices.count; ++i) {
      volatile float x = mesh.vertices.data[mesh.indices.data[i]].x;
      (void)x;
    }
  }
  return 0;
}
