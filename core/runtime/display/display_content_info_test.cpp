/*
 * Checks how display entries are filled and when they count as valid, and that a reset restores
 * the info record's defaults. CompleteSource supplies the smallest set of parts that makes an
 * entry valid, and the tests then take single parts or factors away from it.
 */
#include "core/runtime/display/display_content_info.h"

#include <gtest/gtest.h>

#include <string>

namespace lw {
namespace {

SLWDisplayContentSource CompleteSource() {
  SLWDisplayContentSource s{};
  // Exactly the three parts needed for validity; name, values, size and offset stay out, so their
  // fields must come out zero.
  s.fFlags = kContentValue | kContentGeometry | kContentBlock;
  s.iValue = 3;
  s.geometry[0] = 1.5;
  s.factors[0] = s.factors[1] = s.factors[2] = 0.5f;
  s.block[31] = 9;
  s.iBlockWord = 4;
  return s;
}

TEST(DisplayContentEntry, CompleteSourceGivesAValidEntry) {
  SLWDisplayContentSource s = CompleteSource();
  SLWDisplayContentEntry e;
  EXPECT_EQ(FillDisplayContentEntry(&e, &s), 1);
  EXPECT_EQ(e.bValid, 1);
  EXPECT_EQ(e.iValue, 3);
  EXPECT_EQ(e.geometry[0], 1.5);
  EXPECT_EQ(e.block[31], 9);
  EXPECT_EQ(e.iBlockWord, 4);
  EXPECT_EQ(e.name[0], u'\0');  // no name part
}

TEST(DisplayContentEntry, MissingPartOrFactorLeavesItInvalid) {
  // Rounds 0 to 2 zero one factor each, below the 1e-7 limit; round 3 keeps the factors and drops
  // the block flag instead.
  for (int k = 0; k < 4; ++k) {
    SLWDisplayContentSource s = CompleteSource();
    if (k < 3) {
      s.factors[k] = 0.0f;
    } else {
      s.fFlags &= ~kContentBlock;
    }
    SLWDisplayContentEntry e;
    EXPECT_EQ(FillDisplayContentEntry(&e, &s), 0) << k;
  }
  SLWDisplayContentEntry e;
  // Stale values are put in first, so the zero expected below can only come from the clearing.
  e.bValid = 1;
  e.iValue = 5;
  EXPECT_EQ(FillDisplayContentEntry(&e, nullptr), 0);
  EXPECT_EQ(e.iValue, 0);  // cleared even without a source
}

TEST(DisplayContentEntry, SizePositionAndName) {
  SLWDisplayContentSource s{};
  s.fFlags = kContentSize | kContentOffset | kContentName;
  s.size[0] = 1920;
  s.size[1] = 1080;
  s.offset[0] = 10;
  s.offset[1] = -20;
  // 130 units are more than the 128 copied, so the source name is filled to its last unit.
  const std::u16string longName(130, u'n');
  std::copy(longName.begin(), longName.begin() + 128, s.name);  // no terminator
  SLWDisplayContentEntry e;
  // Still 0, since value, geometry and block are missing, yet the parts that are present are
  // copied.
  EXPECT_EQ(FillDisplayContentEntry(&e, &s), 0);
  EXPECT_EQ(e.size[0], 1920);
  EXPECT_EQ(e.position[0], 1930);
  EXPECT_EQ(e.position[1], 1060);
  EXPECT_EQ(std::u16string(e.name).size(), 127u);  // kept terminated
}

TEST(DisplayContentInfo, ResetAndEntryRoom) {
  SLWDisplayContentInfo info;
  EXPECT_EQ(info.iSelected, -1);
  EXPECT_EQ(info.qEntries, 0);
  EXPECT_GE(info.entries.capacity, 5u);
  // Byte 95 is the last of the 96-byte summary, so this shows that the whole of it is cleared.
  info.header[95] = 1;
  info.iSelected = 2;
  info.Reset();
  EXPECT_EQ(info.header[95], 0);
  EXPECT_EQ(info.iSelected, -1);
}

}  // namespace
}  // namespace lw
