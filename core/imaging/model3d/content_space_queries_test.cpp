/*
 * Checks the queries on content spaces from the single space up to the whole list. The helpers
 * make a complete space and a valid pose, and the tests then spoil or add one part at a time, so a
 * changed result points to that part. Entries are filled with a byte pattern before some calls, to
 * show that the function writes the whole entry. The list tests mix kinds and put in an incomplete
 * space, to tell skipping from failing.
 */
#include "core/imaging/model3d/content_space_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

// strncpy copies at most the size of the field and adds no terminator when the name fills it,
// which is a state the field may have.
void SetName(SLWContentSpace* space, const char* name) {
  std::memset(space->header.name, 0, sizeof(space->header.name));
  std::strncpy(space->header.name, name, sizeof(space->header.name));
}

// The result has no mesh and no pose: it is valid but not yet usable.
void MakeValid(SLWContentSpace* space, int32_t kind = kContentSpaceTexture) {
  space->header.width = 640;
  space->header.height = 480;
  space->header.kind = kind;
  SetName(space, "dome");
}

SLWPoseRecord ValidPose() {
  SLWPoseRecord pose{};
  // These are EXPECT checks because GoogleTest's ASSERT macros return without a value and so do
  // not compile in a function that returns a pose.
  EXPECT_EQ(SLWPoseRecord::InitDefault(&pose, 640, 480), 1);
  EXPECT_EQ(SLWPoseRecord::IsValid(&pose), 1);
  return pose;
}

TEST(ContentSpaceQueries, ValidityAtEachBound) {
  // The rows step over each limit: sizes pass at 1 and fail at 0, and kinds 0 and 3 enclose the
  // accepted 1 and 2. The last row shows that the size has no upper limit.
  struct Case {
    int32_t width, height, kind;
    const char* name;
    int valid;
  } cases[] = {
      {1, 1, 1, "a", 1}, {1, 1, 2, "a", 1},  {0, 1, 1, "a", 0},
      {1, 0, 1, "a", 0}, {-5, 1, 1, "a", 0}, {1, 1, 0, "a", 0},
      {1, 1, 3, "a", 0}, {1, 1, 1, "", 0},   {INT32_MAX, INT32_MAX, 2, "x", 1},
  };
  for (const Case& c : cases) {
    SLWContentSpace space;
    space.header.width = c.width;
    space.header.height = c.height;
    space.header.kind = c.kind;
    SetName(&space, c.name);
    EXPECT_EQ(IsValidContentSpace(&space), c.valid)
        << c.width << "x" << c.height << " kind " << c.kind << " '" << c.name << "'";
  }
  EXPECT_EQ(IsValidContentSpace(nullptr), 0);
}

TEST(ContentSpaceQueries, FirstPoseAndUsability) {
  SLWContentSpace space;
  MakeValid(&space);
  EXPECT_EQ(HasValidFirstPose(&space), 0) << "no pose";
  SLWPoseRecord* first = space.poses.AddNew();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(HasValidFirstPose(&space), 0) << "an empty first pose";
  *first = ValidPose();
  EXPECT_EQ(HasValidFirstPose(&space), 1);
  // The second pose stays as AddNew made it, a state that was refused above when it was the first
  // pose.
  SLWPoseRecord* second = space.poses.AddNew();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(HasValidFirstPose(&space), 1) << "only the first pose counts";
  EXPECT_EQ(HasValidFirstPose(nullptr), 0);

  // Usable: valid, kind 1, a mesh with parts and vertices, a valid own model pose.
  EXPECT_EQ(IsUsableContentSpace(&space), 0);
  // The space already has a valid first pose, yet it was not usable: modelPose in the header is a
  // separate record, and the pose list plays no part in usability.
  space.header.modelPose = ValidPose();
  EXPECT_EQ(IsUsableContentSpace(&space), 0) << "no mesh";
  ASSERT_NE(space.mesh.parts.AddNew(), nullptr);
  EXPECT_EQ(IsUsableContentSpace(&space), 0) << "a part without vertices";
  ASSERT_NE(space.mesh.vertices.AddNew(), nullptr);
  EXPECT_EQ(IsUsableContentSpace(&space), 1);
  // From here one requirement at a time is taken away and put back, so each 0 has a single cause.
  space.header.kind = kContentSpacePose;
  EXPECT_EQ(IsUsableContentSpace(&space), 0) << "kind 2 is not rendered";
  space.header.kind = kContentSpaceTexture;
  // 1e-8 is above zero and still refused, so the pose check works with a small tolerance and not
  // with a comparison to zero.
  space.header.modelPose.vViewSize[1] = 1e-8;
  EXPECT_EQ(IsUsableContentSpace(&space), 0) << "an invalid own pose";
  space.header.modelPose = ValidPose();
  space.header.name[0] = 0;
  EXPECT_EQ(IsUsableContentSpace(&space), 0) << "no name";
  EXPECT_EQ(IsUsableContentSpace(nullptr), 0);
}

