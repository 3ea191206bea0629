#include "core/imaging/model3d/content_space.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

SLWContentSpaceNode* NewSpace(const char* name, int32_t width) {
  auto* node = new SLWContentSpaceNode();
  std::strncpy(node->space.header.name, name, sizeof(node->space.header.name));
  node->space.header.width = width;
  node->space.header.height = 10;
  node->space.header.kind = kContentSpaceTexture;
  return node;
}

TEST(ContentSpace, ConstructionAndClear) {
  SLWContentSpace space;
  EXPECT_EQ(space.headerSize, 536);
  EXPECT_EQ(space.header.width, 0);
  EXPECT_EQ(space.header.name[0], 0);
  EXPECT_EQ(space.header.modelPose.bValid, 0);
  EXPECT_EQ(space.poses.Count(), 0);
  EXPECT_EQ(space.poses.capacity, 5u);
  EXPECT_EQ(space.poses.elementSize, 432);
  EXPECT_EQ(space.trailing[0], 0);
  EXPECT_EQ(space.trailing[1], 0);

  space.header.width = 64;
  std::strcpy(space.header.name, "dome");
  ASSERT_NE(space.poses.AddNew(), nullptr);
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "map", 8, 8, LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&space.inverseMap, &desc, 1), 1);
  space.Clear();
  EXPECT_EQ(space.header.width, 0);
  EXPECT_EQ(space.header.name[0], 0);
  EXPECT_EQ(space.poses.Count(), 0);
  EXPECT_EQ(space.inverseMap.planes.count, 0);
  EXPECT_EQ(space.inverseMap.desc.Width, 0);
  EXPECT_EQ(space.headerSize, 536);
}

TEST(ContentSpaceList, NodeAtFindByNameAndRemove) {
  SLWContentSpaceList list;
  EXPECT_EQ(list.iWord0, 0);
  EXPECT_EQ(list.iWord1, 4);
  EXPECT_EQ(list.NodeAt(0), nullptr);
  EXPECT_EQ(list.FindByName("a"), nullptr);

  SLWContentSpaceNode* a = NewSpace("wall", 1);
  SLWContentSpaceNode* b = NewSpace("Wall", 2);
  // A name filling all 72 characters without terminator is found by its 72 characters.
  SLWContentSpaceNode* c = NewSpace("", 3);
  std::memset(c->space.header.name, 'n', sizeof(c->space.header.name));
  ASSERT_TRUE(list.spaces.PushBack(a));
  ASSERT_TRUE(list.spaces.PushBack(b));
  ASSERT_TRUE(list.spaces.PushBack(c));
  // The images of a node in the list are freed with it.
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "map", 4, 4, LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&b->space.renderMap, &desc, 1), 1);

  EXPECT_EQ(list.NodeAt(-1), nullptr);
  EXPECT_EQ(list.NodeAt(0), a);
  EXPECT_EQ(list.NodeAt(2), c);
  EXPECT_EQ(list.NodeAt(3), nullptr);
  EXPECT_EQ(list.FindByName("wall"), a);
  EXPECT_EQ(list.FindByName("Wall"), b);  // exact comparison
  EXPECT_EQ(list.FindByName("wal"), nullptr);
  EXPECT_EQ(list.FindByName(std::string(72, 'n').c_str()), c);
  EXPECT_EQ(list.FindByName(std::string(73, 'n').c_str()), nullptr);
  EXPECT_EQ(list.FindByName(nullptr), nullptr);

  ASSERT_TRUE(list.Remove(b));
  EXPECT_EQ(list.spaces.Count(), 2);
  EXPECT_EQ(list.NodeAt(1), c);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->previous, a);
  ASSERT_TRUE(list.Remove(a));
  EXPECT_EQ(list.spaces.head, c);
  EXPECT_EQ(c->previous, nullptr);

  // A node that is not in the list is not touched; it is freed on its own.
  SLWContentSpaceNode* loose = NewSpace("loose", 4);
  EXPECT_FALSE(list.Remove(loose));
  DeleteContentSpaceNode(loose);
  DeleteContentSpaceNode(nullptr);
  EXPECT_EQ(list.spaces.Count(), 1);
}

}  // namespace
}  // namespace lw
