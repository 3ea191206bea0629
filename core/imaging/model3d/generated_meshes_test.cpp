// The flat grid and the three position-map builders: counts, the triangulation of a cell, the
// index and node maps, block consolidation, and the inputs they refuse.
#include "core/imaging/model3d/generated_meshes.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A W x H position map (format 7): pixel (r, c) at (c, r, r + c), valid where valid(r, c).
template <typename Valid>
void MakeMap(SLWImage* map, int32_t w, int32_t h, Valid valid, int32_t format = LW_PF_FLOAT_RGBA) {
  // The descriptor is built first, so the same helper also makes maps in formats the builders
  // refuse. ASSERT_EQ returns from this helper only, so after a failed creation the calling test
  // goes on with whatever map it has.
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, nullptr, w, h, format, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(map, &desc, 1), 1);
  // The loop below writes four floats per pixel, which fits only the default format; maps in
  // another format keep their pixels unset, because the builders must refuse them by format alone.
  if (format != LW_PF_FLOAT_RGBA) return;
  for (int32_t r = 0; r < h; ++r) {
    float* row = reinterpret_cast<float*>(SLWImage::GetPlane(map, 0)->rows[r]);
    for (int32_t c = 0; c < w; ++c) {
      // Position follows from the pixel: x is the column and y the row, so the tests can tell from
      // a vertex which pixel it came from. Pixel (1, 2) becomes (2, 1, 3).
      float* px = row + 4 * c;
      px[0] = float(c), px[1] = float(r), px[2] = float(r + c), px[3] = valid(r, c) ? 1.0f : 0.0f;
    }
  }
}

void MakeFullMap(SLWImage* map, int32_t w, int32_t h) {
  MakeMap(map, w, h, [](int32_t, int32_t) { return true; });
}

// Reads the triangle count from the part's vertex buffer record. A mesh without exactly one part
// gives -1, which equals no expected count, so the comparison fails instead of reading a part that
// is not there.
int32_t Triangles(const SLWModelMesh& mesh) {
  return mesh.parts.count == 1 ? static_cast<int32_t>(mesh.parts[0].vertexBuffer.value2) : -1;
}

// Checks what all builders must leave behind, whatever their geometry. The part count is asserted
// first because the later lines read parts[0]. The bounds are valid in the header but not in the
// part, and fCreateMesh is 1, where an emptied mesh has 7.
void ExpectGenerated(const SLWModelMesh& mesh) {
  ASSERT_EQ(mesh.parts.count, 1);
  EXPECT_EQ(mesh.header.placement.fCreateMesh, 1);
  EXPECT_EQ(mesh.header.bounds.bValid, 1);
  EXPECT_EQ(mesh.parts[0].bFromModelFile, 0);
  EXPECT_EQ(mesh.parts[0].bounds.bValid, 0);
  EXPECT_EQ(mesh.parts[0].vertexBuffer.qVertices, uint32_t(mesh.vertices.count));
  EXPECT_EQ(mesh.parts[0].vertexBuffer.fvf, 0x10102u);
  EXPECT_EQ(mesh.parts[0].vertexBuffer.value1, 4u);
  EXPECT_TRUE(mesh.RangesValid());
}

