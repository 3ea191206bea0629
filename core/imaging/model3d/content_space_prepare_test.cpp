// Preparing content spaces: the flat grid of a space without model file, a model file's mesh,
// the inverse map, and the spaces that are refused.
#include "core/imaging/model3d/content_space_prepare.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/formats/temp_folder_test_support.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Sets the four header fields that the checks read to accepted values, provided kind is accepted,
// so a test changes only what it is about.
void Name(SLWContentSpace* space, int32_t kind) {
  std::strcpy(space->header.name, "space");
  space->header.width = 64;
  space->header.height = 32;
  space->header.kind = kind;
}

TEST(PrepareContentSpace, FlatGridOverTheDefaultRectangleAndAClearedInverseMap) {
  SLWContentSpace space;
  Name(&space, kContentSpaceTexture);
  space.header.defaultModelRight = 3.0f;  // no height: the default rectangle is used
  int err = -1;
  ASSERT_EQ(PrepareContentSpace(&space, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(space.header.defaultModelLeft, -1000.0f);
  EXPECT_EQ(space.header.defaultModelTop, 1000.0f);
  EXPECT_EQ(space.header.defaultModelRight, 1000.0f);
  EXPECT_EQ(space.header.defaultModelBottom, -1000.0f);
  // A side of 2000 units in cells of 10 has 200 cells, and 200 cells in a row need 201 vertices.
  EXPECT_EQ(space.mesh.vertices.count, 201 * 201) << "200 x 200 cells";
  EXPECT_EQ(space.inverseMap.desc.Width, 64);
  EXPECT_EQ(space.inverseMap.desc.Height, 32);
  EXPECT_EQ(space.inverseMap.desc.tImage, LW_PF_FLOAT_RGBA);
  // Four float channels take 16 bytes a pixel, which makes 1024 bytes for a line of 64 pixels.
  EXPECT_EQ(space.inverseMap.desc.BytPerLn, 16 * 64);
  ASSERT_EQ(space.inverseMap.planes.count, 2);
  const SLWImageBuffer* plane = SLWImage::GetPlane(&space.inverseMap, 1);
  ASSERT_NE(plane, nullptr);
  for (uint32_t i = 0; i < plane->size; ++i) ASSERT_EQ(plane->data[i], 0) << i;

  // A rectangle with both sides is kept: 100 by 50 units give 10 by 5 cells, hence 11 * 6
  // vertices. Bottom minus top is -50 here, so the size test has to look at the absolute
  // difference.
  SLWContentSpace own;
  Name(&own, kContentSpaceTexture);
  own.header.defaultModelLeft = 0;
  own.header.defaultModelTop = 0;
  own.header.defaultModelRight = 100;
  own.header.defaultModelBottom = -50;
  ASSERT_EQ(PrepareContentSpace(&own, &err), 1);
  EXPECT_EQ(own.mesh.vertices.count, 11 * 6);
  EXPECT_EQ(own.header.defaultModelRight, 100.0f);
}

TEST(PrepareContentSpace, RefusedSpacesAndModelErrors) {
  struct Case {
    const char* what;
    int32_t width, kind;
    const char* name;
    int expected;
  } cases[] = {{"no width", 0, 1, "s", 9},
               {"kind 3", 8, 3, "s", 9},
               {"no name", 8, 1, "", 9},
               {"kind 2", 8, 2, "s", 79}};
  // Each row spoils one value of an accepted header. A defaultModelLeft still at 0 shows that the
  // refusal came before the default rectangle was stored.
  for (const Case& c : cases) {
    SLWContentSpace space;
    Name(&space, c.kind);
    space.header.width = c.width;
    std::strcpy(space.header.name, c.name);
    int err = 0;
    EXPECT_EQ(PrepareContentSpace(&space, &err), 0) << c.what;
    EXPECT_EQ(err, c.expected) << c.what;
    EXPECT_FALSE(space.mesh.HasGeometry()) << c.what;
    EXPECT_EQ(space.inverseMap.planes.count, 0) << c.what;
    EXPECT_EQ(space.header.defaultModelLeft, 0.0f) << c.what;
  }
  // With a model name set, the import runs in place of the flat grid, and its error number reaches
  // the caller unchanged.
  SLWContentSpace missing;
  Name(&missing, kContentSpaceTexture);
  std::strcpy(missing.model.name, "/no/such/model.obj");
  int err = 0;
  EXPECT_EQ(PrepareContentSpace(&missing, &err), 0);
  EXPECT_EQ(err, 109);
}

class PrepareContentSpaceFile : public TempFolderTest {};

TEST_F(PrepareContentSpaceFile, ModelFileMeshWithItsPlacement) {
  const std::string path = Write("tri.obj", "v 0 0 0\nv 4 0 0\nv 0 2 0\nf 1 2 3\n");
  SLWContentSpace space;
  Name(&space, kContentSpaceTexture);
  std::strcpy(space.model.name, path.c_str());
  // The triangle reaches x = 4 in the file, and the scale of 2 takes the bounds to 8, so the
  // placement is applied while the mesh is built.
  space.model.placement.scale[0] = 2.0f;
  int err = -1;
  ASSERT_EQ(PrepareContentSpace(&space, &err), 1);
  EXPECT_EQ(space.mesh.parts.count, 1);
  EXPECT_FLOAT_EQ(space.mesh.header.bounds.maxX, 8.0f);
  EXPECT_STREQ(space.mesh.header.path, path.c_str());
  EXPECT_EQ(space.inverseMap.planes.count, 2);
}

}  // namespace
}  // namespace lw
