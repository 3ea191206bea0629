// The display enumeration records: their resets, the scale computation of the identification
// entries, and the rules that use and match display splits with and without id texts.
#include "core/runtime/records/display_enumeration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lw {
namespace {

// Sets GlobalUseStringID for one test and restores it.
class UseStringId {
 public:
  // The member initialiser saves the old value before the body overwrites the global, so guards
  // that overlap restore it in reverse order.
  explicit UseStringId(int32_t value) : previous_(GlobalUseStringID) { GlobalUseStringID = value; }
  // Runs also when a failed ASSERT returns early from the test, so the flag cannot leak into the
  // next one.
  ~UseStringId() { GlobalUseStringID = previous_; }

 private:
  int32_t previous_;
};

// Writes text into a fixed field and zeroes the rest, so what follows the text is known. The text
// must not be longer than N characters, as nothing checks it; one of exactly N characters leaves
// no terminator.
template <size_t N>
void SetText(char16_t (&field)[N], const std::u16string& text) {
  std::memset(field, 0, sizeof(field));
  std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
}

// Builds a split from its index, id text and two counts. The id length is counted in characters
// without the terminator, so "A" gives 1 and an empty id gives 0.
SLWDisplaySplit Split(int32_t adapter, const std::u16string& id, int32_t h, int32_t v) {
  SLWDisplaySplit split;
  split.iAdapter = adapter;
  SetText(split.strDispID, id);
  split.qDispIDLength = static_cast<int32_t>(id.size());
  split.qHorizontal = h;
  split.qVertical = v;
  return split;
}

// Builds a list entry for the match tests. The index goes into iOsDisplay, the field splits are
// matched against, and not into iDisplay; it is set after the reset, which would put it back to
// -1.
SLWDisplayModeEntry Entry(int32_t display, const std::u16string& id) {
  SLWDisplayModeEntry entry;
  ResetDisplayModeEntry(&entry);
  entry.iOsDisplay = display;
  SetText(entry.szDisplayId, id);
  return entry;
}

// The records are filled with 0x5A first, so a field that a reset skips shows up as garbage
// instead of passing by chance as zero.
TEST(DisplayRecords, ResetsSetTheSizeWordsAndDefaultsAndClearEverythingElse) {
  SLWMonitorModeRecord monitor;
  std::memset(&monitor, 0x5A, sizeof(monitor));
  ResetMonitorModeRecord(&monitor);
  EXPECT_EQ(monitor.monitor.cbSize, 104u);
  EXPECT_EQ(monitor.mode.dmSize, 220u);
  EXPECT_EQ(monitor.iWordA, 2);
  EXPECT_EQ(monitor.iWordB, 10);
  EXPECT_EQ(monitor.iIndex, -1);
  EXPECT_EQ(monitor.iDisplay, 0);
  EXPECT_EQ(monitor.mode.dmPelsWidth, 0u);
  // Element 71 is the last of the name, and the name ends the record at byte 500, so a 0 here
  // shows that the clearing reaches the very end.
  EXPECT_EQ(monitor.szMonitorName[71], 0);

  SLWDisplayAdapterDef definition;
  std::memset(&definition, 0x5A, sizeof(definition));
  ClearDisplayAdapterDef(&definition);
  EXPECT_EQ(definition.szDevicePath[0], 0);
  EXPECT_EQ(definition.pathName.bValid, 0);
  EXPECT_EQ(definition.expectedArea[3], 0);
  EXPECT_EQ(definition.iOsDisplay, -1);
  EXPECT_EQ(definition.device.desc.cb, 840u);
  EXPECT_EQ(definition.device.desc.DeviceID[0], 0);
  EXPECT_EQ(definition.device.interfaceName.qLength, 0);
  EXPECT_EQ(definition.monitor.monitor.cbSize, 104u);
  EXPECT_EQ(definition.monitor.mode.dmSize, 220u);
  EXPECT_EQ(definition.monitor.iWordB, 10);
  // AddNew has to run the array's element initialiser, so an appended definition carries the same
  // defaults as one cleared by hand.
  DisplayAdapterDefArray definitions;
  SLWDisplayAdapterDef* fresh = definitions.AddNew();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->iOsDisplay, -1);
  EXPECT_EQ(fresh->device.desc.cb, 840u);
  EXPECT_EQ(fresh->monitor.iIndex, -1);