TEST(FlatGridMesh, RectangleStepsAndDefaults) {
  SLWModelMesh mesh;
  // Top is above bottom, so the height is negative; the row count comes from its absolute value.
  // 2000 / 10 gives 200 columns and 200 rows.
  const float rect[4] = {-1000, 1000, 1000, -1000};
  int err = -1;
  ASSERT_EQ(BuildFlatGridMesh(&mesh, rect, 10, 10, &err), 1);
  EXPECT_EQ(err, 0);
  ExpectGenerated(mesh);
  // 201 x 201 vertices make 40401, and 200 x 200 cells with two triangles of three indices make
  // 240000.
  EXPECT_EQ(mesh.vertices.count, 40401);
  EXPECT_EQ(mesh.indices.count, 240000);
  EXPECT_EQ(Triangles(mesh), 80000);
  EXPECT_EQ(mesh.parts[0].bTexCoords, 1);
  const SLWModelVertex first = mesh.vertices[0], last = mesh.vertices[40400];
  EXPECT_EQ(first.x, -1000.0f);
  EXPECT_EQ(first.y, 1000.0f);
  EXPECT_EQ(first.u, 0.0f);
  EXPECT_EQ(first.w, 1.0f);
  EXPECT_EQ(last.x, 1000.0f);
  EXPECT_EQ(last.y, -1000.0f);
  EXPECT_EQ(last.u, 1.0f);
  EXPECT_EQ(last.v, 1.0f);
  // A row holds 201 vertices, so 201 is the vertex below 0 and 202 the one diagonally across. Both
  // triangles share the diagonal from 0 to 202.
  const int32_t cell[6] = {0, 1, 202, 0, 202, 201};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(mesh.indices[k], cell[k]);

  // Without a rectangle the default applies: 400 / 100 gives 4 cells each way, and vertex 24 is
  // the last of 5 x 5, at the lower right corner.
  ASSERT_EQ(BuildFlatGridMesh(&mesh, nullptr, 100, 100, &err), 1);
  EXPECT_EQ(mesh.vertices.count, 25) << "4 x 4 cells over -200..200";
  EXPECT_EQ(mesh.vertices[24].x, 200.0f);
  EXPECT_EQ(mesh.vertices[24].y, -200.0f);

  // The step is checked before the mesh is emptied, so the 25 vertices of the previous build are
  // still there. The next call fails later, at 400 / 500 being less than one column, and by then
  // the mesh has been emptied.
  EXPECT_EQ(BuildFlatGridMesh(&mesh, nullptr, 0, 10, &err), 0);
  EXPECT_EQ(err, 5);
  EXPECT_TRUE(mesh.HasGeometry()) << "a bad step leaves the mesh alone";
  EXPECT_EQ(BuildFlatGridMesh(&mesh, nullptr, 500, 10, &err), 0);
  EXPECT_EQ(err, 13);
  EXPECT_FALSE(mesh.HasGeometry());
}

TEST(PositionMapMeshes, CellTriangulationByValidCorners) {
  struct Case {
    const char* what;
    bool valid[4];  // TL, TR, BL, BR
    int32_t triangles;
  } cases[] = {{"all four", {1, 1, 1, 1}, 2}, {"three", {1, 1, 0, 1}, 1}, {"two", {1, 0, 0, 1}, 0}};
  for (const Case& c : cases) {
    SLWImage map;
    // Row and column pick the corner as 2 * r + col, which is the order TL, TR, BL, BR of the
    // table.
    MakeMap(&map, 2, 2, [&](int32_t r, int32_t col) { return c.valid[2 * r + col]; });
    SLWModelMesh list, indexed;
    SLWImage indexMap;
    int plane = 0, err = -1;
    const int built = BuildMeshFromImageMaps(&err, &indexed, &indexMap, &plane, &map, 0, 1);
    const int listed = BuildTriangleListFromPointMap(&map, &list, &err);
    // Two valid corners span no triangle, so both builders end with fewer than three vertices and
    // refuse the map instead of returning an empty mesh.
    if (c.triangles == 0) {
      EXPECT_EQ(built, 0) << c.what;
      EXPECT_EQ(listed, 0) << c.what;
      EXPECT_EQ(err, 21) << c.what;
      EXPECT_FALSE(indexed.HasGeometry());
      continue;
    }
    ASSERT_EQ(built, 1) << c.what;
    ASSERT_EQ(listed, 1) << c.what;
    ExpectGenerated(indexed);
    ExpectGenerated(list);
    EXPECT_EQ(Triangles(indexed), c.triangles) << c.what;
    // The list shares no vertices: two triangles take six, where the indexed mesh of the same cell
    // needs four.
    EXPECT_EQ(list.vertices.count, 3 * c.triangles) << c.what;
    EXPECT_EQ(list.parts[0].indexCount, 0);
    EXPECT_EQ(list.vertices[0].w, 0.0f) << "the triangle list carries no texture";
  }
  // All but TL: (TR, BR, BL) in the list's vertex order.
  SLWImage map;
  // r + c is 0 only at the top left pixel, so that one alone is invalid. The null err also shows
  // that the error number is optional.
  MakeMap(&map, 2, 2, [](int32_t r, int32_t c) { return r + c > 0; });
  SLWModelMesh list;
  ASSERT_EQ(BuildTriangleListFromPointMap(&map, &list, nullptr), 1);
  EXPECT_EQ(list.vertices[0].x, 1.0f);
  EXPECT_EQ(list.vertices[0].y, 0.0f);
  EXPECT_EQ(list.vertices[1].x, 1.0f);
  EXPECT_EQ(list.vertices[1].y, 1.0f);
  EXPECT_EQ(list.vertices[2].x, 0.0f);
}

