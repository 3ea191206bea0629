// The output-window definition: its reset values, the trailing block's reset, the copy and the
// device record it gives, word by word.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/agents/data_sets/resource_data_sets.h"

namespace LWRunTimeEnvironement {
namespace {

// A definition with every byte but the links set to a pattern, as a stale node would hold.
void Scribble(SLWOutputWindowDef* def, unsigned char pattern) {
  // The fill stops at the offset of next, so the two links keep whatever they held and can be
  // checked separately. The cast to void* lets memset write over a class type.
  std::memset(static_cast<void*>(def), pattern, offsetof(SLWOutputWindowDef, next));
}

// Reads one 32-bit word at a byte offset through memcpy, so the record may be of any type and the
// offset needs no alignment.
int32_t WordAt(const void* record, size_t offset) {
  int32_t word = 0;
  std::memcpy(&word, static_cast<const char*>(record) + offset, sizeof(word));
  return word;
}

TEST(OutputWindowDef, ResetGivesEveryDefaultAndKeepsTheLinks) {
  SLWOutputWindowDef def;
  SLWOutputWindowDef other;
  // The fill comes before the links are set and before Reset runs, so a word that Reset forgets
  // still shows 0x5A5A5A5A below.
  Scribble(&def, 0x5A);
  def.next = &other;
  def.previous = &other;
  def.Reset();
  // The defaults word by word: everything 0 but the words the record names.
  const SLWOutputWindowDef fresh;
  // A byte comparison against a freshly constructed definition also covers gaps between fields,
  // not just the named ones.
  EXPECT_EQ(std::memcmp(&def, &fresh, offsetof(SLWOutputWindowDef, next)), 0);
  EXPECT_EQ(def.next, &other);
  EXPECT_EQ(def.previous, &other);
  struct Expected {
    size_t offset;
    int32_t value;
  };
  // The offsets where Reset must leave something other than 0. An offset missing from this table
  // is expected to hold 0.
  const Expected named[] = {
      {offsetof(SLWOutputWindowDef, resID), -1},
      {offsetof(SLWOutputWindowDef, iMonitor), -1},
      {offsetof(SLWOutputWindowDef, tDevClass), 2},
      {offsetof(SLWOutputWindowDef, iClassWord), 10},
      {offsetof(SLWOutputWindowDef, iSysEnum), -1},
      {offsetof(SLWOutputWindowDef, displayDevice), 840},
      {offsetof(SLWOutputWindowDef, sizeWord), 2480},
      {offsetof(SLWOutputWindowDef, view) + 8, -1},  // the view's display index
      {offsetof(SLWOutputWindowDef, trailFlag) + offsetof(SLWEntityRef, entityId), -1},
      {offsetof(SLWOutputWindowDef, trailFlag) + offsetof(SLWEntityRef, index), -1},
  };
  // Counts the words expected to be 0, so that the walk can prove it really covered the large
  // zeroed part.
  size_t others = 0;
  for (size_t offset = 0; offset < offsetof(SLWOutputWindowDef, next); offset += 4) {
    int32_t want = 0;
    for (const Expected& e : named) {
      if (e.offset == offset) want = e.value;
    }
    // ASSERT stops at the first wrong word, since one misplaced field would otherwise report
    // hundreds of offsets.
    ASSERT_EQ(WordAt(&def, offset), want) << "offset " << offset;
    if (want == 0) ++others;
  }
  // More than 600 words of 4 bytes means over 2400 bytes were checked as zero, so a record that
  // shrank would fail here.
  EXPECT_GT(others, 600u);
}

TEST(OutputWindowDef, ResetTrailerLeavesTheDefinitionAndTheLinks) {
  SLWOutputWindowDef def;
  SLWOutputWindowDef other;
  Scribble(&def, 0x33);
  def.next = &other;
  // ResetTrailer answers -1 here, not the 1 that CopyFrom and ToDeviceInfo give on success.
  EXPECT_EQ(def.ResetTrailer(), -1);
  const SLWOutputWindowDef fresh;
  EXPECT_EQ(def.view.initial.iDisplay, -1);
  EXPECT_EQ(std::memcmp(&def.view, &fresh.view, sizeof(def.view)), 0);
  EXPECT_EQ(std::memcmp(def.fiveWords, fresh.fiveWords, sizeof(def.fiveWords)), 0);
  EXPECT_EQ(def.trailFlag.bInUse, 0);
  EXPECT_EQ(def.trailFlag.entityId, -1);
  EXPECT_EQ(def.trailFlag.index, -1);
  EXPECT_EQ(def.next, &other);
  // The walk includes sizeWord itself: words up to and including that one must still carry the
  // pattern, so the trailer reset may begin only behind it.
  for (size_t offset = 0; offset <= offsetof(SLWOutputWindowDef, sizeWord); offset += 4) {
    ASSERT_EQ(WordAt(&def, offset), 0x33333333) << "offset " << offset;
  }
}

TEST(OutputWindowDef, CopyFromTakesDefinitionAndTrailingBlockButNotTheLinks) {
  SLWOutputWindowDef source;
  SLWOutputWindowDef target;
  SLWOutputWindowDef a;
  SLWOutputWindowDef b;
  // Only the source is filled with the pattern. The target keeps its constructed values, so
  // equality afterwards can come only from the copy.
  Scribble(&source, 0x21);
  source.next = &a;
  target.next = &b;
  target.previous = &b;
  EXPECT_EQ(target.CopyFrom(source), 1);
  EXPECT_EQ(std::memcmp(&target, &source, offsetof(SLWOutputWindowDef, next)), 0);
  // The target must stay linked where it was; taking over the source's next (&a) would splice it
  // into another list.
  EXPECT_EQ(target.next, &b);
  EXPECT_EQ(target.previous, &b);
}

TEST(OutputWindowDef, ModeSitsInTheNamedWords) {
  SLWOutputWindowDef def;
  lw::SLWOSDisplayMode mode{};
  mode.dmSize = lw::kOSDisplayModeSize;
  mode.dmBitsPerPel = 32;
  mode.dmPelsWidth = 1920;
  mode.dmDisplayFrequency = 75;
  def.SetMode(mode);
  // SetMode lays the mode over the definition's own words: 32 bits per pixel is read back from
  // extWord0, 75 Hz from extWord1 and the width 1920 from modeMiddle[0].
  EXPECT_EQ(def.extWord0, 32);
  EXPECT_EQ(def.extWord1, 75);
  EXPECT_EQ(def.modeMiddle[0], 1920);
  EXPECT_EQ(def.Mode().dmSize, lw::kOSDisplayModeSize);
  EXPECT_EQ(def.iModeWords[0], 0) << "nothing written behind the mode";
}

TEST(OutputWindowDef, DeviceInfoWordByWord) {
  SLWOutputWindowDef def;
  def.resID = 3;
  def.firstWord = 0x1234;
  def.tDevClass = 1;
  def.iSysEnum = 2;
  def.extWord3 = 5;
  def.extWord2 = 1;
  def.extWord0 = 32;
  def.extWord1 = 60;
  const std::u16string id = u"MONITOR\\ABC1234", name = u"Wall", first = u"Wall (first)";
  std::copy(id.begin(), id.end(), def.uidStr);
  std::copy(name.begin(), name.end(), def.descStr);
  std::copy(first.begin(), first.end(), def.orgDescStr);
  def.orgDescStr[127] = u'Q';  // the whole text field is copied
  def.interfaceName.Parse(u"\\\\?\\DISPLAY#ABC1234#5&1a2b&0&UID1#{e6f07b5f}");
  def.rDimX = 10, def.rDimY = 20, def.rDimW = 1920, def.rDimH = 1080;
  def.rMonW = 7;  // the monitor rectangle is not part of the record
  def.splitRow = 1, def.splitCol = 2, def.splitRowQ = 2, def.splitColQ = 3;
  def.splitOrgDispW = 3840, def.splitOrgDispH = 2160;
  // The high and low halves differ, so swapped or truncated halves would show: index 0 gives 1 in
  // the high word and 10 in the low one, index 4 gives 5 and 14.
  for (int i = 0; i < 5; ++i) def.fiveWords[i] = (int64_t{i + 1} << 32) | (10 + i);
  // A null destination is refused with 0 before anything is written.
  EXPECT_EQ(def.ToDeviceInfo(nullptr), 0);
  lw::SLWDeviceInfo info;
  // The record starts out filled with a pattern, so a word that ToDeviceInfo leaves unwritten
  // cannot pass for a correct 0.
  std::memset(static_cast<void*>(&info), 0x5A, sizeof(info));
  ASSERT_EQ(def.ToDeviceInfo(&info), 1);
  EXPECT_EQ(info.iWord0, 0x1234);
  EXPECT_EQ(std::memcmp(info.descStr, def.descStr, sizeof(info.descStr)), 0);
  EXPECT_EQ(std::memcmp(info.orgDescStr, def.orgDescStr, sizeof(info.orgDescStr)), 0);
  EXPECT_EQ(std::memcmp(info.uidStr, def.uidStr, sizeof(info.uidStr)), 0);
  EXPECT_EQ(std::memcmp(&info.interfaceName, &def.interfaceName, sizeof(info.interfaceName)), 0);
  EXPECT_EQ(info.interfaceName.bValid, 1);
  // Fourteen consecutive words starting at iSysEnum: 2 is iSysEnum and 3 is resID, then further on
  // come the rDim rectangle 10, 20, 1920, 1080 and last extWord0 and extWord1 as 32 and 60.
  const int32_t words[] = {2, 3, 1, 1, 5, 1, 0, -1, 10, 20, 1920, 1080, 32, 60};
  for (size_t i = 0; i < std::size(words); ++i) {
    EXPECT_EQ(WordAt(&info, offsetof(lw::SLWDeviceInfo, iSysEnum) + 4 * i), words[i]) << i;
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(info.StatusValue(i), def.fiveWords[i]) << i;
  // The six split values follow each other in the record, and the word behind them must be 0
  // despite the pattern fill.
  const int32_t split[] = {1, 2, 2, 3, 3840, 2160, 0};
  for (size_t i = 0; i < std::size(split); ++i) {
    EXPECT_EQ(WordAt(&info, offsetof(lw::SLWDeviceInfo, splitRow) + 4 * i), split[i]) << i;
  }
  // Held: the flag and the holder's id.
  def.trailFlag.bInUse = 1;
  def.trailFlag.entityId = 42;
  // The same record is filled a second time, so the held flag and id must overwrite the earlier
  // result.
  ASSERT_EQ(def.ToDeviceInfo(&info), 1);
  EXPECT_EQ(info.bHeld, 1);
  EXPECT_EQ(info.iIndex, 42);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
