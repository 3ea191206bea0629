// The scene the model importer writes back from a model file of another program: the parent
// reads it whatever a broken importer may have written.
#include <string>

#include "platform/models/imported_scene.h"

// What the walk found, kept so that the reads are made.
volatile size_t g_sink = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lwos::models::ImportedScene scene;
  std::string error;
  if (!lwos::models::ReadImportedScene(data, size, &scene, &error)) return 0;
  // Walk it as the model import does: every index it names must be there.
  size_t used = 0;
  for (const lwos::models::ImportedNode& node : scene.nodes) {
    for (const uint32_t mesh : node.meshes) {
      for (const uint32_t index : scene.meshes.at(mesh).triangles) {
        used += scene.meshes.at(mesh).positions.at(3 * size_t{index} + 2) != 0.0f;
      }
    }
    for (const uint32_t child : node.children) used += scene.nodes.at(child).name.size();
  }
  g_sink = used;
  return 0;
}