TEST(ContentSpaceQueries, ClearEmptiesMeshAndModelDescription) {
  SLWContentSpace space;
  MakeValid(&space);
  std::strcpy(space.model.name, "C:\\models\\dome.obj");
  ASSERT_NE(space.model.subMeshes.AddNew(), nullptr);
  EXPECT_EQ(space.model.subMeshes.data[0].index, -1) << "a new selection entry names no index";
  ASSERT_NE(space.mesh.parts.AddNew(), nullptr);
  ASSERT_NE(space.mesh.vertices.AddNew(), nullptr);
  space.Clear();
  EXPECT_FALSE(space.mesh.HasGeometry());
  // Clear brings back the starting values and not plain zeros: fCreateMesh is 7, the header size
  // 708 and the scale 1.
  EXPECT_EQ(space.mesh.header.placement.fCreateMesh, 7);
  EXPECT_EQ(space.model.name[0], 0);
  EXPECT_EQ(space.model.subMeshes.count, 0);
  EXPECT_EQ(space.model.headerSize, 708);
  EXPECT_EQ(space.model.placement.scale[2], 1.0f);
  EXPECT_EQ(IsValidContentSpace(&space), 0);
}

TEST(ContentSpaceQueries, EntryOfAValidSpaceAndZeroedOtherwise) {
  SLWContentSpace space;
  // Kind 2 and no mesh: an entry needs a valid space, not a usable one.
  MakeValid(&space, kContentSpacePose);
  space.header.defaultModelLeft = -2.0f;
  space.header.defaultModelTop = 1.5f;
  space.header.defaultModelRight = 2.0f;
  space.header.defaultModelBottom = -1.5f;
  std::strcpy(space.model.name, "D:\\m.3ds");
  SLWPoseRecord* pose = space.poses.AddNew();
  ASSERT_NE(pose, nullptr);
  *pose = ValidPose();

  SLWContentSpaceEntry entry;
  // The pattern makes a byte that the function leaves alone show up in the checks for zero below.
  std::memset(&entry, 0x5A, sizeof entry);
  ASSERT_EQ(MakeContentSpaceEntry(&entry, &space), 1);
  EXPECT_EQ(entry.width, 640);
  EXPECT_EQ(entry.height, 480);
  EXPECT_EQ(entry.kind, 2);
  EXPECT_STREQ(entry.name, "dome");
  EXPECT_EQ(entry.bHasModelText, 1);
  EXPECT_EQ(entry.bHasValidFirstPose, 1);
  EXPECT_STREQ(entry.modelText, "D:\\m.3ds");
  float rect[4];
  std::memcpy(rect, entry.defaultModelRect, sizeof rect);
  EXPECT_EQ(rect[0], -2.0f);
  EXPECT_EQ(rect[1], 1.5f);
  EXPECT_EQ(rect[2], 2.0f);
  EXPECT_EQ(rect[3], -1.5f);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&entry);
  // Three 32-bit numbers take bytes 0 to 11 and the name ends before byte 84. "dome" with its
  // terminator takes 5 bytes, so bytes 17 to 83 must be zero.
  for (size_t i = 12 + 5; i < 84; ++i) ASSERT_EQ(bytes[i], 0) << "name padding " << i;

  // A name that fills all 72 units stays terminated in the entry.
  std::memset(space.header.name, 'n', sizeof(space.header.name));
  ASSERT_EQ(MakeContentSpaceEntry(&entry, &space), 1);
  // One of the 72 units goes to the terminator, so the last letter is cut.
  EXPECT_EQ(std::strlen(entry.name), 71u);

  // A missing model name and an invalid first pose only turn their flags to 0; the space still
  // gets its entry.
  space.model.name[0] = 0;
  space.poses.data[0].bValid = 0;
  ASSERT_EQ(MakeContentSpaceEntry(&entry, &space), 1);
  EXPECT_EQ(entry.bHasModelText, 0);
  EXPECT_EQ(entry.bHasValidFirstPose, 0);

  space.header.kind = 3;
  std::memset(&entry, 0x5A, sizeof entry);
  EXPECT_EQ(MakeContentSpaceEntry(&entry, &space), 0);
  // bytes still points at entry, so this loop sees the refilled entry after the refusal.
  for (size_t i = 0; i < sizeof entry; ++i) ASSERT_EQ(bytes[i], 0) << i;
  std::memset(&entry, 0x5A, sizeof entry);
  EXPECT_EQ(MakeContentSpaceEntry(&entry, nullptr), 0);
  EXPECT_EQ(entry.width, 0);
  EXPECT_EQ(MakeContentSpaceEntry(nullptr, &space), 0);
}

