// The model mesh record: construction, clearing, copies (refused for another element size),
// releasing its arrays; the placement's normalisation and comparison.
#include "core/imaging/geometry/model_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace lw {
namespace {

// A mesh can hold parts and still have no geometry, so both states are checked: no part at all,
// and one part without vertices.
TEST(ModelMeshTest, NewMeshHasHeaderDefaultsAndNoGeometry) {
  SLWModelMesh mesh;
  EXPECT_EQ(mesh.header.placement.fCreateMesh, 7);
  EXPECT_EQ(mesh.header.placement.scale[2], 1.0f);
  EXPECT_EQ(mesh.header.placement.bUseMatrix, 0);
  EXPECT_EQ(mesh.headerSize, 400);
  EXPECT_EQ(mesh.parts.capacity, 5u);
  EXPECT_EQ(mesh.vertices.elementSize, 24);
  EXPECT_FALSE(mesh.HasGeometry());
  // The new part has to arrive with its member defaults applied; zeroed storage would leave it
  // unused and with a zero matrix.
  SLWModelMeshPart* part = mesh.parts.AddNew();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->bUse, 1);
  EXPECT_EQ(part->matrix[0], 1.0f);
  EXPECT_EQ(part->matrix[1], 0.0f);
  EXPECT_EQ(part->matrix[15], 1.0f);
  EXPECT_FALSE(mesh.HasGeometry()) << "a part without vertices";
}

TEST(ModelMeshTest, AssignClearAndRelease) {
  SLWModelMesh source;
  source.parts.AddNew()->vertexCount = 3;
  // Each x equals the vertex's position in the array, so a copied vertex can be recognised by its
  // value.
  for (int i = 0; i < 3; ++i) source.vertices.PushBack(SLWModelVertex{float(i), 0, 0, 0, 0, 1});
  source.indices.PushBack(2);
  source.header.cullMode = 2;
  std::strcpy(source.header.path, "/m/a.obj");
  SLWModelMesh copy;
  ASSERT_EQ(copy.Assign(source), 1);
  EXPECT_TRUE(copy.HasGeometry());
  EXPECT_EQ(copy.vertices.count, 3);
  EXPECT_EQ(copy.vertices[2].x, 2.0f);
  EXPECT_EQ(copy.indices[0], 2);
  EXPECT_EQ(copy.header.cullMode, 2);
  SLWModelMesh foreign;
  // The source's indices are 4 bytes each. With another element size the raw elements would not
  // fit, so the copy is refused.
  foreign.indices.elementSize = 2;
  EXPECT_EQ(foreign.Assign(source), 0);

  copy.Clear();
  EXPECT_EQ(copy.vertices.count, 0);
  EXPECT_NE(copy.vertices.data, nullptr) << "storage kept";
  EXPECT_EQ(copy.header.cullMode, 0);
  // Refills the cleared copy, so that the release below has storage to free and a nonzero cull
  // mode to preserve.
  ASSERT_EQ(copy.Assign(source), 1);
  copy.ReleaseArrays();
  EXPECT_EQ(copy.vertices.data, nullptr);
  EXPECT_EQ(copy.parts.capacity, 0u);
  EXPECT_EQ(copy.header.cullMode, 2) << "the header is kept";
  ASSERT_EQ(copy.AssignOrClear(nullptr), 1);
  EXPECT_EQ(copy.header.cullMode, 0);
  ASSERT_EQ(copy.AssignOrClear(&source), 1);
  EXPECT_EQ(copy.vertices.count, 3) << "released arrays grow again";
}

// A placement that Normalize leaves unchanged: the angles are 0, 10 and 20 degrees, and each scale
// is above the minimum.
SLWModelPlacement Placement() {
  SLWModelPlacement p{};
  p.fCreateMesh = 2;
  for (int i = 0; i < 3; ++i) {
    p.scale[i] = 1.0f;
    p.rotation[i] = 10.0f * static_cast<float>(i);
    p.basePoint[i] = 0.5f;
  }
  // Every fifth element of the sixteen, 0, 5, 10 and 15, is the diagonal of the 4 x 4 matrix.
  for (int i = 0; i < 4; ++i) p.matrix[i * 5] = 1.0f;
  return p;
}

