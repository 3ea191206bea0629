#pragma once
// Model files imported into model meshes through the model importer (a child process under a
// time and a memory limit, platform/models/imported_scene.h): the placement of the model in the
// core's coordinate system (scale, base point and rotation, or a matrix from a second XML file),
// the build flags, the cull mode and the selection of sub-meshes, and the test whether a built
// mesh still matches its description.
#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/model3d/model_desc.h"

namespace lw {

// The post-processing steps of the import (ImportStep bits): join identical vertices,
// triangulate, sort by primitive type, generate and transform UV coordinates, and with
// preTransform also pre-transform the vertices by their nodes.
unsigned ModelImportFlags(bool preTransform);

// Imports the model file at path into mesh (emptied first) with the placement (null: the
// defaults) and the cull mode (clamped to 0..3). 1 and err 0; 0 with err 13 (no path, mesh
// untouched; or a scene without meshes), 109 (the file could not be read), 21 (no usable part)
// or 43 (no memory), the mesh freed. Model meshes that cannot be used (too few vertices, a face
// that is not a triangle or names a vertex the mesh does not have, a projective division by 0)
// are left out.
int ImportModelFile(SLWModelMesh* mesh, const char* path, const SLWModelPlacement* placement,
                    int cullMode, int* err);

// Builds the mesh of a model description: the transform matrix is read from the TransMat file
// when its use is set (bUseMatrix says whether it was), the file imported, and with a sub-mesh
// selection only the parts it names (by index, else by name) stay in use. 1 and err 0; 0 with
// the import's error.
int BuildModel3DMesh(SLWModel3D* model, SLWModelMesh* mesh, int* err);

// The mesh was built from this model file with this placement.
int IsMeshOfModel3D(const SLWModelMesh* mesh, const SLWModel3D* model);
inline int Model3DDiffersFromMesh(const SLWModelMesh* mesh, const SLWModel3D* model) {
  return IsMeshOfModel3D(mesh, model) ? 0 : 1;
}

}  // namespace lw