TEST(PositionMapMeshes, IndexMapAndTextureCoordinates) {
  SLWImage map;
  MakeMap(&map, 4, 2, [](int32_t r, int32_t c) { return !(r == 0 && c == 1); });
  SLWModelMesh mesh;
  SLWImage indexMap;  // empty: recreated
  // The plane number starts at a value the empty image cannot have, so the check for 0 below
  // proves that recreating the image also resets it.
  int plane = 3, err = -1;
  ASSERT_EQ(BuildMeshFromImageMaps(&err, &mesh, &indexMap, &plane, &map, 0, 1), 1);
  ExpectGenerated(mesh);
  EXPECT_EQ(plane, 0);
  EXPECT_EQ(indexMap.desc.tImage, LW_PF_INT32x1);
  const int32_t* index = reinterpret_cast<const int32_t*>(SLWImage::GetPlane(&indexMap, 0)->data);
  // Valid pixels are numbered row by row and the hole takes no number: the top row gives 0, -1, 1,
  // 2 and the lower row goes on with 3 to 6.
  const int32_t expected[8] = {0, -1, 1, 2, 3, 4, 5, 6};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(index[k], expected[k]) << k;
  EXPECT_EQ(mesh.vertices.count, 7);
  EXPECT_EQ(mesh.parts[0].bTexCoords, 1);
  // Texture is column / width, not column / (width - 1): vertex 1 is column 2 of 4, so 0.5, and
  // the last column gets 0.75. Vertex 4 is pixel (1, 1), so (0.25, 0.5).
  EXPECT_EQ(mesh.vertices[1].u, 0.5f);
  EXPECT_EQ(mesh.vertices[2].u, 0.75f);
  EXPECT_EQ(mesh.vertices[4].u, 0.25f);
  EXPECT_EQ(mesh.vertices[4].v, 0.5f);
  EXPECT_EQ(mesh.vertices[4].w, 1.0f);
  // Cells: (TL, BR, BL) for the first, (TR, BR, BL) for the second, two for the third.
  EXPECT_EQ(Triangles(mesh), 4);
  // The first cell lacks its top right corner, which leaves top left 0, lower right 4 and lower
  // left 3.
  const int32_t first[3] = {0, 4, 3};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.indices[k], first[k]);

  // The same index map is used again in place; without texture flag u = v = 0.
  ASSERT_EQ(BuildMeshFromImageMaps(&err, &mesh, &indexMap, &plane, &map, 0, 0), 1);
  EXPECT_EQ(mesh.parts[0].bTexCoords, 0);
  EXPECT_EQ(mesh.vertices[4].u, 0.0f);
  // This builder keeps w at 1 even without texture, unlike the triangle list, whose w is 0.
  EXPECT_EQ(mesh.vertices[4].w, 1.0f);
  EXPECT_EQ(BuildMeshFromImageMaps(&err, &mesh, &indexMap, &plane, &map, 1, 0), 0) << "no plane 1";
  EXPECT_EQ(err, 13);
}