TEST(ModelPlacement, NormalizeAnglesScalesAndFlags) {
  // Covers both sides of the limit: 359.5 is kept as it is, while exactly 360 is already reduced
  // to 0.
  struct Case {
    float in, out;
  } angles[] = {{725.0f, 5.0f},   {-400.0f, -40.0f}, {359.5f, 359.5f},  {360.0f, 0.0f},
                {-360.0f, -0.0f}, {0.0f, 0.0f},      {-359.9f, -359.9f}};
  for (const Case& c : angles) {
    SLWModelPlacement p = Placement();
    p.rotation[1] = c.in;
    NormalizeModelPlacement(&p);
    EXPECT_FLOAT_EQ(p.rotation[1], c.out) << c.in;
  }
  SLWModelPlacement p = Placement();
  // Only the low byte 0x34 survives. The zero and negative scales rise to the minimum, and 0.002
  // is above it and stays.
  p.fCreateMesh = 0x1234;
  p.scale[0] = 0.0f;
  p.scale[1] = -5.0f;
  p.scale[2] = 0.002f;
  SLWModelPlacement::Normalize(&p);
  EXPECT_EQ(p.fCreateMesh, 0x34);
  EXPECT_EQ(p.scale[0], 0.001f);
  EXPECT_EQ(p.scale[1], 0.001f);
  EXPECT_EQ(p.scale[2], 0.002f);
}

TEST(ModelPlacement, EqualityComparesTheFormInUse) {
  SLWModelPlacement a = Placement(), b = Placement();
  EXPECT_EQ(ModelPlacementEqual(&a, &b), 1);
  // Neighbouring floats at 0.5 are about 6e-8 apart, so adding 1e-8 rounds back to 0.5 and the
  // stored value does not change.
  b.basePoint[2] += 1e-8f;  // below single precision at 0.5: equal
  EXPECT_EQ(SLWModelPlacement::Equals(&a, &b), 1);
  b = a;
  b.rotation[2] += 0.001f;
  EXPECT_EQ(ModelPlacementEqual(&a, &b), 0);
  // Set while the matrix is not in use; the difference counts only once the next line switches
  // both records to the matrix form.
  b.matrix[3] = 9.0f;
  a.bUseMatrix = b.bUseMatrix = 1;  // base point and rotation are no longer compared
  EXPECT_EQ(ModelPlacementEqual(&a, &b), 0);
  b.matrix[3] = 0.0f;
  // The rotations still differ by 0.001 here, which shows that they are ignored in matrix form.
  EXPECT_EQ(ModelPlacementEqual(&a, &b), 1);
  b.scale[0] = 2.0f;
  EXPECT_EQ(ModelPlacementEqual(&a, &b), 0);
  b = a;
  b.fCreateMesh = 3;
  EXPECT_EQ(ModelPlacementEqual(&a, &b), 0);
  b = a;
  // A NaN is within no tolerance, so a record holding one in the compared form is not even equal
  // to its own copy.
  b.matrix[0] = NAN;
  EXPECT_EQ(ModelPlacementEqual(&a, &b), 0);
  EXPECT_EQ(ModelPlacementEqual(&a, nullptr), 0);
}

