/*
 * Checks the triangle lists of small point maps against indices worked out by hand, with and
 * without merging. MakeMap builds a map with chosen invalid points, TriangulatePointMap fills the
 * two lists, and Indices copies the index list into a vector for comparison. With all points valid
 * a vertex number is row x width + column; invalid points get no number, so later ones move up.
 */
#include "core/imaging/analysis/point_map_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A w x h point map of format 6, valid everywhere except the points listed as (column, row).
void MakeMap(SLWImage* map, int w, int h, std::vector<std::pair<int, int>> invalid = {}) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(1, CreateAnalysisImage(map, w, h, LW_PF_FLOAT_RGB, 1, 1));
  cv::Mat m = AnalysisPlaneMat(map, 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) m.at<cv::Vec3f>(r, c) = {c / float(w), r / float(h), 1.0f};
  // Only the validity drops, to a value that must count as invalid; x and y stay.
  for (const auto& [c, r] : invalid) m.at<cv::Vec3f>(r, c)[2] = 0.5f;
}

std::vector<int32_t> Indices(const SLWArray<int32_t>& a) {
  return std::vector<int32_t>(a.data, a.data + a.count);
}

TEST(TriangulatePointMap, TriangleListsWithAndWithoutMerging) {
  struct Case {
    int w, h;
    uint32_t limit;
    std::vector<int32_t> triangles;
  };
  // In the 4 x 4 case the first block covers rows and columns 0..2 (vertices 0, 2, 10, 8). Cell
  // (0, 2) then has two columns left over three rows (2, 3, 11, 10), and row 2 yields 8, 10, 14,
  // 12 and 10, 11, 15, 14.
  const Case cases[] = {
      {3, 3, 0, {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 3, 4, 7, 3, 7, 6, 4, 5, 8, 4, 8, 7}},
      {3, 3, 2, {0, 2, 8, 0, 8, 6}},
      {3, 3, 4294967295u, {0, 2, 8, 0, 8, 6}},  // a limit past the map: the whole block
      // Runs capped at three vertices: a 3 x 3 block, then what its edges leave.
      {4, 4, 2, {0, 2,  10, 0, 10, 8,  2,  3,  11, 2,  11, 10,
                 8, 10, 14, 8, 14, 12, 10, 11, 15, 10, 15, 14}},
  };
  for (const Case& c : cases) {
    SLWImage map;
    MakeMap(&map, c.w, c.h);
    SLWGridEntryArray vertices;
    SLWArray<int32_t> indices;
    ASSERT_EQ(1, TriangulatePointMap(&vertices, &indices, &map, c.limit));
    EXPECT_EQ(c.w * c.h, vertices.count);
    EXPECT_EQ(c.triangles, Indices(indices)) << c.w << "x" << c.h << " limit " << c.limit;
  }
}

TEST(TriangulatePointMap, VertexFieldsAndMergedVerticesSwallowed) {
  SLWImage map;
  MakeMap(&map, 3, 3);
  SLWGridEntryArray vertices;
  SLWArray<int32_t> indices;
  ASSERT_EQ(1, TriangulatePointMap(&vertices, &indices, &map, 2));
  // Vertices 0, 1, 3 and 4 are the upper-left corners of the four merged cells, so their fUse is
  // cleared.
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(0, vertices[i].fUse) << i;
  EXPECT_EQ(1, vertices[2].fUse);  // only the point below
  EXPECT_EQ(kMeshBelowValid, vertices[2].fPos);
  EXPECT_EQ(kMeshRightValid, vertices[6].fPos);
  EXPECT_EQ(0, vertices[8].fPos);
  // Vertex 4 was swallowed, yet its neighbour flags remain.
  EXPECT_EQ(kMeshRightValid | kMeshBelowValid | kMeshBelowRightValid, vertices[4].fPos);
  EXPECT_FLOAT_EQ(2.0f, vertices[5].Position.X);
  EXPECT_FLOAT_EQ(1.0f, vertices[5].Position.Y);
  EXPECT_FLOAT_EQ(0.0f, vertices[5].Position.Z);
  // Vertex 5 is column 2, row 1, and MakeMap divides both by 3.
  EXPECT_FLOAT_EQ(2.0f / 3.0f, vertices[5].Texture.X);
  EXPECT_FLOAT_EQ(1.0f / 3.0f, vertices[5].Texture.Y);
  EXPECT_FLOAT_EQ(1.0f, vertices[5].Texture.Z);
  EXPECT_FLOAT_EQ(1.0f, vertices[5].TangenteX.distance);  // constructor values kept
}

