// The model mesh record: construction, clearing, copies (refused for another element size) and
// releasing its arrays.
#include "core/imaging/geometry/model_mesh.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

TEST(ModelMeshTest, NewMeshHasHeaderDefaultsAndNoGeometry) {
  SLWModelMesh mesh;
  EXPECT_EQ(mesh.header.placement.fCreateMesh, 7);
  EXPECT_EQ(mesh.header.placement.scale[2], 1.0f);
  EXPECT_EQ(mesh.header.placement.bUseMatrix, 0);
  EXPECT_EQ(mesh.headerSize, 400);
  EXPECT_EQ(mesh.parts.capacity, 5u);
  EXPECT_EQ(mesh.vertices.elementSize, 24);
  EXPECT_FALSE(mesh.HasGeometry());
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
  foreign.indices.elementSize = 2;
  EXPECT_EQ(foreign.Assign(source), 0);

  copy.Clear();
  EXPECT_EQ(copy.vertices.count, 0);
  EXPECT_NE(copy.vertices.data, nullptr) << "storage kept";
  EXPECT_EQ(copy.header.cullMode, 0);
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

}  // namespace
}  // namespace lw