// Only the name is set, so with a width of 0 the space is not valid, and the lookup by name has to
// find it all the same. The list links the node itself, so the returned pointer can be used to
// change the space later.
SLWContentSpaceNode* Append(SLWContentSpaceList* list, const char* name) {
  auto* node = new SLWContentSpaceNode();
  SetName(&node->space, name);
  EXPECT_TRUE(list->spaces.PushBack(node));
  return node;
}

TEST(ContentSpaceQueries, FindIndexByExactName) {
  SLWContentSpaceList list;
  Append(&list, "wall");
  Append(&list, "dome");
  Append(&list, "Dome");
  Append(&list, "dome");  // names are unique in practice; the first one wins
  struct Case {
    const char* name;
    int found;
    int32_t index;
  } cases[] = {{"wall", 1, 0},   {"dome", 1, 1}, {"Dome", 1, 2},  {"dom", 0, -1},
               {"domes", 0, -1}, {"", 0, -1},    {nullptr, 0, -1}};
  for (const Case& c : cases) {
    // 77 is no position in this list, so reading -1 proves that a miss writes the index.
    int32_t index = 77;
    EXPECT_EQ(FindContentSpaceIndex(&index, &list, c.name), c.found) << (c.name ? c.name : "null");
    EXPECT_EQ(index, c.index) << (c.name ? c.name : "null");
  }
  // A name that fills all 72 units without a terminator still matches exactly.
  SLWContentSpaceNode* full = Append(&list, "");
  std::memset(full->space.header.name, 'z', sizeof(full->space.header.name));
  const std::string name72(72, 'z');
  int32_t index = 0;
  EXPECT_EQ(FindContentSpaceIndex(&index, &list, name72.c_str()), 1);
  EXPECT_EQ(index, 4);
  // One letter more than the field holds: agreeing in the first 72 must not count as a match.
  EXPECT_EQ(FindContentSpaceIndex(&index, &list, (name72 + "z").c_str()), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindContentSpaceIndex(&index, nullptr, "wall"), 0);
  EXPECT_EQ(index, -1);
  // The index is optional; the return value alone tells whether the name exists.
  EXPECT_EQ(FindContentSpaceIndex(nullptr, &list, "wall"), 1);
  list.spaces.Clear();
}

TEST(ContentSpaceQueries, EntriesOfTheTextureSpacesOrOfAllInListOrder) {
  SLWContentSpaceList list;
  SLWArray<SLWContentSpaceEntry> entries;
  int err = -1;
  // An empty list and a list of pose spaces give no texture entries.
  EXPECT_EQ(AllContentSpacesToEntries(&list, &entries, &err), 0);
  EXPECT_EQ(err, kErrEmptyFile);
  struct Row {
    const char* name;
    int32_t kind;
    int32_t width;
  };
  // "broken" has a width of 0 and is the one space here that is not valid. That leaves two of the
  // three texture spaces and four of the five spaces in total.
  const Row rows[] = {{"pose", kContentSpacePose, 10},
                      {"broken", kContentSpaceTexture, 0},
                      {"dome", kContentSpaceTexture, 20},
                      {"view", kContentSpacePose, 30},
                      {"wall", kContentSpaceTexture, 40}};
  // A failed ASSERT returns from the lambda only, so the calls are wrapped in
  // ASSERT_NO_FATAL_FAILURE to end the test as well.
  auto add = [&](const Row& row) {
    auto* node = new SLWContentSpaceNode();
    MakeValid(&node->space, row.kind);
    SetName(&node->space, row.name);
    node->space.header.width = row.width;
    ASSERT_TRUE(list.spaces.PushBack(node));
  };
  ASSERT_NO_FATAL_FAILURE(add(rows[0]));
  EXPECT_EQ(ContentSpacesToEntries(&list, &entries, &err), 0);
  EXPECT_EQ(err, kErrEmptyFile);
  EXPECT_EQ(entries.count, 0);
  for (size_t i = 1; i < std::size(rows); ++i) ASSERT_NO_FATAL_FAILURE(add(rows[i]));

  // Earlier entries go; spaces that are not valid are left out.
  ASSERT_EQ(ContentSpacesToEntries(&list, &entries, &err), 1);
  EXPECT_EQ(err, kErrNone);
  ASSERT_EQ(entries.count, 2);
  EXPECT_STREQ(entries.data[0].name, "dome");
  EXPECT_STREQ(entries.data[1].name, "wall");
  ASSERT_EQ(AllContentSpacesToEntries(&list, &entries, &err), 1);
  ASSERT_EQ(entries.count, 4);
  const char* all[] = {"pose", "dome", "view", "wall"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(entries.data[i].name, all[i]) << i;
  // The width belongs to "wall", so the entry took its numbers from the same space as its name.
  EXPECT_EQ(entries.data[3].width, 40);
}

}  // namespace
}  // namespace lw
