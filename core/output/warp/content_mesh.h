#pragma once
// The content mesh of an output: the content quad cut into cells of about 32 output pixels (at
// most 160 x 128) between the four corners of the content warp grid, so that the correction's
// per-vertex work follows the content's shape.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/output/render/render_job.h"
#include "core/output/warp/homography_mesh.h"

namespace lw {

struct SLWWarpMesh;

inline constexpr int32_t kContentMeshMaxColumns = 160;
inline constexpr int32_t kContentMeshMaxRows = 128;

// The cells of the mesh between the grid's first four points for an output of width x height:
// the longer of each pair of opposite edges, 32 pixels a cell, plus one.
void ContentMeshCells(const SLWWarpGrid& grid, int32_t width, int32_t height, int32_t* columns,
                      int32_t* rows);

// The job's vertex buffer for the grid: a mesh between its first four points (left edge P0 to
// P3, right edge P1 to P2) with their texture coordinates interpolated alike, scaled by the quad's
// scales and moved by half a texel with its half-texel flag; a grid of 3 points or fewer gives the
// plain quad. quad null takes the job's quadParams (a given quad is stored with the job). Needs a
// current GL context. 1; 0 for a quad size or scale not above 0 and for regular grids, which the
// warp mesh draws (the job's buffers are then kept); -1 when memory or the buffer fails.
int BuildCornerMesh(SLWRenderJob* job, const SLWWarpGrid* grid, int32_t width, int32_t height,
                    const SLWQuadTexCoords* quad, SLWHomographyMeshScratch* scratch);

// The job's vertex buffer for a regular grid (more than 3 points) through mesh, built anew from
// the grid for an output of width x height with texture coordinates in the quad's terms (quad
// null: the job's quadParams; bHalfTexel moves them by half a texel); coloured by the job's
// colour factors for kind 14. Needs a current GL context. 1 (the quad stored with the job); 0
// for another grid, a quad size or scale not above 0, or a grid the mesh refuses; -1 when
// memory or the buffer fails.
int BuildGridMeshJob(SLWRenderJob* job, SLWWarpMesh* mesh, const SLWWarpGrid* grid, int32_t width,
                     int32_t height, const SLWQuadTexCoords* quad, int32_t bHalfTexel);

}  // namespace lw
