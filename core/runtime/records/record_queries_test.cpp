/*
 * Pins down the record queries with literal expected values, one test per group of functions.
 * Records are usually filled with conspicuous values before a call, so a field the function fails
 * to write, or writes by mistake, shows up. The table-driven tests for colours, device kinds and
 * folder numbers loop over rows of input and expected output, so a new case is a new row. The
 * device array test changes its first entry halfway through, so the order of its steps matters.
 */
#include "core/runtime/records/record_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace lw {
namespace {

TEST(ColorParams, CopiesAndDefaults) {
  const SLWColorParams& d = SLWColorParams::Defaults();
  // The comparison is bytewise, yet a float array serves for the flag words too, because 0.0f and
  // integer 0 have the same bytes.
  const float expected[11] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0};
  EXPECT_EQ(std::memcmp(&d, expected, sizeof expected), 0);

  SLWColorParams source = d;
  source.red = 0.25f;
  source.blBrightMaintain = 3.0f;
  SLWColorParams item{};
  CopyColorParamsToItem(&item, &source);
  EXPECT_EQ(std::memcmp(&item, &source, sizeof item), 0);
  CopyColorParamsToItem(&item, nullptr);
  EXPECT_EQ(std::memcmp(&item, &d, sizeof item), 0);

  SLWColorAdjustRecord adjust;
  // Filling with 0x5A proves that the zeros found in words come from the function and not from
  // fresh memory.
  std::memset(&adjust, 0x5A, sizeof adjust);
  CopyColorParamsToAdjust(&adjust, &source);
  EXPECT_EQ(std::memcmp(&adjust.params, &source, sizeof source), 0);
  EXPECT_EQ(adjust.words[0], 0);
  EXPECT_EQ(adjust.words[1], 0);
  CopyColorParamsToAdjust(&adjust, nullptr);
  EXPECT_EQ(std::memcmp(&adjust.params, &d, sizeof d), 0);
}

TEST(ColourValues, GreyLevelsAndClamp) {
  SLWColourValue c{9, 9, 9, 9};
  // 51 / 255 is 0.2 only after rounding, hence the tolerant float comparison below; alpha is
  // assigned directly and compared exactly.
  struct Level {
    uint8_t level;
    float value;
  } levels[] = {{0, 0.0f}, {255, 1.0f}, {51, 0.2f}};
  for (const Level& l : levels) {
    SetGreyLevel(&c, l.level);
    EXPECT_FLOAT_EQ(c.r, l.value);
    EXPECT_FLOAT_EQ(c.g, l.value);
    EXPECT_FLOAT_EQ(c.b, l.value);
    EXPECT_EQ(c.a, 1.0f);
  }
  struct Clamp {
    float in, out;
  } clamps[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.4f, 0.4f},    {1.0f, 1.0f},
                {7.0f, 1.0f},  {NAN, 0.0f},  {INFINITY, 1.0f}};
  for (const Clamp& k : clamps) {
    // Refilled for each row, because 9 lies outside [0, 1] and a channel left unwritten would
    // otherwise keep the previous row's plausible result.
    c = {9, 9, 9, 9};
    SetClampedGrey(&c, k.in);
    // Exact equality is right here: a value within the range passes through the clamp unchanged.
    EXPECT_EQ(c.r, k.out) << k.in;
    EXPECT_EQ(c.g, k.out) << k.in;
    EXPECT_EQ(c.b, k.out) << k.in;
    EXPECT_EQ(c.a, 1.0f);
  }
  ClearColourValues(&c);
  EXPECT_EQ(c.r + c.g + c.b, 0.0f);
  EXPECT_EQ(c.a, 1.0f);
}