TEST(ModelBounds, PointsMergesVerticesAndCornerDistance) {
  SLWBounds3D box = {};
  const float a[3] = {0, 5, -1};
  const float b[3] = {1, 4, 2};
  EXPECT_EQ(box.AddPoint(nullptr), 0);
  ASSERT_EQ(box.AddPoint(a), 1);
  EXPECT_EQ(box.bValid, 1);
  EXPECT_EQ(box.minX, 0.0f);
  EXPECT_EQ(box.maxX, 0.0f);
  box.AddPoint(b);
  // This box is flat in y and z but spans x from -1 to 2. The union with x 0..1 and y 4..5
  // therefore takes both x sides and the lower y from it and keeps the upper y of 5.
  SLWBounds3D other = {1, -1, 2, 0, 0, 0, 0};
  ASSERT_EQ(box.Merge(other), 1);
  EXPECT_EQ(box.minX, -1.0f);
  EXPECT_EQ(box.maxX, 2.0f);
  EXPECT_EQ(box.minY, 0.0f);
  EXPECT_EQ(box.maxY, 5.0f);
  const SLWBounds3D invalid = {};
  EXPECT_EQ(box.Merge(invalid), 0);
  SLWBounds3D empty = {};
  ASSERT_EQ(empty.Merge(other), 1);
  // Merging into an invalid box copies the other one whole, so even the bytes must agree.
  EXPECT_EQ(std::memcmp(&empty, &other, sizeof other), 0);

  SLWArray<SLWModelVertex> vertices;
  // The box was valid before this call. An empty array must clear it rather than leave the old
  // limits in place.
  EXPECT_EQ(box.FromVertices(vertices), 0);
  EXPECT_EQ(box.bValid, 0);
  vertices.PushBack({-1, -1, -1, 0, 0, 1});
  vertices.PushBack({1, 1, 1, 0, 0, 1});
  ASSERT_EQ(box.FromVertices(vertices), 1);
  const double centre[3] = {0, 0, 0};
  EXPECT_DOUBLE_EQ(box.MaxCornerDistance(centre), std::sqrt(3.0));
  const double corner[3] = {1, 1, 1};
  // The farthest corner from (1, 1, 1) is (-1, -1, -1), two units away on each axis, hence the
  // root of 3 * 4 = 12.
  EXPECT_DOUBLE_EQ(box.MaxCornerDistance(corner), std::sqrt(12.0));
  EXPECT_EQ(box.MaxCornerDistance(nullptr), 0.0);
  EXPECT_EQ(invalid.MaxCornerDistance(centre), 0.0);
}

// A mesh of one part of n vertices from firstVertex, indexed (0, 1, 2, ...) within it when
// indexed, else a triangle list.
void AddPart(SLWModelMesh* mesh, int32_t n, bool indexed) {
  SLWModelMeshPart part;
  // The starts are taken from the counts before anything is pushed, so the new part begins right
  // behind the existing ones.
  part.firstVertex = mesh->vertices.count;
  part.vertexCount = n;
  part.firstIndex = mesh->indices.count;
  part.indexCount = indexed ? n : 0;
  for (int32_t k = 0; k < n; ++k) {
    mesh->vertices.PushBack({float(part.firstVertex + k), 0, 0, 0, 0, 1});
    // The order begins at the part's third vertex and wraps round: 12 vertices from 10 on give 12,
    // 13, up to 21, then 10 and 11. The first index thus differs from firstVertex, which makes a
    // wrong shift visible.
    if (indexed) mesh->indices.PushBack(part.firstVertex + (k + 2) % n);
  }
  mesh->parts.PushBack(part);
  // Recomputed over all vertices, so the bounds also cover the parts added earlier.
  mesh->header.bounds.FromVertices(mesh->vertices);
}

TEST(ModelMeshAppend, RebasesIndicesSkipsTriangleListsAndMergesBounds) {
  SLWModelMesh target;
  AddPart(&target, 100, true);
  SLWModelMesh source;
  AddPart(&source, 10, false);  // a triangle list: skipped
  AddPart(&source, 12, true);   // first vertex 10, its first index 12 -> 10 + 2
  ASSERT_EQ(target.Append(source), 1);
  ASSERT_EQ(target.parts.count, 2);
  const SLWModelMeshPart& added = target.parts[1];
  EXPECT_EQ(added.firstVertex, 100);
  EXPECT_EQ(added.firstIndex, 100);
  EXPECT_EQ(added.vertexCount, 12);
  EXPECT_EQ(target.vertices.count, 112);
  // The target already holds 100 vertices, so the part moves from 10 to 100 and its first index
  // from 12 to 102.
  EXPECT_EQ(target.indices[100], 102);
  EXPECT_EQ(target.vertices[100].x, 10.0f) << "the part's vertices, from its first";
  EXPECT_TRUE(target.RangesValid());
  EXPECT_EQ(target.header.bounds.maxX, 99.0f) << "bounds merged, the source's within";

  SLWModelMesh onlyList;
  AddPart(&onlyList, 3, false);
  // Raised by hand far beyond the vertices, so the merged value can only come from the header of
  // the source.
  onlyList.header.bounds.maxX = 500.0f;
  ASSERT_EQ(target.Append(onlyList), 1);
  EXPECT_EQ(target.parts.count, 2) << "nothing added";
  EXPECT_EQ(target.header.bounds.maxX, 500.0f) << "but the bounds are merged";

  SLWModelMesh none;
  EXPECT_EQ(target.Append(none), 0);
  EXPECT_EQ(target.Append(target), 0);
}

}  // namespace
}  // namespace lw
