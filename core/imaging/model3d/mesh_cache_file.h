#pragma once
// The mesh cache file: a display's model mesh as the 3D-model computation keeps it between
// steps. The tag "x86" and two zero bytes, the 400-byte mesh header, then the parts, indices and
// vertices, each as an int32 count followed by the entries in their record layouts
// (little-endian, no padding).
#include "core/imaging/geometry/model_mesh.h"

namespace lw {

// Writes the file whole: a temporary beside path replaces it only once every byte is written, so
// a failed write leaves the old file as it was. 1; 0 for a missing path or a failed write.
int WriteMeshCacheFile(const SLWModelMesh* mesh, const char* path);

// Reads the file into mesh (emptied first). 1 and err 0; 0 with err 5 no path, 16 a file that
// cannot be opened, is short or whose parts leave their arrays or index past their vertices,
// 13 another tag, 43 no memory; the mesh is then left empty.
int ReadMeshCacheFile(SLWModelMesh* mesh, const char* path, int* err);

}  // namespace lw
