/*
 * Checks the colour factor block, the render parameters, the network state and the remote entry
 * look-up. Records are filled with a byte pattern before a reset, so the results cannot come from
 * memory that happened to be zero. Raw bytes and word positions are compared next to the named
 * fields, because the layout of the network state is also its wire form.
 */
#include "core/runtime/records/correction_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lw {
namespace {

void ExpectDefaultFactors(const SLWColorFactors& f) {
  const float expected[11] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0};
  float actual[11];
  // Reads the block as eleven floats in declaration order, so a reordered field fails when its
  // default differs from that of the position it moves to.
  std::memcpy(actual, &f, sizeof(actual));
  for (int i = 0; i < 11; ++i) EXPECT_EQ(actual[i], expected[i]) << "factor " << i;
}

TEST(CorrectionRenderParam, SetDefaultsLeavesOnlyTheDefaultWords) {
  SLWCorrectionRenderParam p;
  std::memset(static_cast<void*>(&p), 0x5A, sizeof(p));
  p.SetDefaults();
  EXPECT_EQ(p.iCalibSet, -1);
  EXPECT_EQ(p.iModeValue, 1);
  ExpectDefaultFactors(p.colorFactors);
  // Every other word of the 100 bytes is zero.
  const auto* words = reinterpret_cast<const int32_t*>(&p);
  for (int i = 0; i < 25; ++i) {
    // Skips the words that are not zero: iCalibSet at byte 12 is word 3, the factors from byte 28
    // are words 7 to 17, and iModeValue at byte 72 is word 18.
    if (i == 3 || i == 18 || (i >= 7 && i < 18)) continue;
    EXPECT_EQ(words[i], 0) << "word " << i;
  }
  EXPECT_EQ(offsetof(SLWCorrectionRenderParam, iModeValue), 72u);
  EXPECT_EQ(offsetof(SLWCorrectionRenderParam, tMode), 76u);
}

TEST(CorrectionRenderParam, SetColorFactorsCopiesOrRestoresDefaults) {
  SLWCorrectionRenderParam p;
  // Eleven different values, so two swapped fields would show.
  SLWColorFactors custom{0.5f, 0.25f, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  p.SetColorFactors(&custom);
  EXPECT_EQ(std::memcmp(&p.colorFactors, &custom, sizeof(custom)), 0);
  p.SetColorFactors(nullptr);
  ExpectDefaultFactors(p.colorFactors);
  p.colorFactors.red = 3;
  p.ResetColorFactors();
  ExpectDefaultFactors(p.colorFactors);
}

TEST(CopyColorFactors, RefusesMissingPointers) {
  SLWColorFactors a = SLWColorFactors::Defaults();
  SLWColorFactors b{};
  EXPECT_EQ(CopyColorFactors(nullptr, &b), 0);
  EXPECT_EQ(CopyColorFactors(&a, nullptr), 0);
  // b still holds its zeros, so neither refused call wrote to it.
  EXPECT_EQ(b.red, 0.0f);
  EXPECT_EQ(CopyColorFactors(&a, &b), 1);
  ExpectDefaultFactors(b);
}

TEST(NetCorrectionState, ResetGivesTheWireDefaults) {
  SLWNetCorrectionState s;
  std::memset(static_cast<void*>(&s), 0x33, sizeof(s));
  s.Reset();
  EXPECT_EQ(s.tCode, 39);
  EXPECT_EQ(s.iDisplay, -1);
  EXPECT_EQ(s.iValue1, 0);
  EXPECT_EQ(s.iValue2, -1);
  EXPECT_EQ(s.iValue3, -1);
  EXPECT_EQ(s.szName[0], '\0');
  EXPECT_EQ(s.iWord424, 0);
  ExpectDefaultFactors(s.colorFactors);
  // The factors sit at byte 368 of the message: check through the raw bytes.
  float first;
  std::memcpy(&first, reinterpret_cast<const uint8_t*>(&s) + 368, sizeof(first));
  EXPECT_EQ(first, 1.0f);
}

TEST(NetCorrectionState, SetTargetRefusesBadInputWithoutChangingTheRecord) {
  SLWNetCorrectionState s;
  const SLWNetCorrectionState before = s;
  // 72 characters fill the name field exactly and leave no room for the null, the shortest length
  // that is refused.
  const std::string longName(72, 'x');
  struct Case {
    const char* name;
    // Each case has a single fault: a negative display, no name, or a name that is too long.
    int32_t display;
  } cases[] = {{"DISPLAY_1", -1}, {nullptr, 0}, {longName.c_str(), 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.SetTarget(c.name, c.display, 7, 1, 2), 0);
    // Comparing whole records is exact here, as the members add up to the 428 bytes and leave no
    // padding.
    EXPECT_EQ(std::memcmp(&s, &before, sizeof(s)), 0);
  }
}

TEST(NetCorrectionState, SetTargetStoresTheTarget) {
  SLWNetCorrectionState s;
  // The longest name that fits: 71 characters and the null.
  const std::string name71(71, 'n');
  ASSERT_EQ(s.SetTarget(name71.c_str(), 2, 5, 11, 12), 1);
  EXPECT_EQ(std::string(s.szName), name71);
  EXPECT_EQ(s.tCode, 5);
  EXPECT_EQ(s.iDisplay, 2);
  EXPECT_EQ(s.iValue1, 11);
  EXPECT_EQ(s.iValue2, 12);
  // SetTarget does not write iValue3, so it keeps the -1 from Reset.
  EXPECT_EQ(s.iValue3, -1);
  // A shorter name after a longer one leaves nothing of the old one behind.
  ASSERT_EQ(s.SetTarget("ab", 0, 5, 0, 0), 1);
  EXPECT_EQ(s.szName[3], '\0');
  EXPECT_EQ(s.szName[70], '\0');
}

TEST(RemoteEntries, FindAndUsable) {
  // Only its address is used, as a non-null connection.
  int connection = 0;
  // Zeroed entries have display 0 and second value 0, both of which count as usable.
  SLWRemoteCorrectionEntry entries[3] = {};
  std::strcpy(entries[0].szName, "coreA");
  std::strcpy(entries[1].szName, "coreB");
  // A duplicate name, to show that the look-up returns the earlier entry.
  std::strcpy(entries[2].szName, "coreB");
  entries[1].connection = &connection;
  EXPECT_EQ(FindRemoteEntry(entries, 3, "coreB"), &entries[1]);
  EXPECT_EQ(FindRemoteEntry(entries, 3, "core"), nullptr);
  EXPECT_EQ(FindRemoteEntry(entries, 3, nullptr), nullptr);
  EXPECT_EQ(FindRemoteEntry(nullptr, 3, "coreA"), nullptr);

  EXPECT_TRUE(IsRemoteEntryUsable(&entries[1]));
  EXPECT_FALSE(IsRemoteEntryUsable(&entries[0]));  // no connection
  // From here each check breaks one condition and the next step restores it, so every refusal has
  // a single cause.
  entries[1].iValue2 = -1;
  EXPECT_FALSE(IsRemoteEntryUsable(&entries[1]));
  entries[1].iValue2 = 0;
  entries[1].iDisplay = -1;
  EXPECT_FALSE(IsRemoteEntryUsable(&entries[1]));
  entries[1].iDisplay = 0;
  entries[1].szName[0] = '\0';
  EXPECT_FALSE(IsRemoteEntryUsable(&entries[1]));
  EXPECT_FALSE(IsRemoteEntryUsable(nullptr));
}

}  // namespace
}  // namespace lw