  // New elements of the display list come reset.
  SLWDisplayModeList list;
  // Words 0 and 11 are the two that do not reset to 0; word 5 stands for those between them. The
  // size word is 12 words of 4 bytes, 48.
  EXPECT_EQ(list.header[0], 4);
  EXPECT_EQ(list.header[11], 4);
  EXPECT_EQ(list.header[5], 0);
  EXPECT_EQ(list.iHeaderSize, 48);
  SLWDisplayModeEntry* entry = list.vEntries.AddNew();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mode.dmSize, 220u);
  EXPECT_EQ(entry->iOsDisplay, -1);
  EXPECT_EQ(entry->iWordA, 2);
  EXPECT_EQ(entry->iWordB, 10);
  EXPECT_EQ(entry->outputState[4], 0);
  EXPECT_EQ(entry->qSplitVertical, 0);
}

TEST(DisplayRecords, DisplayListCopiesHeaderAndEntriesAndResetsItselfWhenTheCopyFails) {
  SLWDisplayModeList source;
  source.header[1] = 2;
  source.header[11] = 2;
  // Each entry carries its own position as index, so finding 6 in the last copied entry shows that
  // count and order survived the copy.
  for (int32_t i = 0; i < 7; ++i) source.vEntries.AddNew()->iOsDisplay = i;
  SLWDisplayModeList target;
  ASSERT_EQ(target.Assign(source), 1);
  EXPECT_EQ(target.header[1], 2);
  EXPECT_EQ(target.header[11], 2);
  ASSERT_EQ(target.vEntries.count, 7);
  EXPECT_EQ(target.vEntries[6].iOsDisplay, 6);

  // Entries of another element size are not copied: the target is emptied and its header reset.
  SLWDisplayModeList foreign;
  foreign.vEntries.AddNew();
  // Only the recorded element size is altered, which is enough to make the copy refuse. The target
  // still holds seven entries and header words of 2 from the first copy, so the checks below can
  // tell an emptied list from an untouched one.
  foreign.vEntries.elementSize = 100;
  EXPECT_EQ(target.Assign(foreign), 0);
  EXPECT_EQ(target.vEntries.count, 0);
  EXPECT_EQ(target.vEntries.data, nullptr);
  // Word 1 was 2 after the first copy, and word 11 was 2 as well; 0 and 4 are the reset values.
  EXPECT_EQ(target.header[1], 0);
  EXPECT_EQ(target.header[11], 4);
  // The true size is put back before the list goes out of scope, so its storage is released with
  // the element size it was allocated for.
  foreign.vEntries.elementSize = static_cast<int32_t>(sizeof(SLWDisplayModeEntry));
}

// One row of the scale table: the wanted size, the two scale modes, the ratios, the matched
// monitor, then the expected result and factors. The monitor is given as width and height and
// turned into a rectangle by the loop.
struct ScaleCase {
  const char* name;
  int32_t cx, cy;
  int32_t modeX, modeY;
  float ratioX, ratioY;
  int32_t matched;
  int32_t monitorWidth, monitorHeight;
  int expected;
  double scaleX, scaleY;  // expected factors (unchanged -7 when the result is 0)
};

