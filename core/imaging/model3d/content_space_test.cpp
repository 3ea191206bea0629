/*
 * Checks the content space as a container: its starting state, clearing, filling from a summary
 * entry and copying, and the list that holds spaces by name. The tests first put something into a
 * space, since clearing or copying an empty one would prove little. The list tests look at the
 * links between nodes as well as at the count, because removal has to keep both directions joined.
 * Names are tested up to the full 72 units of their field, where no terminator is left.
 */
#include "core/imaging/model3d/content_space.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// The caller owns the node until it is pushed into a list; one that stays outside has to be freed
// with DeleteContentSpaceNode.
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
  // headerSize is set on construction and has the same value after Clear, unlike the fields that
  // go back to zero.
  EXPECT_EQ(space.headerSize, 536);
  EXPECT_EQ(space.header.width, 0);
  EXPECT_EQ(space.header.name[0], 0);
  EXPECT_EQ(space.header.modelPose.bValid, 0);
  EXPECT_EQ(space.poses.Count(), 0);
  EXPECT_EQ(space.poses.capacity, 5u);
  EXPECT_EQ(space.poses.elementSize, 432);
  EXPECT_EQ(space.trailing[0], 0);
  EXPECT_EQ(space.trailing[1], 0);

  // Plain fields, a pose and an image are filled, so that Clear has to reset numbers and empty
  // arrays too.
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
  // Differs from the first name only in its capital letter, so a comparison that ignores case
  // would return the wrong node.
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

  // With three nodes the accepted positions are 0 to 2; -1 and 3 lie just outside on either side.
  EXPECT_EQ(list.NodeAt(-1), nullptr);
  EXPECT_EQ(list.NodeAt(0), a);
  EXPECT_EQ(list.NodeAt(2), c);
  EXPECT_EQ(list.NodeAt(3), nullptr);
  EXPECT_EQ(list.FindByName("wall"), a);
  EXPECT_EQ(list.FindByName("Wall"), b);  // exact comparison
  EXPECT_EQ(list.FindByName("wal"), nullptr);
  EXPECT_EQ(list.FindByName(std::string(72, 'n').c_str()), c);
  // The field holds 72 letters, so a search for 73 must fail although the first 72 agree.
  EXPECT_EQ(list.FindByName(std::string(73, 'n').c_str()), nullptr);
  EXPECT_EQ(list.FindByName(nullptr), nullptr);

  // Taking out the middle node has to join its neighbours in both directions. Taking out the first
  // one then has to move head on and leave the new first node without a previous one.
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
  // Null is accepted, so a caller need not test its pointer before freeing.
  DeleteContentSpaceNode(nullptr);
  EXPECT_EQ(list.spaces.Count(), 1);
}

SLWContentSpaceEntry Entry(const char* name, int32_t kind, int32_t width = 640,
                           int32_t height = 480) {
  SLWContentSpaceEntry entry{};
  entry.width = width;
  entry.height = height;
  entry.kind = kind;
  // The last unit keeps the zero from the initialisation, so a long name is cut but still
  // terminated.
  std::strncpy(entry.name, name, sizeof(entry.name) - 1);
  std::strcpy(entry.modelText, "/models/dome.obj");
  entry.bHasModelText = 1;
  // The four sides have different sizes, so swapped values would show up in the checks.
  const float rect[4] = {-2.0f, 3.0f, 4.0f, -5.0f};
  std::memcpy(entry.defaultModelRect, rect, sizeof(rect));
  return entry;
}

