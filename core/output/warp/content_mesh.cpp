/*
 * Builds the vertex buffers that lay an output's content along a warp grid. BuildCornerMesh
 * interpolates a mesh between the first four points, or draws the plain quad when there are fewer.
 * BuildGridMeshJob handles the regular grids the other refuses and leaves the geometry to
 * SLWWarpMesh. Both check the quad and the kind of grid before they release the job's buffers, so
 * a refusal at that stage leaves the job as it was.
 */
#include "core/output/warp/content_mesh.h"

#include "core/output/warp/warp_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace lw {
namespace {

constexpr float kCellPixels = 32.0f;

float Distance(const SLWVCPoint& a, const SLWVCPoint& b) {
  return std::hypot(a.Position.X - b.Position.X, a.Position.Y - b.Position.Y);
}

// 1 + floor(length in pixels / 32), at most limit (and finite for any length).
int32_t Cells(float length, int32_t pixels, int32_t limit) {
  const float cells = std::floor(length * static_cast<float>(pixels) / kCellPixels);
  // Written as a negation so that NaN, which fails every comparison, also gives one cell. The
  // limit is applied while the value is still a float, because casting one too large for an int is
  // undefined.
  if (!(cells >= 0.0f)) return 1;
  return static_cast<int32_t>(std::min(cells, static_cast<float>(limit - 1))) + 1;
}

}  // namespace

void ContentMeshCells(const SLWWarpGrid& grid, int32_t width, int32_t height, int32_t* columns,
                      int32_t* rows) {
  const SLWVCPoint &p0 = grid.points[0], &p1 = grid.points[1], &p2 = grid.points[2],
                   &p3 = grid.points[3];
  *columns = Cells(std::max(Distance(p1, p0), Distance(p2, p3)), width, kContentMeshMaxColumns);
  *rows = Cells(std::max(Distance(p1, p2), Distance(p0, p3)), height, kContentMeshMaxRows);
}

int BuildCornerMesh(SLWRenderJob* job, const SLWWarpGrid* grid, int32_t width, int32_t height,
                    const SLWQuadTexCoords* quad, SLWHomographyMeshScratch* scratch) {
  if (job == nullptr || scratch == nullptr) return 0;
  SLWQuadTexCoords q{};
  if (!MeshQuadOf(job, quad, &q)) return 0;
  const bool corners = grid != nullptr && grid->points.Count() > 3;
  if (corners && grid->tPtTopo == kGridTopoRegular) return 0;
  // Once the old buffers are gone, a failure returns -1 and leaves the job without its earlier
  // mesh.
  job->vertexBuffer.Release();
  job->indexBuffer.Release();
  job->vbDesc = SLWVertexBufferDesc{};
  if (quad != nullptr) std::memcpy(job->quadParams, quad, sizeof(job->quadParams));
  if (!corners) return BuildQuadVertexBuffer(&job->vertexBuffer, &job->vbDesc, &q) == 1 ? 1 : -1;
  int32_t cols = 1, rows = 1;
  ContentMeshCells(*grid, width, height, &cols, &rows);
  // A mesh has one more corner than cells each way: 61 x 34 cells need 62 x 35 = 2170 entries. The
  // scratch only grows, so entries past this count may be left from a larger mesh.
  const size_t entries = static_cast<size_t>(cols + 1) * (rows + 1);
  try {
    if (scratch->grid.size() < entries) scratch->grid.resize(entries);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // The corners by index: the grid's entries are larger than the points they start with.
  const SLWVCPoint p[4] = {grid->points[0], grid->points[1], grid->points[2], grid->points[3]};
  // Half a texel in texture units, 0.0078125 for content 64 wide. It is added after the scale
  // below, so the scale does not shrink it.
  const float du = q.bHalfTexel != 0 ? 0.5f / q.contentWidth : 0.0f;
  const float dv = q.bHalfTexel != 0 ? 0.5f / q.contentHeight : 0.0f;
  const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  for (int32_t r = 0; r <= rows; ++r) {
    const float fr = static_cast<float>(r) / static_cast<float>(rows);
    for (int32_t c = 0; c <= cols; ++c) {
      const float fc = static_cast<float>(c) / static_cast<float>(cols);
      // Down the left (P0 to P3) and right (P1 to P2) edges, then along the row.
      const auto at = [&](auto get) {
        return lerp(lerp(get(p[0]), get(p[3]), fr), lerp(get(p[1]), get(p[2]), fr), fc);
      };
      auto& e = scratch->grid[static_cast<size_t>(r) * (cols + 1) + c];
      e.x = at([](const SLWVCPoint& v) { return v.Position.X; });
      e.y = at([](const SLWVCPoint& v) { return v.Position.Y; });
      e.s = at([](const SLWVCPoint& v) { return v.Texture.X; }) * q.scaleU + du;
      e.t = at([](const SLWVCPoint& v) { return v.Texture.Y; }) * q.scaleV + dv;
    }
  }
  return UploadMeshGrid(job, *scratch, cols, rows);
}

int BuildGridMeshJob(SLWRenderJob* job, SLWWarpMesh* mesh, const SLWWarpGrid* grid, int32_t width,
                     int32_t height, const SLWQuadTexCoords* quad, int32_t bHalfTexel) {
  if (job == nullptr || mesh == nullptr || grid == nullptr || grid->tPtTopo != kGridTopoRegular ||
      grid->points.count <= 3) {
    return 0;
  }
  SLWQuadTexCoords q{};
  if (!MeshQuadOf(job, quad, &q)) return 0;
  // The texture coordinates of the cells in the quad's terms.
  SLWRenderTexture coords;
  // BuildFromGrid takes its texture terms from a render texture, so a local one without any pixels
  // carries the quad's values to it.
  coords.bPixelCoords = q.bPixelCoords;
  coords.contentWidth = q.contentWidth;
  coords.contentHeight = q.contentHeight;
  coords.scaleU = q.scaleU;
  coords.scaleV = q.scaleV;
  job->vertexBuffer.Release();
  job->indexBuffer.Release();
  job->vbDesc = SLWVertexBufferDesc{};
  const int built = SLWWarpMesh::BuildFromGrid(
      mesh, grid, 1, 0, &coords, bHalfTexel, static_cast<float>(width), static_cast<float>(height));
  // A grid refused at this point returns 0 although the job's buffers have already been released.
  if (built != 1) return built;
  const bool coloured = job->tKind == 14;
  const int written = SLWWarpMesh::BuildVertexBuffer(
      mesh, &job->vertexBuffer, &job->vbDesc, nullptr, 0, coloured ? 1 : 0,
      coloured ? LevelsToColor(&job->colorFactors.red) : 0u);
  // q is the quad in use, whether given or taken from the job, and it is stored only once the
  // buffer has been written.
  if (written == 1) std::memcpy(job->quadParams, &q, sizeof(job->quadParams));
  return written;
}

}  // namespace lw