// The rows fix these rules: a complete wanted size goes before the monitor's, and modes count only
// when both ratios are given. Modes 0 and 1 alone give one over the size. With x free and y at 1,
// x is 1/1920 and y is 9/16 of that, about 0.000293. When both are free, or one is free and the
// other 0, the factors are the ratios themselves, 16 and 9.
TEST(DisplayIdentEntry, ComputeScaleCoversEveryModeCase) {
  const double w = 1920.0;
  const double h = 1200.0;
  const ScaleCase cases[] = {
      {"no size, not matched", 0, 0, 0, 0, 0, 0, 0, 1920, 1080, 0, -7, -7},
      {"no size, matched monitor", 0, 0, 0, 0, 0, 0, 1, 1920, 1080, 1, 1 / 1920.0, 1 / 1080.0},
      {"no size, matched monitor without area", 0, 0, 0, 0, 0, 0, 1, 1920, 0, 0, -7, -7},
      {"half a size, not matched", 1920, 0, 0, 0, 0, 0, 0, 0, 0, 0, -7, -7},
      {"wanted size wins over the monitor", 1920, 1200, 0, 0, 0, 0, 1, 800, 600, 1, 1 / w, 1 / h},
      {"modes 0 and 1", 1920, 1200, 0, 1, 16, 9, 0, 0, 0, 1, 1 / w, 1 / h},
      {"modes 1 and 1", 1920, 1200, 1, 1, 16, 9, 0, 0, 0, 1, 1 / w, 1 / h},
      {"no ratio", 1920, 1200, 2, 1, 0, 9, 0, 0, 0, 1, 1 / w, 1 / h},
      {"x free, y fixed", 1920, 1200, 2, 1, 16, 9, 0, 0, 0, 1, 1 / w, (1 / w) * 9 / 16},
      {"negative x counts as free", 1920, 1200, -1, 1, 16, 9, 0, 0, 0, 1, 1 / w, (1 / w) * 9 / 16},
      {"x fixed, y free", 1920, 1200, 1, 2, 16, 9, 0, 0, 0, 1, (1 / h) * 16 / 9, 1 / h},
      {"both free", 1920, 1200, 2, 3, 16, 9, 0, 0, 0, 1, 16, 9},
      {"x free, y 0", 1920, 1200, 2, 0, 16, 9, 0, 0, 0, 1, 16, 9},
      {"x 0, y free", 1920, 1200, 0, 2, 16, 9, 0, 0, 0, 1, 16, 9},
  };
  for (const ScaleCase& c : cases) {
    SLWDisplayIdentEntry entry{};
    entry.cxWanted = c.cx;
    entry.cyWanted = c.cy;
    entry.tScaleX = c.modeX;
    entry.tScaleY = c.modeY;
    entry.rRatioX = c.ratioX;
    entry.rRatioY = c.ratioY;
    // No row computes -7, so it reveals a factor written although the result is 0.
    entry.rScaleX = -7;
    entry.rScaleY = -7;
    entry.bMatched = c.matched;
    // The rectangle starts at 100, 50 so that the size must come from a subtraction: 2020 - 100
    // gives 1920, while the right edge alone would give a wrong factor.
    entry.rcMonitor[0] = 100;
    entry.rcMonitor[1] = 50;
    entry.rcMonitor[2] = 100 + c.monitorWidth;
    entry.rcMonitor[3] = 50 + c.monitorHeight;
    EXPECT_EQ(entry.ComputeScale(), c.expected) << c.name;
    // The expected values are computed in double and narrowed here; the comparison tolerates the
    // last few bits of a float.
    EXPECT_FLOAT_EQ(entry.rScaleX, static_cast<float>(c.scaleX)) << c.name;
    EXPECT_FLOAT_EQ(entry.rScaleY, static_cast<float>(c.scaleY)) << c.name;
  }
}

TEST(DisplayIdentEntry, ClearMatchEmptiesOnlyWhatTheMatchFound) {
  SLWDisplayIdentEntry entry;
  std::memset(&entry, 0x33, sizeof(entry));
  entry.ClearMatch();
  EXPECT_EQ(entry.bMatched, 0);
  EXPECT_EQ(entry.iDisplay, 0);
  EXPECT_EQ(entry.rcMonitor[3], 0);
  EXPECT_EQ(entry.szMonitorName[0], 0);
  EXPECT_EQ(entry.szMonitorDeviceId[255], 0);
  // This field lies directly before bMatched, so it catches a clear that starts too early, as the
  // device id's last character above catches one that ends too soon.
  EXPECT_EQ(entry.qConsolidation, 0x33333333);
  EXPECT_EQ(entry.szDisplayId[0], 0x3333);
}

// An index of -1 is usable only through an id text and only with the flag set, while index 0 is a
// real display. One count other than 0 is enough; with both 0 neither index nor id helps.
TEST(DisplaySplits, UseNeedsANamedDisplayAndACount) {
  struct Case {
    SLWDisplaySplit split;
    int withId;
    int withoutId;
  };
  const Case cases[] = {
      {Split(-1, u"", 2, 1), 0, 0}, {Split(-1, u"\\\\?\\DISPLAY#ABC#1", 2, 1), 1, 0},
      {Split(0, u"", 2, 0), 1, 1},  {Split(3, u"", 0, 1), 1, 1},
      {Split(3, u"A", 0, 0), 0, 0}, {Split(-1, u"A", 0, 0), 0, 0},
  };
  for (const Case& c : cases) {
    {
      // The block ends this guard before the next one starts, so the second saves the original
      // flag and not the 1 set here.
      UseStringId flag(1);
      EXPECT_EQ(IsUsableDisplaySplit(c.split), c.withId) << c.split.iAdapter;
    }
    UseStringId flag(0);
    EXPECT_EQ(IsUsableDisplaySplit(c.split), c.withoutId) << c.split.iAdapter;
  }
}

