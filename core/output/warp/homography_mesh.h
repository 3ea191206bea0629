#pragma once
// The mesh an output draws over a homography (a plane-to-plane map) for the homography
// coordinate map of its GPU image jobs: one cell per 32 pixels of the quad (at most 160 x 128),
// two triangles a cell, each vertex at its output position with the homography's map of it as
// texture coordinate.
#include <cstdint>
#include <vector>

#include "core/imaging/geometry/homography.h"
#include "core/output/render/render_job.h"

namespace lw {

// The output's scratch grid and column table of the mesh build, kept and only grown.
struct SLWHomographyMeshScratch {
  struct GridEntry {
    float x, y;  // position
    float s, t;  // texture coordinate
  };
  std::vector<GridEntry> grid;
  std::vector<float> columns;
};

// The two vertex layouts of the output's triangle lists: position and a three-component texture
// coordinate (kind 2, 24 bytes), and the same with a colour word after the position (kind 3).
struct SLWPosTexVertex {
  float x, y, z, s, t, w;
};
struct SLWPosColTexVertex {
  float x, y, z;
  uint32_t colour;
  float s, t, w;
};
static_assert(sizeof(SLWPosTexVertex) == 24 && sizeof(SLWPosColTexVertex) == 28);

// The quad a mesh of job is built for: quad, or the job's quadParams when null. False unless its
// sizes and scales are above 0.
bool MeshQuadOf(const SLWRenderJob* job, const SLWQuadTexCoords* quad, SLWQuadTexCoords* out);

inline constexpr int32_t kHomographyMeshMaxColumns = 160;
inline constexpr int32_t kHomographyMeshMaxRows = 128;

// Builds the job's vertex buffer (a triangle list; 28-byte vertices with the job's colour for a
// job of kind 14, else 24-byte ones) over the homography, with the quad's coordinates (quad, or
// the job's quadParams when null): texture coordinates in pixels of the quad when its
// pixel-coordinate flag is set, else scaled by its scale u and v. Needs a current GL context.
// 1; 0 refused (no homography, a quad size or scale not above 0: the job then has no vertex
// buffer); -1 failed (no memory, a point the homography maps to infinity, no buffer).
int BuildHomographyMesh(SLWRenderJob* job, const SLWHomography* homography,
                        const SLWQuadTexCoords* quad, SLWHomographyMeshScratch* scratch);

// The scratch grid's (cols + 1) x (rows + 1) entries as the job's vertex buffer: two triangles a
// cell, a triangle list, coloured by the job's colour factors for kind 14. 1, or -1 (no memory,
// no buffer).
int UploadMeshGrid(SLWRenderJob* job, const SLWHomographyMeshScratch& scratch, int32_t cols,
                   int32_t rows);

}  // namespace lw
