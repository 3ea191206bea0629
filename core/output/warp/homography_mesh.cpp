/*
 * Lays a regular grid over a quad, sends each grid point through the homography for its texture
 * coordinate, and stores the result as a triangle list in a GL buffer. BuildHomographyMesh picks
 * the cell counts and fills the scratch grid; UploadMeshGrid expands it to six vertices a cell.
 * The scratch only grows, so its size does not tell the current mesh's: both steps must use the
 * same cols and rows.
 */
#include "core/output/warp/homography_mesh.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace lw {

namespace {

constexpr int32_t kKindWithColour = 14;
constexpr uint32_t kTriangleList = 4;

using PlainVertex = SLWPosTexVertex;
using ColourVertex = SLWPosColTexVertex;

// Writes the cells' triangles (TL, TR, BR) and (TL, BR, BL) into out.
template <typename Vertex, typename Make>
void WriteTriangles(const SLWHomographyMeshScratch& scratch, int32_t cols, int32_t rows,
                    Vertex* out, Make make) {
  const auto at = [&](int32_t r, int32_t c) { return scratch.grid[r * (cols + 1) + c]; };
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const auto tl = at(r, c), tr = at(r, c + 1), bl = at(r + 1, c), br = at(r + 1, c + 1);
      // Both triangles share the diagonal from TL to BR and turn the same way, clockwise with y
      // up.
      for (const auto* e : {&tl, &tr, &br, &tl, &br, &bl}) *out++ = make(*e);
    }
  }
}

}  // namespace

bool MeshQuadOf(const SLWRenderJob* job, const SLWQuadTexCoords* quad, SLWQuadTexCoords* out) {
  if (quad != nullptr) {
    *out = *quad;
  } else {
    static_assert(sizeof(*out) == sizeof(job->quadParams));
    std::memcpy(out, job->quadParams, sizeof(*out));
  }
  return out->contentWidth > 0.0f && out->contentHeight > 0.0f && out->scaleU > 0.0f &&
         out->scaleV > 0.0f;
}

int BuildHomographyMesh(SLWRenderJob* job, const SLWHomography* homography,
                        const SLWQuadTexCoords* quad, SLWHomographyMeshScratch* scratch) {
  if (job == nullptr || scratch == nullptr) return 0;
  SLWQuadTexCoords q{};
  if (homography == nullptr || homography->bFilled == 0 || !MeshQuadOf(job, quad, &q)) return 0;
  job->vertexBuffer.Release();
  job->indexBuffer.Release();
  job->vbDesc = SLWVertexBufferDesc{};
  // The cap of 1e6 keeps the cast within int range. A width of 20 gives 0.625, cut to 0 and raised
  // to 1 cell; 10000 gives 312, lowered to 160.
  const int32_t cols = std::clamp(static_cast<int32_t>(std::min(q.contentWidth * 0.03125f, 1e6f)),
                                  1, kHomographyMeshMaxColumns);
  const int32_t rows = std::clamp(static_cast<int32_t>(std::min(q.contentHeight * 0.03125f, 1e6f)),
                                  1, kHomographyMeshMaxRows);
  const size_t entries = static_cast<size_t>(cols + 1) * (rows + 1);
  try {
    if (scratch->grid.size() < entries) scratch->grid.resize(entries);
    if (scratch->columns.size() < static_cast<size_t>(cols + 1)) scratch->columns.resize(cols + 1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Kept in the job so that a later call with a null quad can read it; a failed allocation above
  // leaves the old values.
  if (quad != nullptr) std::memcpy(job->quadParams, quad, sizeof(job->quadParams));
  // A mapped 0.02 becomes 0.64 on a quad 32 pixels wide with pixel coordinates, or 0.01 with a
  // scale of 0.5.
  const float sx = q.bPixelCoords != 0 ? q.contentWidth : q.scaleU;
  const float sy = q.bPixelCoords != 0 ? q.contentHeight : q.scaleV;
  for (int32_t c = 0; c <= cols; ++c) scratch->columns[c] = static_cast<float>(c) / cols;
  for (int32_t r = 0; r <= rows; ++r) {
    const float v = static_cast<float>(r) / rows;
    for (int32_t c = 0; c <= cols; ++c) {
      const float u = scratch->columns[c];
      const float in[3] = {u, v, 1.0f};
      float out[3];
      if (SLWHomography::MapPoint(homography, in, out) != 1) return -1;
      // Positions run from -0.5 to 0.5 with y upwards, so row 0 is the top edge at y = 0.5.
      scratch->grid[r * (cols + 1) + c] = {u - 0.5f, 0.5f - v, out[0] * sx, out[1] * sy};
    }
  }
  return UploadMeshGrid(job, *scratch, cols, rows);
}

int UploadMeshGrid(SLWRenderJob* job, const SLWHomographyMeshScratch& scratch, int32_t cols,
                   int32_t rows) {
  const bool coloured = job->tKind == kKindWithColour;
  const uint32_t colour = coloured ? LevelsToColor(&job->colorFactors.red) : 0xFFFFFFFFu;
  const uint32_t vertices = 6u * cols * rows;
  SLWVertexBufferDesc desc{};
  // The 3 or 2 must match the vertex type written below: desc.vertexSize sizes the byte array,
  // while WriteTriangles steps by the size of its Vertex.
  desc.Set(vertices, coloured ? 3 : 2, kTriangleList, 2u * cols * rows);
  try {
    std::vector<uint8_t> bytes(static_cast<size_t>(vertices) * desc.vertexSize);
    if (coloured) {
      WriteTriangles(scratch, cols, rows, reinterpret_cast<ColourVertex*>(bytes.data()),
                     [colour](const SLWHomographyMeshScratch::GridEntry& e) {
                       return ColourVertex{e.x, e.y, 0.0f, colour, e.s, e.t, 1.0f};
                     });
    } else {
      WriteTriangles(scratch, cols, rows, reinterpret_cast<PlainVertex*>(bytes.data()),
                     [](const SLWHomographyMeshScratch::GridEntry& e) {
                       return PlainVertex{e.x, e.y, 0.0f, e.s, e.t, 1.0f};
                     });
    }
    if (!job->vertexBuffer.Upload(bytes.data(), bytes.size())) {
      job->vertexBuffer.Release();
      return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Set only once the upload has succeeded, so a failure leaves the description as it was on
  // entry.
  job->vbDesc = desc;
  return 1;
}

}  // namespace lw