TEST(DisplaySplits, MatchByExactIdTextWhenAllowedElseByDisplayIndex) {
  struct Case {
    const char* name;
    SLWDisplaySplit split;
    SLWDisplayModeEntry entry;
    int withId;
    int withoutId;
  };
  // With the flag set a split's id decides alone: equal ids match although the indexes are 3 and
  // 5, and "A" against "a" fails although both are 3. With the flag clear, or a split without id,
  // only the index counts.
  const Case cases[] = {
      {"same id, other index", Split(3, u"A", 1, 1), Entry(5, u"A"), 1, 0},
      {"other case, same index", Split(3, u"A", 1, 1), Entry(3, u"a"), 0, 1},
      {"longer id", Split(3, u"AB", 1, 1), Entry(3, u"A"), 0, 1},
      {"split without id", Split(3, u"", 1, 1), Entry(3, u"A"), 1, 1},
      {"split without id, other index", Split(3, u"", 1, 1), Entry(4, u""), 0, 0},
  };
  for (const Case& c : cases) {
    {
      UseStringId flag(1);
      EXPECT_EQ(MatchesDisplaySplit(&c.entry, c.split), c.withId) << c.name;
    }
    UseStringId flag(0);
    EXPECT_EQ(MatchesDisplaySplit(&c.entry, c.split), c.withoutId) << c.name;
  }
  // An id text that fills its whole field is compared up to the field's end and no further.
  SLWDisplaySplit full = Split(1, u"", 1, 1);
  SLWDisplayModeEntry entry = Entry(1, u"");
  // The fill covers all 260 characters and leaves no terminator in either field, so only the field
  // size can end a comparison.
  for (int i = 0; i < kDisplayIdLength; ++i) {
    full.strDispID[i] = u'x';
    entry.szDisplayId[i] = u'x';
  }
  UseStringId flag(1);
  EXPECT_EQ(MatchesDisplaySplit(&entry, full), 1);
  // The cast chooses the overload; a bare nullptr would fit all three.
  EXPECT_EQ(MatchesDisplaySplit(static_cast<const SLWDisplayModeEntry*>(nullptr), full), 0);
}

// The item has no constructor, so it is zeroed first; BuildSplitFromConfigEntry also reads the
// interface text, which must then be empty and not stack garbage.
SLWUMA_GUIDisplayModeItem Item(int32_t display, const std::u16string& path, int32_t h, int32_t v) {
  SLWUMA_GUIDisplayModeItem item;
  std::memset(&item, 0, sizeof(item));
  item.iDisplay = display;
  SetText(item.szMonitorPath, path);
  item.qSplitHorizontal = h;
  item.qSplitVertical = v;
  return item;
}

// Sets the two fields the match reads from an adapter definition, its index and its identification
// text.
SLWDisplayAdapterDef Definition(int32_t display, const std::u16string& path) {
  SLWDisplayAdapterDef definition;
  ClearDisplayAdapterDef(&definition);
  definition.iOsDisplay = display;
  SetText(definition.szDevicePath, path);
  return definition;
}