TEST(PositionMapMeshes, ConsolidatedBlocksAndPlainCells) {
  SLWImage map;
  MakeFullMap(&map, 9, 9);
  SLWModelMesh mesh;
  SLWImage nodes;
  int plane = 0, err = -1;
  ASSERT_EQ(BuildConsolidatedMesh(&plane, &err, &mesh, &nodes, &map, 4), 1);
  ExpectGenerated(mesh);
  // 9 x 9 pixels have 8 x 8 cells, which a limit of 4 packs into 2 x 2 blocks of two triangles.
  // Their corners form a 3 x 3 grid, hence nine vertices.
  EXPECT_EQ(Triangles(mesh), 8) << "four blocks of 4 x 4 cells";
  EXPECT_EQ(mesh.vertices.count, 9) << "only the block corners";
  for (int32_t i = 0; i < mesh.vertices.count; ++i) {
    const SLWModelVertex& v = mesh.vertices[i];
    EXPECT_EQ(int(v.x) % 4, 0);
    EXPECT_EQ(int(v.y) % 4, 0);
    EXPECT_EQ(v.u, 0.0f);
    EXPECT_EQ(v.w, 1.0f);
  }
  EXPECT_EQ(nodes.desc.tImage, LW_PF_WARP_GRID);
  const SLWGridEntry* entry =
      reinterpret_cast<const SLWGridEntry*>(SLWImage::GetPlane(&nodes, 0)->data);
  EXPECT_EQ(entry[0].fUse, 0) << "the first corner is vertex 0";
  EXPECT_EQ(entry[1].fUse, -1) << "a node inside a block is no vertex";
  EXPECT_EQ(entry[4].fUse, 1);
  // Entry 10 is row 1, column 1 of a grid nine wide. The nodes hold a texture position of column /
  // width although the vertices made from them have u 0.
  EXPECT_EQ(entry[10].Texture.X, 1.0f / 9.0f);

  SLWImage full;
  MakeFullMap(&full, 5, 4);
  ASSERT_EQ(BuildConsolidatedMesh(&plane, &err, &mesh, &nodes, &full, 0), 1);
  // 5 x 4 pixels have 4 x 3 cells. Without blocks every pixel is a corner of some triangle, so all
  // 20 become vertices.
  EXPECT_EQ(Triangles(mesh), 2 * 4 * 3) << "limit 0: two per cell";
  EXPECT_EQ(mesh.vertices.count, 20);
  EXPECT_EQ(mesh.vertices[5].u, 0.0f);
  EXPECT_EQ(nodes.desc.Width, 5) << "node image recreated for the new size";

  // A hole: the three nodes with two links each start one triangle by their links.
  SLWImage holed;
  MakeMap(&holed, 3, 3, [](int32_t r, int32_t c) { return !(r == 1 && c == 1); });
  ASSERT_EQ(BuildConsolidatedMesh(&plane, &err, &mesh, &nodes, &holed, 4), 1);
  // All four cells have three valid corners, but the lower right one has the hole as its top left
  // node, and a triangle starts only at a valid node.
  EXPECT_EQ(Triangles(mesh), 3);
  const int32_t first[3] = {0, 1, 2};  // (n, right, lower) of the top-left node
  for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.indices[k], first[k]);
  // Vertices are numbered as triangles first use them: pixel (1, 0) is vertex 2 here, while
  // counting row by row would make it 3.
  EXPECT_EQ(mesh.vertices[2].y, 1.0f);
}

TEST(PositionMapMeshes, BadMapsAreRefusedAndLeaveTheMeshEmpty) {
  SLWImage grey, thin, empty;
  MakeMap(
      &grey, 4, 4, [](int32_t, int32_t) { return true; }, LW_PF_FLOAT_RGB);
  // Five valid pixels but no cell, so this map passes the format check and fails only for want of
  // triangles.
  MakeFullMap(&thin, 1, 5);
  struct Case {
    const char* what;
    const SLWImage* map;
    int expected;
  } cases[] = {{"format 6", &grey, 13}, {"no plane", &empty, 13}, {"width 1", &thin, 21}};
  for (const Case& c : cases) {
    SLWModelMesh mesh;
    const float rect[4] = {0, 0, 10, -10};
    // The mesh starts with 11 x 11 vertices and build flags of 1, so the empty arrays and the 7
    // checked below can only come from a refused build clearing it.
    ASSERT_EQ(BuildFlatGridMesh(&mesh, rect, 1, 1, nullptr), 1);
    SLWImage indexMap, nodes;
    int plane = 0, err = 0;
    EXPECT_EQ(BuildTriangleListFromPointMap(c.map, &mesh, &err), 0) << c.what;
    EXPECT_EQ(err, c.expected) << c.what;
    EXPECT_EQ(BuildMeshFromImageMaps(&err, &mesh, &indexMap, &plane, c.map, 0, 1), 0) << c.what;
    EXPECT_EQ(err, c.expected) << c.what;
    EXPECT_EQ(BuildConsolidatedMesh(&plane, &err, &mesh, &nodes, c.map, 4), 0) << c.what;
    EXPECT_EQ(err, c.expected) << c.what;
    EXPECT_EQ(mesh.vertices.count + mesh.indices.count + mesh.parts.count, 0) << c.what;
    EXPECT_EQ(mesh.header.placement.fCreateMesh, 7) << c.what;
  }
  SLWImage map;
  MakeFullMap(&map, 3, 3);
  SLWModelMesh mesh;
  SLWImage nodes;
  int plane = -1, err = 0;
  // The node plane number is read as well as written: a negative one is refused with 13, although
  // the map is valid.
  EXPECT_EQ(BuildConsolidatedMesh(&plane, &err, &mesh, &nodes, &map, 0), 0);
  EXPECT_EQ(err, 13);
}

}  // namespace
}  // namespace lw
