/*
 * Exercises the shared record helpers with small hand-made inputs whose results can be worked out
 * on paper. Most tests pair the normal case with its edges: refused arguments, extreme integers,
 * full text fields and cut buffers. Outputs are often preset to a junk or marker value, so a test
 * can tell a deliberate write from a value left over, and a refusal that must write nothing from
 * one that must reset. The remote-display tests build their blocks through a small fixture that
 * also frees them.
 */
#include "core/runtime/records/record_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace lw {
namespace {

TEST(MapIdWithOffset, FindsAppendsAndRefuses) {
  SLWArray<ValueIdPair> pairs;
  pairs.Init();
  int32_t value = 0;
  // Id 3 has no pair yet, so |3 + 100| = 103 is appended and returned.
  EXPECT_EQ(MapIdWithOffset(&pairs, 3, &value, 100), 1);
  EXPECT_EQ(value, 103);
  EXPECT_EQ(MapIdWithOffset(&pairs, 3, &value, 7), 1);  // the stored pair wins
  EXPECT_EQ(value, 103);
  EXPECT_EQ(MapIdWithOffset(&pairs, 5, &value, -20), 1);  // |5 - 20|
  EXPECT_EQ(value, 15);
  EXPECT_EQ(pairs.count, 2);
  struct Case {
    int32_t id, offset;
  } refused[] = {{-1, 10}, {4, 0}, {INT32_MIN, 1}, {INT32_MAX, INT32_MAX}};
  // The refusals are negative ids, a zero offset and a sum of two INT32_MAX that does not fit an
  // int32_t. The value restarts at 9 each time to show that it is overwritten with -1.
  for (const Case& c : refused) {
    value = 9;
    EXPECT_EQ(MapIdWithOffset(&pairs, c.id, &value, c.offset), 0) << c.id << " " << c.offset;
    EXPECT_EQ(value, -1);
  }
  // Still the two pairs from before: a refused id must not be appended.
  EXPECT_EQ(pairs.count, 2);
  EXPECT_EQ(MapIdWithOffset(nullptr, 1, &value, 1), 0);
  EXPECT_EQ(value, -1);
}

TEST(Geometry, RectAreaAndPackedVectors) {
  EXPECT_EQ(RectArea({0, 0, 0, 0}), 1);
  // 1929 - 10 + 1 = 1920 and 1219 - 20 + 1 = 1200, as both edges are included.
  EXPECT_EQ(RectArea({10, 20, 1929, 1219}), 1920 * 1200);
  // From 0 to INT32_MAX - 1 is INT32_MAX pixels, one row high.
  EXPECT_EQ(RectArea({0, 0, INT32_MAX - 1, 0}), int64_t{INT32_MAX});
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  float out[6];
  PackVec3Pair(a, b, out);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], static_cast<float>(i + 1));
}

TEST(Matrices, TransposeMultiplyAndAliasing) {
  float m[16], t[16];
  // Sixteen different values, so an element that lands in the wrong place is noticed.
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
  EXPECT_EQ(TransposeMatrix4(m, t), m);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t[r * 4 + c], m[c * 4 + r]);
  }
  float id[16] = {};
  // A step of 5 walks the diagonal of a 4x4 matrix stored row by row: elements 0, 5, 10 and 15.
  for (int i = 0; i < 4; ++i) id[i * 5] = 1.0f;
  float scale[16] = {};
  for (int i = 0; i < 4; ++i) scale[i * 5] = 2.0f;
  float r[16];
  MultiplyMatrix4(m, r, id);
  EXPECT_EQ(std::memcmp(r, m, sizeof r), 0);
  // Row 1 of m times m: hand-computed.
  MultiplyMatrix4(m, r, m);
  // Column 0 of the row gives 0 + 20 + 48 + 84 = 152, and column 3 below gives 12 + 35 + 66 + 105
  // = 218.
  EXPECT_EQ(r[4], 4 * 0 + 5 * 4 + 6 * 8 + 7 * 12);
  EXPECT_EQ(r[7], 4 * 3 + 5 * 7 + 6 * 11 + 7 * 15);
  // Result aliasing the source.
  float alias[16];
  std::memcpy(alias, m, sizeof alias);
  MultiplyMatrix4(alias, alias, scale);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(alias[i], 2.0f * m[i]);
}

