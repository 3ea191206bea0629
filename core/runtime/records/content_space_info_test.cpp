/*
 * Takes one list through its life: built empty, filled from another list, assigned to itself, then
 * freed in both ways. It is assigned again between the two frees, so the second one has entries to
 * release.
 */
#include "core/runtime/records/content_space_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

SLWContentSpaceEntry Entry(int32_t width, const char* name) {
  // Zeroing the entry keeps the name terminated, because strncpy may write up to 71 characters
  // without adding a null.
  SLWContentSpaceEntry e{};
  e.width = width;
  e.height = 10;
  e.kind = 1;
  std::strncpy(e.name, name, sizeof e.name - 1);
  return e;
}

TEST(ContentSpaceInfoList, BuiltAssignedAndFreed) {
  SLWContentSpaceInfoList list;
  EXPECT_EQ(list.iWord0, 0);
  EXPECT_EQ(list.iWord1, 4);
  EXPECT_EQ(list.entries.count, 0);
  EXPECT_EQ(list.entries.elementSize, 368);
  EXPECT_EQ(list.entries.capacity, 5u);

  SLWContentSpaceInfoList source;
  source.iWord0 = 3;
  // Seven entries exceed the initial capacity of 5, so the source has to grow before it is copied.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(source.entries.PushBack(Entry(100 + i, "cs")));
  ASSERT_EQ(list.Assign(source), 1);
  EXPECT_EQ(list.iWord0, 3);
  ASSERT_EQ(list.entries.count, 7);
  EXPECT_EQ(list.entries.data[6].width, 106);
  EXPECT_STREQ(list.entries.data[6].name, "cs");
  EXPECT_NE(list.entries.data, source.entries.data);  // its own copy
  EXPECT_EQ(list.Assign(list), 1);
  EXPECT_EQ(list.entries.count, 7);

  FreeContentSpaceEntries(&list);
  EXPECT_EQ(list.entries.count, 0);
  EXPECT_EQ(list.iWord0, 3);
  ASSERT_EQ(list.Assign(source), 1);
  FreeContentSpaceList(&list);
  EXPECT_EQ(list.entries.count, 0);
  EXPECT_EQ(list.entries.data, nullptr);
  EXPECT_EQ(list.iWord0, 0);
  FreeContentSpaceList(nullptr);
  FreeContentSpaceEntries(nullptr);
}

}  // namespace
}  // namespace lw