TEST(ResourceSetup, KindTable) {
  // Each row lists the inputs first, then the return value and the two words. For kind 1 without a
  // limit and with remove 1, the table gives (1, 1), the base makes available 0x81, and the
  // removal leaves 0x80 and 0. The row for kind 4 has add bits 0xFF and still expects zeros.
  struct Case {
    int32_t kind, subKind;
    uint32_t flags;
    int32_t limit;
    uint32_t add, remove;
    int result;
    uint32_t available, set;
  } cases[] = {
      {3, 3, 0, 0, 0, 0, 1, 3 | 0x80, 3},
      {3, 4, 0, 0, 0, 0, 1, 3 | 0x80, 3},
      {3, 5, 0, 0, 0, 0, 1, 55 | 0x80, 0x66},
      {3, 5, 0x800, 0, 0, 0x20, 1, (119 | 0x80) & ~0x20u, 0x46},
      {3, 5, 0x002, 0, 0, 0, 1, 119 | 0x80, 0x66},
      {3, 5, 0x001, 0, 0, 0, 1, 55 | 0x80, 0x66},
      {3, 0, 0, 0, 0, 0, 1, 41 | 0x80, 1},
      {3, 9, 0, 0, 0x100, 0, 1, 41 | 0x80 | 0x100, 0x101},
      {0, 0, 0, 100, 0, 0, 1, 55 | 0x80, 0x66},
      {1, 7, 0x800, 100, 0, 0, 1, 119 | 0x80, 0x66},
      {0, 0, 0, 0x7FFFFFFF, 0, 0, 1, 1 | 0x80, 1},
      {1, 0, 0, 0x7FFFFFFF, 0, 1, 1, 0x80, 0},
      {2, 3, 0x802, 0, 0, 0, 1, 1 | 0x80, 1},
      {4, 0, 0, 0, 0xFF, 0, 0, 0, 0},
      {-1, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // 0x66 is the group word, so it turns up in set only for rows that take the grouped branch.
    const SLWResourceDeviceDesc device{c.kind, c.subKind, c.flags, 0x66, 77};
    SLWResourceSetup setup{};
    // A nonzero start shows that unknown kinds actively write 0 into both words.
    setup.available = setup.set = 0xDEAD;
    EXPECT_EQ(MapDeviceKindToMode(&device, &setup, 12, c.limit, c.add, c.remove), c.result)
        << c.kind << "/" << c.subKind;
    EXPECT_EQ(setup.available, c.available) << c.kind << "/" << c.subKind;
    EXPECT_EQ(setup.set, c.set) << c.kind << "/" << c.subKind;
    // These copies are expected for the unknown kinds as well, whose call returns 0.
    EXPECT_EQ(setup.kind, c.kind);
    EXPECT_EQ(setup.subKind, c.subKind);
    EXPECT_EQ(setup.flags, c.flags);
    EXPECT_EQ(setup.value, 12);
    EXPECT_EQ(setup.extraWord, 77);
  }
}

TEST(ResourceSetup, SecondFormOnTheSetUpItself) {
  SLWResourceSetup s{};
  s.kind = 3;
  s.subKind = 5;
  // 9 differs from the 0x44 passed as value, so it is clear afterwards whether set was written.
  s.set = 9;
  EXPECT_EQ(MapDeviceKindToMode(&s, 0x44, 0, 1, 1), 1);
  EXPECT_EQ(s.available, 119u | 0x80);
  EXPECT_EQ(s.set, 0x44u);
  s.set = 9;
  EXPECT_EQ(MapDeviceKindToMode(&s, 0x44, 0, 0, 0), 1);
  EXPECT_EQ(s.available, 55u | 0x80);
  EXPECT_EQ(s.set, 9u);  // not written
  s.kind = 1;
  // Without a limit, kind 1 ignores the value 0x44 and gets (1, 1).
  EXPECT_EQ(MapDeviceKindToMode(&s, 0x44, 0x7FFFFFFF, 0, 1), 1);
  EXPECT_EQ(s.available, 1u | 0x80);
  EXPECT_EQ(s.set, 1u);
  s.kind = 5;
  // writeSet is 0 here, but set still falls from 1 to 0 because the kind is unknown.
  EXPECT_EQ(MapDeviceKindToMode(&s, 0x44, 0, 0, 0), 0);
  EXPECT_EQ(s.available, 0u);
  EXPECT_EQ(s.set, 0u);
}

TEST(FolderNumberOfPath, LastPartMustBeLongerThanFour) {
  // The rows sit around the length rule: "1234" with its separator is 5 characters and counts,
  // "123" is 4 and does not. "\abcd" passes the rule but has no digits, so it gives 0 and not -1.
  struct Case {
    const char16_t* path;
    int32_t expected;
  } cases[] = {
      {u"D:\\sets\\0012", 12},
      {u"D:\\a\\12", -1},
      {u"D:\\a\\1234", 1234},
      {u"D:\\a\\123", -1},
      {u"/srv/sets/0042", 42},
      {u"0012345", -1},
      {u"\\abcd", 0},
      {u"x\\abcd", 0},
      {u"D:\\x\\-0017", -17},
      {u"", -1},
      {u"D:\\x\\99999999999", INT32_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderNumberOfPath(c.path), c.expected) << std::u16string(c.path).size();
  }
  // Kept out of the table because the loop's failure message builds a string from the path, which
  // null does not allow.
  EXPECT_EQ(FolderNumberOfPath(nullptr), -1);
}

// Copies without a bound, so text and its terminator must fit into uidStr; characters after the
// terminator stay as they were.
void SetUid(SLWDeviceInfo* d, const char16_t* text) {
  size_t i = 0;
  for (; text[i] != 0; ++i) d->uidStr[i] = text[i];
  d->uidStr[i] = 0;
}

TEST(DeviceArrays, ByUidAndByResId) {
  SLWArray<SLWDeviceInfo> devices;
  devices.Init();
  SLWDeviceInfo a, b;
  // The first uid is a prefix of the second, so a comparison that stopped at the shorter text
  // would return the wrong device.
  SetUid(&a, u"MONITOR\\ABC1");
  a.resID = 4;
  SetUid(&b, u"MONITOR\\ABC12");
  b.resID = 7;
  devices.PushBack(a);
  devices.PushBack(b);
  EXPECT_EQ(FindDeviceByUid(&devices, u"MONITOR\\ABC12"), &devices.data[1]);
  EXPECT_EQ(FindDeviceByUid(&devices, u"MONITOR\\ABC1"), &devices.data[0]);
  EXPECT_EQ(FindDeviceByUid(&devices, u"MONITOR\\ABC"), nullptr);
  // Matching is by exact character, so a difference in case finds nothing.
  EXPECT_EQ(FindDeviceByUid(&devices, u"monitor\\abc1"), nullptr);
  EXPECT_EQ(FindDeviceByUid(&devices, u""), nullptr);
  EXPECT_EQ(FindDeviceByUid(nullptr, u"x"), nullptr);
  // A uid that fills the whole field without a terminator.
  for (auto& c : devices.data[0].uidStr) c = u'Q';
  // The length has to equal the number of characters in uidStr: this text just fills the field,
  // and one more Q must no longer match.
  const std::u16string full(260, u'Q');
  EXPECT_EQ(FindDeviceByUid(&devices, full.c_str()), &devices.data[0]);
  EXPECT_EQ(FindDeviceByUid(&devices, (full + u"Q").c_str()), nullptr);

  int32_t index = 5;
  EXPECT_EQ(FindDeviceIndexByResId(&index, &devices, 7), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(FindDeviceIndexByResId(&index, &devices, 5), 0);
  // The earlier hit left 1 in index, so -1 proves that a miss resets it.
  EXPECT_EQ(index, -1);
}

TEST(SmallQueries, PresetValuesAndWordTests) {
  // The target keeps its initial values, so the zeros expected below mark the words the copy must
  // skip.
  SLWManualMPPreset source;
  SLWManualMPPreset target;
  source.bValid = 1;
  // iWords[0] is word 1 of the preset, so iWords[1] is the skipped word 2 and iWords[2] the first
  // of the second copied run.
  source.iWords[0] = 11;
  source.iWords[1] = 22;
  source.iWords[2] = 33;
  source.contentRatio = 2.0f;
  source.margins[3] = 5.0f;
  source.gridRows = 9;
  source.iWords2[0] = 44;
  CopyPresetValues(&target, &source);
  EXPECT_EQ(target.bValid, 0);
  EXPECT_EQ(target.iWords[0], 11);
  EXPECT_EQ(target.iWords[1], 0);  // word 2 stays
  EXPECT_EQ(target.iWords[2], 33);
  EXPECT_EQ(target.contentRatio, 2.0f);
  EXPECT_EQ(target.margins[3], 5.0f);
  EXPECT_EQ(target.gridRows, 9);
  EXPECT_EQ(target.iWords2[0], 0);  // word 12 stays

  EXPECT_EQ(HasNonZeroPair(0, 0), 0);
  // Negative words count as nonzero, and the answer is 1 rather than the word itself.
  EXPECT_EQ(HasNonZeroPair(0, -1), 1);
  EXPECT_EQ(HasNonZeroPair(3, 0), 1);
  EXPECT_EQ(HasDataAndFlag(1, 0), 0);
  EXPECT_EQ(HasDataAndFlag(0, 1), 0);
  EXPECT_EQ(HasDataAndFlag(-1, 2), 1);
}

}  // namespace
}  // namespace lw