// The configuration item and the adapter definition follow the same rule as the list entry:
// by id text with the option set and a split id, else by display index.
TEST(DisplaySplits, ConfigItemsAndAdapterDefinitionsMatchLikeListEntries) {
  struct Case {
    const char* name;
    SLWDisplaySplit split;
    int32_t index;
    std::u16string id;
    int withId;
    int withoutId;
  };
  // The prefix row shows that "A" does not match "AB". In the last row -1 equals -1 and matches:
  // matching only compares, and whether a split names a display at all is for IsUsableDisplaySplit
  // to decide.
  const Case cases[] = {
      {"same id, other index", Split(3, u"A", 1, 1), 5, u"A", 1, 0},
      {"other case, same index", Split(3, u"A", 1, 1), 3, u"a", 0, 1},
      {"prefix id, same index", Split(3, u"A", 1, 1), 3, u"AB", 0, 1},
      {"split without id", Split(3, u"", 1, 1), 3, u"A", 1, 1},
      {"split without id, other index", Split(3, u"", 1, 1), 4, u"", 0, 0},
      {"no display, no id", Split(-1, u"", 1, 1), -1, u"", 1, 1},
  };
  for (const Case& c : cases) {
    // Item and definition get the same index and id, so one pair of expected results serves both
    // overloads.
    const SLWUMA_GUIDisplayModeItem item = Item(c.index, c.id, 0, 0);
    const SLWDisplayAdapterDef definition = Definition(c.index, c.id);
    {
      UseStringId flag(1);
      EXPECT_EQ(MatchesDisplaySplit(&item, c.split), c.withId) << "item: " << c.name;
      EXPECT_EQ(MatchesDisplaySplit(&definition, c.split), c.withId) << "definition: " << c.name;
    }
    UseStringId flag(0);
    EXPECT_EQ(MatchesDisplaySplit(&item, c.split), c.withoutId) << "item: " << c.name;
    EXPECT_EQ(MatchesDisplaySplit(&definition, c.split), c.withoutId) << "definition: " << c.name;
  }
  // The configuration item's display index is its display number, not a word near it.
  SLWUMA_GUIDisplayModeItem item = Item(7, u"", 0, 0);
  // This word directly follows iDisplay and holds the split's index 3, while the display number is
  // 7; a match would mean the wrong word was read.
  item.deviceWords[0] = 3;
  UseStringId flag(1);
  EXPECT_EQ(MatchesDisplaySplit(&item, Split(3, u"", 1, 1)), 0);
  // A split with index -1 and no id matches a record at -1, so a null record has to be refused by
  // its own check and not by the comparison.
  EXPECT_EQ(MatchesDisplaySplit(static_cast<const SLWUMA_GUIDisplayModeItem*>(nullptr),
                                Split(-1, u"", 1, 1)),
            0);
  EXPECT_EQ(
      MatchesDisplaySplit(static_cast<const SLWDisplayAdapterDef*>(nullptr), Split(-1, u"", 1, 1)),
      0);
}

TEST(DisplaySplits, BuildFromConfigItemRefusesUnnamedOrUncutDisplays) {
  struct Case {
    const char* name;
    SLWUMA_GUIDisplayModeItem item;
  };
  // Each item breaks just one condition: the first has counts but no valid number, the second a
  // valid number but nothing to cut.
  const Case cases[] = {
      {"negative display number", Item(-1, u"P", 2, 1)},
      {"both counts 0", Item(2, u"P", 0, 0)},
  };
  // Its values differ from those of the items, so the bytewise comparison below finds even a
  // partly written split.
  const SLWDisplaySplit before = Split(9, u"OLD", 4, 4);
  for (const Case& c : cases) {
    SLWDisplaySplit split = before;
    EXPECT_EQ(BuildSplitFromConfigEntry(&c.item, &split), 0) << c.name;
    EXPECT_EQ(std::memcmp(&split, &before, sizeof(split)), 0) << c.name << ": split changed";
  }
  SLWDisplaySplit split = before;
  EXPECT_EQ(BuildSplitFromConfigEntry(nullptr, &split), 0);
  EXPECT_EQ(std::memcmp(&split, &before, sizeof(split)), 0);
  const SLWUMA_GUIDisplayModeItem item = Item(0, u"P", 0, 1);
  EXPECT_EQ(BuildSplitFromConfigEntry(&item, nullptr), 0);
  // One count is enough, display 0 is a display.
  EXPECT_EQ(BuildSplitFromConfigEntry(&item, &split), 1);
  EXPECT_EQ(split.iAdapter, 0);
}