TEST(Matrices, ProjectPointDividesByW) {
  double m[16] = {};
  m[0] = 2;
  m[5] = 3;
  m[10] = 4;
  m[3] = 1;  // x offset
  m[15] = 2;
  const double p[3] = {1, 2, 3};
  double out[3] = {};
  // Here w is 2, so x = (2 x 1 + 1) / 2 = 1.5, y = 3 x 2 / 2 = 3 and z = 4 x 3 / 2 = 6.
  ASSERT_EQ(ProjectPoint(p, m, out), 1);
  EXPECT_DOUBLE_EQ(out[0], 1.5);
  EXPECT_DOUBLE_EQ(out[1], 3.0);
  EXPECT_DOUBLE_EQ(out[2], 6.0);
  double flat[16] = {};
  // The first three rows are all ones, so w alone comes out as 0, the one value the function
  // refuses to divide by.
  for (int i = 0; i < 12; ++i) flat[i] = 1;  // last row zero
  out[0] = out[1] = out[2] = 7;
  EXPECT_EQ(ProjectPoint(p, flat, out), 0);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 7);
  EXPECT_EQ(out[2], 7);
}

TEST(Capture, FrameRateAndGuids) {
  EXPECT_DOUBLE_EQ(FrameRateFromInterval(333333), 10000000.0 / 333333);
  EXPECT_EQ(FrameRateFromInterval(0), 0.0);
  EXPECT_EQ(FrameRateFromInterval(-1), 0.0);
  EXPECT_EQ(FrameRateFromInterval(INT64_MIN), 0.0);
  SLWGuid a{0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  SLWGuid b = a;
  EXPECT_EQ(IsEqualGuid(a, b), 1);
  // A change in the very last byte must count, and so must the single flipped bit of Data1 further
  // down.
  b.Data4[7] = 9;
  EXPECT_EQ(IsEqualGuid(a, b), 0);
  b = a;
  b.Data1 ^= 0x80000000u;
  EXPECT_EQ(IsEqualGuid(a, b), 0);
}

TEST(StandardModes, EveryTableRowAndItsNeighbours) {
  // Behind the 22 modes come sizes that must give 0: 1360 x 1050 combines sides of two different
  // modes, 1366 x 768 and 1920 x 1201 are just off a mode, and 480 x 720 has its sides swapped.
  struct Case {
    int32_t w, h, index;
  } cases[] = {
      {720, 480, 1},    {768, 576, 2},    {800, 600, 3},    {854, 480, 4},    {1024, 768, 5},
      {1280, 720, 6},   {1280, 768, 7},   {1360, 768, 8},   {1280, 800, 9},   {1280, 854, 10},
      {1280, 960, 11},  {1280, 1024, 12}, {1400, 1050, 13}, {1440, 900, 14},  {1440, 960, 15},
      {1600, 1200, 16}, {1680, 1050, 17}, {1920, 1080, 18}, {1920, 1200, 19}, {2048, 1536, 20},
      {2560, 1600, 21}, {2560, 2048, 22}, {1360, 1050, 0},  {1366, 768, 0},   {0, 0, 0},
      {-720, -480, 0},  {480, 720, 0},    {1920, 1201, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StandardModeIndex(c.w, c.h), c.index) << c.w << " x " << c.h;
  }
}

void SetText(char16_t* out, const char16_t* text) {
  // The assignment is the loop condition, so the terminator is copied too before the loop ends;
  // out needs room for it.
  while ((*out++ = *text++) != 0) {
  }
}

TEST(DisplaySplits, FromDeviceAndEquality) {
  SLWDeviceInfo device;
  SLWDisplaySplit split;
  EXPECT_EQ(DisplaySplitFromDevice(&device, &split), 0);  // resID -1
  EXPECT_EQ(DisplaySplitFromDevice(nullptr, &split), 0);
  device.resID = 2;
  SetText(device.uidStr, u"\\\\.\\DISPLAY3");
  SetText(device.interfaceName.szName, u"\\\\?\\DISPLAY#ABC1234#5&1&UID1#{guid}");
  split.qHorizontal = 2;
  ASSERT_EQ(DisplaySplitFromDevice(&device, &split), 1);
  EXPECT_EQ(split.iAdapter, 2);
  // Four units of prefix and the eight of DISPLAY3 make 12; the terminator is not counted.
  EXPECT_EQ(split.qDispIDLength, 12);
  EXPECT_EQ(std::u16string(split.strDispID), u"\\\\.\\DISPLAY3");
  EXPECT_EQ(split.interfaceName.bValid, 1);
  // Set before the call, which must leave the split counts as they were.
  EXPECT_EQ(split.qHorizontal, 2);

  SLWDisplaySplit other;
  DisplaySplitFromDevice(&device, &other);
  // The call does not fill the counts, so this one is set by hand to make both splits equal. The
  // checks below then change one field at a time, so each result has a single cause.
  other.qHorizontal = 2;
  EXPECT_EQ(DisplaySplitEqual(&split, &other), 1);
  other.qVertical = 1;
  EXPECT_EQ(DisplaySplitEqual(&split, &other), 0);
  other.qVertical = 0;
  other.strDispID[11] = u'4';
  EXPECT_EQ(DisplaySplitEqual(&split, &other), 0);
  other.strDispID[11] = u'3';
  // This difference stays in place, so the next two checks show that a's bValid decides whether it
  // matters.
  other.interfaceName.szName[5] = u'X';
  EXPECT_EQ(DisplaySplitEqual(&split, &other), 0);
  split.interfaceName.bValid = 0;  // not parsed: the names are not compared
  EXPECT_EQ(DisplaySplitEqual(&split, &other), 1);
  split.iAdapter = 3;
  EXPECT_EQ(DisplaySplitEqual(&split, &other), 0);

  // An empty id text clears the split's id.
  device.uidStr[0] = 0;
  ASSERT_EQ(DisplaySplitFromDevice(&device, &split), 1);
  EXPECT_EQ(split.qDispIDLength, 0);
  EXPECT_EQ(split.strDispID[0], 0);
  // The earlier id was 12 units long, so a zero in the second unit shows that the rest of the
  // field was cleared and not just its start.
  EXPECT_EQ(split.strDispID[1], 0);
}

TEST(RendererBgColor, ClampsAndPacks) {
  // The rows hold a channel above 1, a negative one, an alpha above 1 and a NaN. In the second,
  // alpha 0, red 0, green 127 (127.5 truncated) and blue 255 pack to 0x00007FFF.
  struct Case {
    float in[4];
    float stored[4];
    uint32_t packed;
  } cases[] = {
      {{1.5f, 0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, 0xFFFF0000u},
      {{-1.0f, 0.5f, 1.0f, 0.0f}, {0.0f, 0.5f, 1.0f, 0.0f}, 0x00007FFFu},
      {{0.0f, 0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 0xFF000000u},
      {{NAN, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 0xFF00FF00u},
  };
  for (const Case& c : cases) {
    SLWRendererBgColor r{};
    SetRendererBgColor(c.in, &r);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.color[i], c.stored[i]) << i;
    EXPECT_EQ(r.packed, c.packed);
  }
  // Starts from other values in both colour and packed, so the defaults checked below must come
  // from the call.
  SLWRendererBgColor r{{0.3f, 0.3f, 0.3f, 0.3f}, 5};
  SetRendererBgColor(nullptr, &r);
  EXPECT_EQ(r.color[0], 0.0f);
  EXPECT_EQ(r.color[3], 1.0f);
  EXPECT_EQ(r.packed, 0xFF000000u);
}

TEST(FormatText, StoredDialectIntoBoundedBuffers) {
  char narrow[kFormatTextChars];
  // The lead text has 15 characters, the name 8, the bracketed number with its spaces 6, and the
  // precision of 20 pads 42 to 20 digits: 49 in all.
  EXPECT_EQ(FormatText(narrow, "LWInit failed: %S (%i) %.20I64u",
                       {"opts.xml", int32_t{-3}, uint64_t{42}}),
            49);
  EXPECT_STREQ(narrow, "LWInit failed: opts.xml (-3) 00000000000000000042");
  // A template that does not match its arguments: -1, the text so far kept.
  EXPECT_EQ(FormatText(narrow, "a%ib%s", {int32_t{1}, int32_t{2}}), -1);
  // The first argument fits %i, but %s then meets an integer, so the expansion ends with "a1b" in
  // the buffer.
  EXPECT_STREQ(narrow, "a1b");
  // Too long: cut with a terminator in the last character, -1.
  const std::string big(3000, 'x');
  // With junk in the whole buffer, the length found by strlen below depends on a terminator that
  // this call writes.
  std::memset(narrow, 0x5A, sizeof narrow);
  EXPECT_EQ(FormatText(narrow, "%s", {big.c_str()}), -1);
  EXPECT_EQ(std::strlen(narrow), kFormatTextChars - 1);
  // 1999 characters and the terminator fill the buffer exactly, which still counts as complete and
  // returns the length.
  const std::string fits(kFormatTextChars - 1, 'y');
  EXPECT_EQ(FormatText(narrow, "%s", {fits.c_str()}), static_cast<int>(kFormatTextChars - 1));

  char16_t wide[kFormatWideTextChars];
  // The bytes c3 bc are one character in UTF-8 and one unit in UTF-16. The result counts units: 9
  // + 6 + 6 + 1 + 2 = 24.
  EXPECT_EQ(FormatWideText(wide, u"Options: %s line %u \u00e9", {"f\xc3\xbc.xml", uint32_t{7}}),
            24);
  EXPECT_EQ(std::u16string(wide), u"Options: f\u00fc.xml line 7 \u00e9");
  const std::string wideBig(1500, 'z');
  EXPECT_EQ(FormatWideText(wide, u"%s", {wideBig.c_str()}), -1);
  EXPECT_EQ(std::u16string(wide).size(), kFormatWideTextChars - 1);
  // A cut that would split a surrogate pair drops the whole pair.
  std::string pairs(kFormatWideTextChars - 2, 'a');
  pairs += "\xf0\x9f\x98\x80";  // one character, two UTF-16 units, at units 998 and 999
  EXPECT_EQ(FormatWideText(wide, u"%s", {pairs.c_str()}), -1);
  // The pair's first half would still fit at unit 998, but unit 999 belongs to the terminator, so
  // only the 998 letters remain.
  EXPECT_EQ(std::u16string(wide).size(), kFormatWideTextChars - 2);
}

TEST(Interactions, FindEntryAndItsRefusals) {
  SLWArray<SLWInteractionEntry> entries;
  entries.Init();
  int32_t index = 5;
  // The arguments themselves are acceptable here; the empty array alone causes the miss.
  EXPECT_EQ(FindInteractionEntry(&entries, &index, 0, 0, 0), nullptr);
  EXPECT_EQ(index, -1);
  entries.PushBack({3, 10, 1});
  entries.PushBack({43, 10, 2});
  entries.PushBack({43, 10, 2});
  const SLWInteractionEntry* e = FindInteractionEntry(&entries, &index, 2, 10, 43);
  ASSERT_NE(e, nullptr);
  // Entries 1 and 2 are identical, and the search has to stop at the first.
  EXPECT_EQ(index, 1);
  struct Case {
    // In order: a type above 43, a negative member, a negative id, then an id and a member that no
    // entry of type 3 has.
    int32_t member, id, type;
  } misses[] = {{2, 10, 44}, {-1, 10, 3}, {1, -1, 3}, {1, 11, 3}, {0, 10, 3}};
  for (const Case& c : misses) {
    index = 5;
    EXPECT_EQ(FindInteractionEntry(&entries, &index, c.member, c.id, c.type), nullptr);
    EXPECT_EQ(index, -1);
  }
}

TEST(SmallRecords, PairsCoreRefsResourceKeysAndFlags) {
  // The middle word plays no part: a 0 there does not spoil the first record, and a 5 does not
  // rescue the second. A negative third word counts as set.
  const int32_t configured[3] = {1, 0, -1}, half[3] = {1, 5, 0};
  EXPECT_EQ(IsConfiguredPair(configured), 1);
  EXPECT_EQ(IsConfiguredPair(half), 0);
  EXPECT_EQ(IsConfiguredPair(nullptr), 0);

  SLWCoreRef ref;
  std::memset(&ref, 0x5A, sizeof ref);
  EXPECT_EQ(SetCoreRef(&ref, -1, "x"), 0);
  // The junk is still there, so the refused call wrote nothing.
  EXPECT_EQ(ref.index, 0x5A5A5A5A);
  const std::string longName(100, 'n');
  EXPECT_EQ(SetCoreRef(&ref, 0, longName.c_str()), 1);
  EXPECT_EQ(ref.index, 0);
  EXPECT_EQ(ref.type, 22);
  EXPECT_EQ(ref.kind, 2);
  // The 100 characters are cut to 71, leaving the last byte of the 72-byte field for the
  // terminator.
  EXPECT_EQ(std::strlen(ref.name), 71u);
  // Reuses the record that holds the long name, so a null name must actively clear it.
  EXPECT_EQ(SetCoreRef(&ref, 4, nullptr), 1);
  EXPECT_EQ(ref.name[0], 0);

  SLWResourceKey a{}, b{};
  a.kind = b.kind = 1;
  // Sub-kind 2 compares names with their case and ignores the numbers, sub-kind 0 does the
  // reverse, and sub-kind 5 ignores both. The last row differs in sub-kind alone and must not
  // match.
  struct Case {
    int32_t subA, subB, numA, numB;
    const char *nameA, *nameB;
    int expected;
  } cases[] = {
      {2, 2, 1, 2, "cam", "cam", 1}, {2, 2, 1, 1, "cam", "Cam", 0}, {0, 0, 1, 1, "a", "b", 1},
      {0, 0, 1, 2, "a", "a", 0},     {5, 5, 1, 2, "a", "b", 1},     {0, 1, 1, 1, "a", "a", 0},
  };
  for (const Case& c : cases) {
    a.subKind = c.subA;
    b.subKind = c.subB;
    a.number = c.numA;
    b.number = c.numB;
    std::strcpy(a.name, c.nameA);
    std::strcpy(b.name, c.nameB);
    EXPECT_EQ(ResourceKeyEqual(&a, &b), c.expected) << c.subA << " " << c.nameA << c.nameB;
  }
  a.kind = b.kind = 0;
  a.subKind = 1;
  EXPECT_EQ(ResourceKeyEqual(&a, &b), 1);
  // Kind 0 is not a wildcard: it matches another 0 but not a 1.
  b.kind = 1;
  EXPECT_EQ(ResourceKeyEqual(&a, &b), 0);

  SLWFlaggedParams params{};
  SetAllParamFlags(&params);
  for (int i = 0; i < 25; ++i) {
    // Pairs 15 to 18 must still show the zero flags they started with, and no value may change.
    EXPECT_EQ(params.pairs[i].flag, i >= 15 && i < 19 ? 0 : 1) << i;
    EXPECT_EQ(params.pairs[i].value, 0) << i;
  }
}

// A type-34 block whose work buffer holds the given entries and, optionally, a trailing partial
// entry of `tail` bytes.
struct RemoteDisplayBlock {
  SLWUMA_GUICtrlData block;
  RemoteDisplayBlock(const std::vector<SLWRemoteDisplayEntry>& entries, uint32_t tail = 0) {
    const uint32_t bytes = static_cast<uint32_t>(entries.size() * sizeof(SLWRemoteDisplayEntry));
    // The block has to exist before a work buffer can be attached to it. With no entries and no
    // tail that second step is skipped, which gives the empty list.
    EXPECT_EQ(CreateGUICtrlInitBuffer(&block, kGUICtrlTypeRemoteDisplays, nullptr, 0), 1);
    std::vector<uint8_t> raw(bytes + tail, 0xFF);  // a partial entry of 0xFF: selected, id -1
    if (bytes > 0) std::memcpy(raw.data(), entries.data(), bytes);
    if (!raw.empty()) {
      EXPECT_EQ(CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(raw.size()), raw.data()), 1);
    }
  }
  // Ties the block's release to the fixture's scope, so the tests need no cleanup of their own.
  ~RemoteDisplayBlock() { FreeGUICtrlData(&block); }
};

SLWRemoteDisplayEntry RemoteDisplay(int32_t resID, int32_t kind, int32_t selected) {
  SLWRemoteDisplayEntry entry;
  entry.resID = resID;
  entry.tKind = kind;
  entry.bSelected = selected;
  return entry;
}

TEST(CountSelectedRemoteDisplays, CountsSelectedOwnDisplaysWithAnId) {
  const RemoteDisplayBlock list({
      RemoteDisplay(0, 0, 1),   // counted: id 0 is a display
      RemoteDisplay(7, 0, -3),  // counted: any nonzero selected flag
      RemoteDisplay(-1, 0, 1),  // no display id
      RemoteDisplay(3, 4, 1),   // a display of another kind
      RemoteDisplay(4, 0, 0),   // not selected
      RemoteDisplay(INT32_MAX, 0, 1),
  });
  // Ids 0, 7 and INT32_MAX count; each of the other three entries fails exactly one of the
  // conditions.
  EXPECT_EQ(CountSelectedRemoteDisplays(&list.block), 3);
}

TEST(CountSelectedRemoteDisplays, OtherTypesEmptyListsAndPartialEntries) {
  EXPECT_EQ(CountSelectedRemoteDisplays(nullptr), 0);
  const RemoteDisplayBlock empty({});
  EXPECT_EQ(CountSelectedRemoteDisplays(&empty.block), 0);
  // This entry would count in a block of type 34, so the 0 expected below comes from the changed
  // type alone.
  RemoteDisplayBlock other({RemoteDisplay(1, 0, 1)});
  other.block.type = 33;
  EXPECT_EQ(CountSelectedRemoteDisplays(&other.block), 0);
  // A work buffer that ends inside an entry counts only the whole entries before it, and reads
  // nothing past its end (checked under the address sanitizer).
  for (uint32_t tail : {1u, 4u, 412u, 419u}) {
    const RemoteDisplayBlock cut({RemoteDisplay(1, 0, 1)}, tail);
    EXPECT_EQ(CountSelectedRemoteDisplays(&cut.block), 1) << tail;
  }
  // There is a work buffer here, but 419 bytes are still less than one entry, so nothing is
  // counted.
  const RemoteDisplayBlock onlyPartial({}, 419);
  EXPECT_EQ(CountSelectedRemoteDisplays(&onlyPartial.block), 0);
}

TEST(InitViewEntry, SetsRangesBlockScaleAndHead) {
  SLWViewEntry entry;
  std::memset(static_cast<void*>(&entry), 0x5A, sizeof entry);
  InitViewEntry(&entry);
  const SLWAdjustRanges defaults;
  EXPECT_EQ(std::memcmp(&entry.ranges, &defaults, sizeof defaults), 0);
  // These fixed numbers are checked as well, because the comparison above would pass with whatever
  // defaults the type has.
  EXPECT_EQ(entry.ranges.groups[0].maximum, 300);
  EXPECT_EQ(entry.ranges.groups[3].minimum, -100);
  EXPECT_EQ(entry.iWord, 0);
  EXPECT_EQ(entry.scale, 1.0f);
  EXPECT_EQ(entry.viewRatio, 1.0f);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&entry);
  for (size_t i = 0; i < 260; ++i) {
    // Six 4-byte words precede viewRatio, so it occupies bytes 24 to 27, and 1.0 is not stored as
    // zeros.
    if (i >= 24 && i < 28) continue;  // the seventh word
    ASSERT_EQ(bytes[i], 0) << "head byte " << i;
  }
  for (uint8_t b : entry.block) ASSERT_EQ(b, 0);
  InitViewEntry(nullptr);
}

TEST(DisplayRecords, CopyDeviceNameTakesTheNumberAndANarrowName) {
  SLWDisplayModeEntry entry;
  InitDisplayModeEntry(entry);
  entry.iDisplay = 3;
  const std::u16string name = u"\\\\.\\DISPLAY3";
  std::copy(name.begin(), name.end(), entry.mode.dmDeviceName);
  SLWUMA_GUIDisplayModeItem item{};
  // Filled with letters, so the terminator that ends the compared string must come from the call.
  std::memset(item.szDeviceName, 'x', sizeof(item.szDeviceName));
  CopyDeviceName(&entry, &item);
  EXPECT_EQ(item.iDisplay, 3);
  EXPECT_STREQ(item.szDeviceName, "\\\\.\\DISPLAY3");
  // A name filling its field without terminator is read no further than the field.
  std::fill(std::begin(entry.mode.dmDeviceName), std::end(entry.mode.dmDeviceName), u'\u00e9');
  CopyDeviceName(&entry, &item);
  // This character takes two bytes in UTF-8, so 32 of them give 64 bytes, within the limit of 71.
  EXPECT_EQ(std::strlen(item.szDeviceName), 64u) << "32 two-byte characters";
  CopyDeviceName(nullptr, &item);
  CopyDeviceName(&entry, nullptr);
}

}  // namespace
}  // namespace lw
