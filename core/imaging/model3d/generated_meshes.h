#pragma once
// Meshes the core builds itself: a flat regular grid over a rectangle (the model of a content
// space without model file) and surfaces from per-pixel 3D position maps (four floats per pixel,
// x, y, z and a validity that counts above 0.5). Every builder empties the mesh first, makes one
// part, sets the build flags to 1 and the header bounds from the vertices; on failure the mesh
// is left empty.
#include <cstdint>

#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/images/image.h"

namespace lw {

// A (rows + 1) x (columns + 1) vertex grid over rect (left, top, right, bottom; -200, 200, 200,
// -200 when null or of no width or height), columns = |width / stepX|, rows = |height / stepY|,
// textured 0..1, two triangles per cell. 1 and err 0; 0 with err 5 (a step of 1e-7 or less,
// mesh untouched), 13 (less than one step across) or 43.
int BuildFlatGridMesh(SLWModelMesh* mesh, const float* rect, float stepX, float stepY, int* err);

// Three vertices (texture 0) per triangle of every cell of plane 0, no indices. 1 and err 0; 0
// with err 13 (no format-7 plane 0), 21 (fewer than 3 vertices) or 43.
int BuildTriangleListFromPointMap(const SLWImage* positionMap, SLWModelMesh* mesh, int* err);

// One vertex per valid pixel of plane p (texture (column / width, row / height, 1) with
// texture, else (0, 0, 1)), indexed triangles per cell; indexMap's plane *indexPlane receives
// each pixel's vertex index or -1 (the image is recreated as one format-46 plane, *indexPlane
// 0, when it does not fit). 1 and err 0; 0 with err 13, 21, 40 (index map not created) or 43.
int BuildMeshFromImageMaps(int* err, SLWModelMesh* mesh, SLWImage* indexMap, int* indexPlane,
                           const SLWImage* positionMap, int32_t p, int texture);

// Covers plane 0 with as few triangles as the valid pixels allow: cells with all three links
// become blocks of up to limit x limit cells (limit 0: two triangles per cell), and only the
// corners used become vertices (texture 0). The node image's plane *nodePlane (recreated in
// format 34 when it does not fit) holds the nodes; afterwards each node's fUse is its vertex
// index or -1. 1 and err 0; 0 with err 13, 21, 40 or 43.
int BuildConsolidatedMesh(int* nodePlane, int* err, SLWModelMesh* mesh, SLWImage* nodeImage,
                          const SLWImage* positionMap, uint32_t limit);

}  // namespace lw