TEST(DisplaySplits, BuildFromConfigItemCopiesIdInterfaceNameIndexAndCounts) {
  // Left-over text in the split shows that the split is reset before the copy.
  SLWDisplaySplit split = Split(9, u"A LONGER OLD ID TEXT", 4, 4);
  split.interfaceName.Parse(u"old#x#y#z");
  SLWUMA_GUIDisplayModeItem item = Item(2, u"MON#1", 3, 0);
  SetText(item.szInterfaceName, u"\\\\?\\DISPLAY#DEL40F3#5&2a&0&UID4353#{e6f0}");
  // A value beside the display number that must not end up as the split's index.
  item.deviceWords[0] = 77;
  ASSERT_EQ(BuildSplitFromConfigEntry(&item, &split), 1);
  EXPECT_EQ(split.iAdapter, 2);
  EXPECT_EQ(split.qHorizontal, 3);
  EXPECT_EQ(split.qVertical, 0);
  EXPECT_EQ(std::u16string(split.strDispID), u"MON#1");
  EXPECT_EQ(split.qDispIDLength, 5);
  // The new terminator is at position 5; the old text had an "E" at 6, which only a reset removes.
  EXPECT_EQ(split.strDispID[6], u'\0');
  EXPECT_EQ(split.interfaceName.bValid, 1);
  EXPECT_EQ(std::u16string(split.interfaceName.szName),
            u"\\\\?\\DISPLAY#DEL40F3#5&2a&0&UID4353#{e6f0}");
  EXPECT_EQ(split.interfaceName.qFirstLength, 7);  // "DEL40F3"
  // Holds for either state of the flag, since the index is 2 and one count is 3.
  EXPECT_EQ(IsUsableDisplaySplit(split), 1);

  // An empty path leaves the id empty; an empty interface text leaves the name cleared.
  SLWUMA_GUIDisplayModeItem bare = Item(1, u"", 1, 1);
  // The split still holds the id and the valid interface name of the first build, so the empty
  // values below come from this call.
  ASSERT_EQ(BuildSplitFromConfigEntry(&bare, &split), 1);
  EXPECT_EQ(split.strDispID[0], u'\0');
  EXPECT_EQ(split.qDispIDLength, 0);
  EXPECT_EQ(split.interfaceName.bValid, 0);
  EXPECT_EQ(split.interfaceName.qLength, 0);
  EXPECT_EQ(split.strDispID[7], u'\0');  // the old id is gone
}

TEST(DisplaySplits, BuildFromConfigItemReadsNoFurtherThanItsTextFields) {
  // Path and interface texts fill their fields without a terminator and other marks follow
  // them; the item is a heap block of its own size, so the sanitizer catches a read past its
  // end and the marks show a read past a field.
  auto* item = new SLWUMA_GUIDisplayModeItem;
  // Every 16-bit character becomes 0x7A7A, so no text field holds a terminator until a test value
  // replaces it.
  std::memset(item, 0x7a, sizeof(*item));
  // The interface text lies directly behind the path, so a read past the path would bring "#" into
  // the id, where only "p" is expected.
  for (char16_t& c : item->szMonitorPath) c = u'p';
  for (char16_t& c : item->szInterfaceName) c = u'#';
  item->iDisplay = 1;
  item->qSplitHorizontal = 2;
  item->qSplitVertical = 2;
  SLWDisplaySplit split;
  ASSERT_EQ(BuildSplitFromConfigEntry(item, &split), 1);
  // The id fills all 260 characters without a terminator, so this length is what tells its end.
  EXPECT_EQ(split.qDispIDLength, kDisplayIdLength);
  for (int i = 0; i < kDisplayIdLength; ++i) ASSERT_EQ(split.strDispID[i], u'p') << i;
  // 128 characters leave no room for a terminator in the interface name: nothing kept.
  EXPECT_EQ(split.interfaceName.qLength, 0);
  EXPECT_EQ(split.interfaceName.bValid, 0);
  // The full id still matches the item it came from, compared up to the field's end.
  UseStringId flag(1);
  EXPECT_EQ(MatchesDisplaySplit(item, split), 1);
  delete item;
}

TEST(DisplaySplits, PushExtDisplaySplitAppendsACopyOfTheOptionSplit) {
  // The option split is shared by the whole process, so it is saved here and put back at the end.
  const SLWDisplaySplit saved = GlobalExtDisplaySplit;
  GlobalExtDisplaySplit = Split(2, u"EXT", 3, 1);
  DisplaySplitArray splits;
  // The array starts empty and has to take six entries; the checks look at the last one.
  for (int i = 0; i < 6; ++i) PushExtDisplaySplit(&splits);
  ASSERT_EQ(splits.count, 6);
  EXPECT_EQ(splits[5].iAdapter, 2);
  EXPECT_EQ(splits[5].qHorizontal, 3);
  EXPECT_EQ(splits[5].strDispID[2], u'T');
  // A null array must be tolerated; returning from the call is the whole check.
  PushExtDisplaySplit(nullptr);
  GlobalExtDisplaySplit = saved;
}

}  // namespace
}  // namespace lw