TEST(TriangulatePointMap, InvalidPointsNeverBecomeVertices) {
  struct Case {
    std::vector<std::pair<int, int>> invalid;
    std::vector<int32_t> triangles;
  };
  const float nan = std::nanf("");
  // Numbers count valid points only. Without the right point, the lower left is 1 and the lower
  // right 2, hence 0, 2, 1. Without the upper-left point no triangle starts, although three valid
  // points remain.
  const Case cases[] = {
      {{{1, 1}}, {0, 1, 2}},  // no lower right: (V, R, B)
      {{{1, 0}}, {0, 2, 1}},  // no right: (V, D, B)
      {{{0, 1}}, {0, 1, 2}},  // no lower left: (V, R, D)
      {{{0, 0}}, {}},        {{{1, 0}, {0, 1}}, {}},
  };
  for (const Case& c : cases) {
    // Merging needs a cell with all three neighbours valid, so a limit of 4 must not change these
    // results.
    for (uint32_t limit : {0u, 4u}) {
      SLWImage map;
      MakeMap(&map, 2, 2, c.invalid);
      SLWGridEntryArray vertices;
      SLWArray<int32_t> indices;
      ASSERT_EQ(1, TriangulatePointMap(&vertices, &indices, &map, limit));
      EXPECT_EQ(4 - static_cast<int>(c.invalid.size()), vertices.count);
      EXPECT_EQ(c.triangles, Indices(indices));
    }
  }
  SLWImage map;
  MakeMap(&map, 2, 2);
  // A NaN validity compares false with any limit, so the point must be left out like an invalid
  // one.
  AnalysisPlaneMat(&map, 0).at<cv::Vec3f>(1, 1)[2] = nan;
  SLWGridEntryArray vertices;
  SLWArray<int32_t> indices;
  ASSERT_EQ(1, TriangulatePointMap(&vertices, &indices, &map, 0));
  EXPECT_EQ(3, vertices.count);
}

TEST(TriangulatePointMap, ThinMapsAndRefusalsEmptyTheLists) {
  SLWGridEntryArray vertices;
  SLWArray<int32_t> indices;
  SLWImage full;
  MakeMap(&full, 3, 3);
  // Fills the lists first, so the zero counts below show that the thin map emptied them.
  ASSERT_EQ(1, TriangulatePointMap(&vertices, &indices, &full, 0));
  SLWImage thin;
  MakeMap(&thin, 1, 5);
  EXPECT_EQ(1, TriangulatePointMap(&vertices, &indices, &thin, 0));
  EXPECT_EQ(0, vertices.count);
  EXPECT_EQ(0, indices.count);

  ASSERT_EQ(1, TriangulatePointMap(&vertices, &indices, &full, 0));
  SLWImage grey;
  ASSERT_EQ(1, CreateAnalysisImage(&grey, 3, 3, LW_PF_FLOAT_GREY, 1, 1));
  SLWImage bytes;
  ASSERT_EQ(1, CreateAnalysisImage(&bytes, 3, 3, LW_PF_BGR24, 1, 1));
  SLWImage noPlane;
  // One channel only, bytes instead of floats, no plane, and no image at all. The cast gives the
  // braced list a single element type.
  for (const SLWImage* bad : {&grey, &bytes, &noPlane, static_cast<SLWImage*>(nullptr)}) {
    EXPECT_EQ(0, TriangulatePointMap(&vertices, &indices, bad, 0));
    EXPECT_EQ(0, vertices.count);
    EXPECT_EQ(0, indices.count);
  }
}

}  // namespace
}  // namespace lw
