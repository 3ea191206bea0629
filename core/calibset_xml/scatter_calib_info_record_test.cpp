/*
 * Checks the scatter entry's XML form in three ways: a full write and reread, the colour
 * fallbacks, and the repairs made for sets before 3.1. SampleEntry supplies a filled entry, both
 * as the source of the round trip and as old content that a read must replace or keep. Parse turns
 * literal XML into a document for the cases the writer would not produce.
 */
#include "core/calibset_xml/scatter_calib_info_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

// The two versions lie on either side of the 3.1 limit; 3.0.9 shows that a high third part does
// not lift a set over it.
constexpr SLWFileVersion kCurrent{3, 1, 0, 0};
constexpr SLWFileVersion kLegacy{3, 0, 9, 0};

// The three colours, the two projectors and the two positions all differ from each other, so
// swapping any pair in the writer or reader would fail the round trip.
SLWScatterCalibInfo SampleEntry() {
  SLWScatterCalibInfo entry;
  entry.Reset();
  entry.bSuitable = 1;
  entry.tScatterCorr = 1;
  const float measured[4] = {0.9f, 0.8f, 0.7f, 1.0f};
  const float primary[4] = {0.5f, 0.25f, 0.125f, 0.75f};
  const float top[4] = {0.3f, 0.2f, 0.1f, 1.0f};
  std::memcpy(entry.measuredPrimColor, measured, sizeof(measured));
  std::memcpy(entry.primColor, primary, sizeof(primary));
  std::memcpy(entry.topLevelPrimColor, top, sizeof(top));
  entry.dstPrjInfo.resID = 3;
  entry.dstPrjInfo.rDimW = 1920;
  entry.srcPrjInfo.resID = 4;
  entry.srcPrjInfo.uidStr[0] = u'S';
  entry.fDstPrjPos = 2;
  entry.fSrcPrjPos = 5;
  SLWImageDesc::Set(&entry.calibBMPDef, "calib", 64, 36, 6, 1, 1234, 0, 0);
  entry.tileID = 7;
  entry.szDynData = 4096;
  return entry;
}

Document Parse(const std::string& text) {
  Document document;
  // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
  // returning void.
  EXPECT_TRUE(document.LoadXml(std::string_view(text))) << text;
  return document;
}

TEST(ScatterCalibInfoRecord, RoundTripKeepsEveryStoredField) {
  // Runs under a locale with a decimal comma, so number formatting that followed the locale would
  // write 0,25 and fail the check on the green attribute below.
  lw::testing::ScopedCommaLocale comma;
  const SLWScatterCalibInfo entry = SampleEntry();
  Document document;
  Node element = document.AppendElement("ScatterCalibInfo");
  ASSERT_EQ(WriteScatterCalibInfoRecord(&entry, element), 1);
  // Pins the order of the attributes as well as their names; the children are checked the same way
  // below.
  EXPECT_EQ(element.AttributeNames(),
            (std::vector<std::string>{"bSuitable", "tScatterCorr", "fDstPrjPos", "fSrcPrjPos",
                                      "tileID", "szDynData"}));
  std::vector<std::string> children;
  for (const Node& child : element.SelectNodes("*")) children.push_back(child.Name());
  EXPECT_EQ(children,
            (std::vector<std::string>{"measuredPrimColor", "primColor", "topLevelPrimColor",
                                      "dstPrjInfo", "srcPrjInfo", "calibBMPDef"}));
  EXPECT_EQ(element.SelectSingleNode("primColor").Attribute("green"), "0.25");

  Document reread;
  // Goes through serialized text instead of reusing the first document, so the numbers really are
  // formatted and parsed again.
  ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
  SLWScatterCalibInfo back;
  back.Reset();
  ASSERT_EQ(ReadScatterCalibInfoRecord(kCurrent, &back, reread.DocumentElement()), 1);
  EXPECT_EQ(back.bSuitable, 1);
  EXPECT_EQ(back.tScatterCorr, 1);
  // Compares 16 bytes, four floats, so the written text must carry enough digits to restore each
  // value bit for bit, including ones like 0.9 that have no exact binary form.
  EXPECT_EQ(std::memcmp(back.measuredPrimColor, entry.measuredPrimColor, 16), 0);
  EXPECT_EQ(std::memcmp(back.primColor, entry.primColor, 16), 0);
  EXPECT_EQ(std::memcmp(back.topLevelPrimColor, entry.topLevelPrimColor, 16), 0);
  EXPECT_EQ(SLWDeviceInfo::SameDevice(&back.dstPrjInfo, &entry.dstPrjInfo), 1);
  EXPECT_EQ(SLWDeviceInfo::SameDevice(&back.srcPrjInfo, &entry.srcPrjInfo), 1);
  EXPECT_EQ(back.fDstPrjPos, 2);
  EXPECT_EQ(back.fSrcPrjPos, 5);
  EXPECT_EQ(std::memcmp(&back.calibBMPDef, &entry.calibBMPDef, sizeof(SLWImageDesc)), 0);
  EXPECT_EQ(back.tileID, 7);
  EXPECT_EQ(back.szDynData, 4096);
}

