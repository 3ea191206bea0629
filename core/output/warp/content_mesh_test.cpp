// The content mesh between a grid's four corners: its cell counts, its vertices and the plain
// quad of a grid with too few points.
#include "core/output/warp/content_mesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"

namespace lw {
namespace {

// A point-list grid of the given corners (position and texture coordinate).
void Corners(SLWWarpGrid* grid, std::initializer_list<std::array<float, 4>> points) {
  SLWWarpGrid::Clear(grid);
  grid->tPtTopo = kGridTopoPointList;
  for (const auto& p : points) {
    SLWGridEntry entry;
    InitGridEntry(&entry);
    entry.Position = {p[0], p[1], 0.0f};
    entry.Texture = {p[2], p[3], 0.0f};
    ASSERT_EQ(grid->points.PushBack(entry), 1);
  }
}

TEST(ContentMesh, CellsFollowTheLongerEdgeAndStopAtTheirLimits) {
  SLWWarpGrid grid;
  struct Case {
    float right;  // x of the right corners; the quad spans -0.5 .. right
    int32_t width, height;
    int32_t columns, rows;
  };
  const Case cases[] = {
      {0.5f, 1920, 1080, 61, 34},      // 1920 / 32 + 1, 1080 / 32 + 1
      {0.5f, 10000, 1080, 160, 34},    // 10,000 pixels: 160, not 313
      {0.5f, 31, 31, 1, 1},            // below one cell
      {9.5f, 1920, 100000, 160, 128},  // rows stop at 128
  };
  for (const Case& c : cases) {
    Corners(
        &grid,
        {{-0.5f, 0.5f, 0, 0}, {c.right, 0.5f, 1, 0}, {c.right, -0.5f, 1, 1}, {-0.5f, -0.5f, 0, 1}});
    int32_t columns = 0, rows = 0;
    ContentMeshCells(grid, c.width, c.height, &columns, &rows);
    EXPECT_EQ(columns, c.columns) << c.width;
    EXPECT_EQ(rows, c.rows) << c.height;
  }
}

TEST(ContentMesh, FourCornersGiveTrianglesAndThreePointsThePlainQuad) {
  SLWDxRenderContext context;
  ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context, 64, 32));
  SLWRenderJob job;
  SLWHomographyMeshScratch scratch;
  SLWWarpGrid grid;
  const SLWQuadTexCoords quad{0, 0, 64.0f, 32.0f, 1.0f, 1.0f};
  Corners(&grid,
          {{-0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 1, 0}, {0.5f, -0.5f, 1, 1}, {-0.5f, -0.5f, 0, 1}});
  ASSERT_EQ(BuildCornerMesh(&job, &grid, 64, 32, &quad, &scratch), 1);
  EXPECT_EQ(job.vbDesc.value1, 4u) << "a triangle list";
  EXPECT_EQ(job.vbDesc.value2, 3u * 2u * 2u) << "3 x 2 cells, two triangles each";
  // The cell corners lie on the quad: the last grid entry is the bottom-right corner.
  const auto& last = scratch.grid[(3 + 1) * (2 + 1) - 1];
  EXPECT_FLOAT_EQ(last.x, 0.5f);
  EXPECT_FLOAT_EQ(last.y, -0.5f);
  EXPECT_FLOAT_EQ(last.s, 1.0f);
  EXPECT_FLOAT_EQ(last.t, 1.0f);

  Corners(&grid, {{-0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 1, 0}, {0.5f, -0.5f, 1, 1}});
  ASSERT_EQ(BuildCornerMesh(&job, &grid, 64, 32, &quad, &scratch), 1);
  EXPECT_EQ(job.vbDesc.qVertices, 4u) << "the plain quad strip";

  const SLWQuadTexCoords flat{0, 0, 64.0f, 0.0f, 1.0f, 1.0f};
  EXPECT_EQ(BuildCornerMesh(&job, &grid, 64, 32, &flat, &scratch), 0);
  EXPECT_NE(job.vertexBuffer.glName, 0u) << "a refused quad keeps the buffer";
  SLWRenderJob::Clear(&job);
  context.Release();
}

}  // namespace
}  // namespace lw