TEST(ContentSpace, SetFromEntryTakesTheEntryAndRefusesAnIncompleteOne) {
  SLWContentSpace space;
  // What an earlier use left is cleared first.
  SLWPoseRecord pose{};
  ASSERT_EQ(space.poses.PushBack(pose), 1);
  space.header.iWord = 9;
  ASSERT_EQ(space.SetFromEntry(Entry("dome", kContentSpaceTexture)), 1);
  EXPECT_EQ(space.header.width, 640);
  EXPECT_EQ(space.header.height, 480);
  EXPECT_EQ(space.header.kind, kContentSpaceTexture);
  EXPECT_STREQ(space.header.name, "dome");
  EXPECT_STREQ(space.model.name, "/models/dome.obj");
  EXPECT_EQ(space.header.defaultModelLeft, -2.0f);
  EXPECT_EQ(space.header.defaultModelTop, 3.0f);
  EXPECT_EQ(space.header.defaultModelRight, 4.0f);
  EXPECT_EQ(space.header.defaultModelBottom, -5.0f);
  EXPECT_EQ(space.poses.count, 0);
  EXPECT_EQ(space.header.iWord, 0);

  struct Case {
    const char* what;
    SLWContentSpaceEntry entry;
  };
  // Entry() terminates its texts, so the two entries that fill a field to its last unit are made
  // by hand.
  SLWContentSpaceEntry longName = Entry("x", kContentSpacePose);
  std::memset(longName.name, 'n', sizeof(longName.name));
  SLWContentSpaceEntry longModel = Entry("x", kContentSpacePose);
  std::memset(longModel.modelText, 'm', sizeof(longModel.modelText));
  const Case refused[] = {
      {"width 0", Entry("a", 1, 0, 480)},
      {"height -1", Entry("a", 1, 640, -1)},
      {"kind 0", Entry("a", 0)},
      {"kind 3", Entry("a", 3)},
      {"empty name", Entry("", 2)},
      {"name without terminator", longName},
      {"model without terminator", longModel},
  };
  for (const Case& c : refused) {
    // The space is filled again for each row, so a refusal is tried on a space with content and
    // not on what the row before left.
    ASSERT_EQ(space.SetFromEntry(Entry("dome", kContentSpacePose)), 1);
    EXPECT_EQ(space.SetFromEntry(c.entry), 0) << c.what;
  }
  // A text that does not end in its field takes nothing at all.
  EXPECT_EQ(space.SetFromEntry(longName), 0);
  // The space held "dome" with a width of 640 in the last round of the loop, so a refusal does not
  // keep the older content.
  EXPECT_EQ(space.header.width, 0);
  EXPECT_EQ(space.header.name[0], 0);
}

TEST(ContentSpace, AssignCopiesEverythingAndTheListReplacesInPlace) {
  SLWContentSpace source;
  source.header.width = 10;
  source.header.height = 20;
  source.header.kind = kContentSpaceTexture;
  std::strcpy(source.header.name, "b");
  // One vertex, one part, one selection entry and one image plane: the copy has to bring over
  // arrays and pixels as well as the header.
  source.mesh.vertices.PushBack({1, 2, 3, 0, 0, 1});
  source.mesh.parts.AddNew();
  SLWSubMeshRef sub;
  sub.index = 1;
  source.model.subMeshes.PushBack(sub);
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, nullptr, 4, 4, 2, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&source.coverageMask, &desc, 1), 1);
  // A new rectangle is 0 by 0 and does not count; one of 1 by -1 does, so a bottom below the top
  // is accepted.
  EXPECT_EQ(source.HasModelRect(), 0);
  source.header.defaultModelRight = 1.0f;
  source.header.defaultModelBottom = -1.0f;
  EXPECT_EQ(source.HasModelRect(), 1);

  SLWContentSpace copy;
  ASSERT_EQ(copy.AssignFrom(&source), 1);
  EXPECT_EQ(copy.mesh.vertices.count, 1);
  EXPECT_EQ(copy.model.subMeshes.count, 1);
  EXPECT_EQ(copy.coverageMask.desc.Width, 4);
  // The description could be copied without its pixels, so the plane is looked up as well.
  EXPECT_NE(SLWImage::GetPlane(&copy.coverageMask, 0), nullptr);
  // Assigning null succeeds and empties the target, so a return of 1 does not mean that the copy
  // has content.
  ASSERT_EQ(SLWContentSpace::Assign(&copy, nullptr), 1);
  EXPECT_EQ(copy.header.width, 0);

  SLWContentSpaceList list;
  SLWContentSpace a;
  // Only the header is copied, which is enough for the list to accept the space: a mesh is not
  // required.
  a.header = source.header;
  std::strcpy(a.header.name, "a");
  ASSERT_EQ(SetContentSpaceInList(&list, &a), 1);
  ASSERT_EQ(SetContentSpaceInList(&list, &source), 1);
  // The list holds its own copy, so this change reaches it only through the next call. That call
  // finds the name "b" already there and overwrites it, and the count stays at 2.
  source.header.width = 99;
  ASSERT_EQ(SetContentSpaceInList(&list, &source), 1);
  ASSERT_EQ(list.spaces.count, 2);
  EXPECT_EQ(list.NodeAt(1)->space.header.width, 99) << "replaced where it was";
  EXPECT_EQ(list.NodeAt(1)->space.mesh.vertices.count, 1);
  // Source and target are one object here, the case in which clearing the target before copying
  // would lose the data.
  SLWContentSpace& held = list.NodeAt(1)->space;
  EXPECT_EQ(SetContentSpaceInList(&list, &held), 1) << "the very same space";
  source.header.kind = 3;
  EXPECT_EQ(SetContentSpaceInList(&list, &source), 0);
  // Clear has to reset the list's own field as well as remove the nodes.
  list.iWord0 = 5;
  list.Clear();
  EXPECT_EQ(list.spaces.count, 0);
  EXPECT_EQ(list.iWord0, 0);
}

}  // namespace
}  // namespace lw