TEST(ScatterCalibInfoRecord, CompoundBrightnessStandsForThePrimaryColour) {
  struct Case {
    const char* compBright;  // null: none
    float expected[4];
  };
  // The first three values are usable and override the child: 1.7 and -0.5 are clamped, 0.25
  // passes through. The empty, non-numeric and absent ones must all fall back to the child's 0.5,
  // 0.6, 0.7.
  const Case cases[] = {
      {"1.7", {1.0f, 1.0f, 1.0f, 1.0f}},     {"-0.5", {0.0f, 0.0f, 0.0f, 1.0f}},
      {"0.25", {0.25f, 0.25f, 0.25f, 1.0f}}, {"", {0.5f, 0.6f, 0.7f, 1.0f}},
      {"bright", {0.5f, 0.6f, 0.7f, 1.0f}},  {nullptr, {0.5f, 0.6f, 0.7f, 1.0f}},
  };
  for (const Case& c : cases) {
    // A null case leaves the attribute out altogether, which differs from the case that writes it
    // with empty text.
    const std::string bright =
        c.compBright == nullptr ? "" : std::string(" compBright=\"") + c.compBright + "\"";
    Document document = Parse("<ScatterCalibInfo" + bright +
                              "><primColor red=\"0.5\" green=\"0.6\" blue=\"0.7\" "
                              "alpha=\"1\"/></ScatterCalibInfo>");
    SLWScatterCalibInfo entry;
    entry.Reset();
    ASSERT_EQ(ReadScatterCalibInfoRecord(kCurrent, &entry, document.DocumentElement()), 1);
    const std::string label = c.compBright == nullptr ? "(none)" : c.compBright;
    EXPECT_EQ(std::memcmp(entry.primColor, c.expected, 16), 0) << label;
    // Without their own children the measured and top-level colours copy the primary one.
    EXPECT_EQ(std::memcmp(entry.measuredPrimColor, c.expected, 16), 0) << label;
    EXPECT_EQ(std::memcmp(entry.topLevelPrimColor, c.expected, 16), 0) << label;
  }

  // No colour at all: white everywhere, whatever the entry held.
  Document bare = Parse("<ScatterCalibInfo/>");
  // Starts from a filled entry, so white can only come from the reader and the tile id 7 only from
  // the old content.
  SLWScatterCalibInfo entry = SampleEntry();
  ReadScatterCalibInfoRecord(kCurrent, &entry, bare.DocumentElement());
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_EQ(std::memcmp(entry.primColor, white, 16), 0);
  EXPECT_EQ(std::memcmp(entry.topLevelPrimColor, white, 16), 0);
  EXPECT_EQ(entry.tileID, 7) << "absent attributes keep the entry's value";
}

TEST(ScatterCalibInfoRecord, SetsBefore31TakeBytPerCalibAndMendTheEntry) {
  const std::string text =
      R"(<ScatterCalibInfo bytPerCalib="4096" bSuitable="0" tScatterCorr="1" tileID="-1">)"
      R"(<srcPrjInfo resID="9"/></ScatterCalibInfo>)";
  Document document = Parse(text);
  SLWScatterCalibInfo legacy;
  legacy.Reset();
  // The size 4096 turns bSuitable from 0 to 1, and the tile id -1 is replaced by the source
  // projector's 9.
  ASSERT_EQ(ReadScatterCalibInfoRecord(kLegacy, &legacy, document.DocumentElement()), 1);
  EXPECT_EQ(legacy.bSuitable, 1);
  EXPECT_EQ(legacy.szDynData, 4096);
  EXPECT_EQ(legacy.tileID, 9);

  SLWScatterCalibInfo current;
  current.Reset();
  // A marker value: the same element read as 3.1 must neither take 4096 from bytPerCalib nor
  // change this 55.
  current.szDynData = 55;
  ASSERT_EQ(ReadScatterCalibInfoRecord(kCurrent, &current, document.DocumentElement()), 1);
  // The attributes are taken literally at 3.1, so 0 and -1 stay as written.
  EXPECT_EQ(current.bSuitable, 0);
  EXPECT_EQ(current.tileID, -1);
  EXPECT_EQ(current.szDynData, 55) << "szDynData absent: unchanged";

  // A member compound (kind 2) keeps its tile id even in an old set.
  Document member = Parse(R"(<ScatterCalibInfo tScatterCorr="2" tileID="-1"/>)");
  SLWScatterCalibInfo entry;
  entry.Reset();
  // Version 2.9 is legacy through its major number alone, although its minor number is above 1.
  ReadScatterCalibInfoRecord(SLWFileVersion{2, 9, 0, 0}, &entry, member.DocumentElement());
  EXPECT_EQ(entry.tileID, -1);
  EXPECT_TRUE(IsLegacyScatterSet(SLWFileVersion{2, 9, 0, 0}));
  EXPECT_FALSE(IsLegacyScatterSet(SLWFileVersion{4, 0, 0, 0}));
}

}  // namespace
}  // namespace lw
