/*
 * Checks the compound reader and writer on their own, without payload or file. The first test
 * sends a filled compound through XML text and back, the second tries scatter counts around the
 * limit in both directions, and the third reads elements with nothing usable in them. FillCompound
 * supplies the written data, and values set beforehand in the target show which members the reader
 * really touches.
 */
#include "core/calibset_xml/compound_info_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/calibset_xml/calib_record_test_support.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

// ReadCompoundInfo hands this version on to the scatter entry reader and uses it for nothing else.
constexpr SLWFileVersion kCurrent{3, 1, 0, 0};

// Lists the child elements in document order and keeps repeated names, so one comparison covers
// both the order of the parts and the number of scatter entries.
std::vector<std::string> ChildNames(const Node& element) {
  std::vector<std::string> names;
  for (const Node& child : element.SelectNodes("*")) names.push_back(child.Name());
  return names;
}

TEST(CompoundInfoRecord, RoundTripOnACommaLocale) {
  lw::testing::ScopedCommaLocale comma;
  auto compound = std::make_unique<SLWCalibCompound>();
  // The count of 2 must match the one given to WriteCompoundInfo below, which decides how many
  // entries are stored.
  lw::testing::FillCompound(compound.get(), kExtCalibDisplayCompound, 2);
  compound->name[0] = u'N';  // not stored: emptied by the reader
  compound->listIndex = 9;   // not stored: 0 after reading
  Document document;
  Node element = document.AppendElement("CalibSet");
  ASSERT_EQ(WriteCompoundInfo(compound.get(), element, 2), 1);
  EXPECT_EQ(element.AttributeNames(),
            (std::vector<std::string>{"uidCompoundDS", "compoundID", "superCompoundID",
                                      "bytPerCalib", "tmCreated"}));
  EXPECT_EQ(ChildNames(element),
            (std::vector<std::string>{"PrjInfo", "CamInfo", "MethDesc", "EdgeBlend", "PartCntInfo",
                                      "ScatterCalibInfo", "ScatterCalibInfo"}));
  // 2016-07-19 12:17:38 as a FILETIME count of the wall-clock time.
  EXPECT_EQ(element.Attribute("tmCreated"), "131134042580000000");

  // Parsing the text into a second document makes sure the values come from what was serialized,
  // not from the nodes just built.
  Document reread;
  ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
  auto back = std::make_unique<SLWCalibCompound>();
  // Set to something other than 0, so that the 0 expected below can only come from the reader.
  back->listIndex = 3;
  ASSERT_EQ(ReadCompoundInfo(back.get(), reread.DocumentElement(), kCurrent), 1);
  // Covers the weekday too, which is not stored but follows from the date when the tick count is
  // converted back.
  EXPECT_EQ(std::memcmp(&back->tmCreated, &compound->tmCreated, sizeof(lwos::SYSTEMTIME)), 0);
  EXPECT_EQ(back->uidCompoundDS, 1234);
  EXPECT_EQ(back->compoundID, 5);
  EXPECT_EQ(back->superCompoundID, -1);
  EXPECT_EQ(back->bytPerCalib, 987654);
  EXPECT_EQ(back->listIndex, 0);
  EXPECT_EQ(back->name[0], u'\0');
  EXPECT_EQ(SLWDeviceInfo::SameDevice(&back->PrjInfo, &compound->PrjInfo), 1);
  EXPECT_EQ(SLWDeviceInfo::SameDevice(&back->CamInfo, &compound->CamInfo), 1);
  EXPECT_EQ(back->MethDesc.tCorrGeom, 2);
  EXPECT_EQ(back->MethDesc.fExtCalib, kExtCalibDisplayCompound);
  EXPECT_EQ(back->EdgeBlend.bAvailable, 1);
  // Fractions come back nudged.
  EXPECT_EQ(back->EdgeBlend.plateau, 0.5000001f);
  // 0.5 plus 1e-7 rounds to the second float above 0.5, about 0.50000012. The neighbouring
  // position is a whole 1 and stays exact.
  EXPECT_EQ(back->PartCntInfo.vRelPartCntPos2, 0.5000001f);
  EXPECT_EQ(back->PartCntInfo.vRelPartCntPos3, 1.0f);
  for (int i = 0; i < 2; ++i) {
    const SLWScatterCalibInfo& r = back->ScatterCalibInfo[i];
    const SLWScatterCalibInfo& w = compound->ScatterCalibInfo[i];
    EXPECT_EQ(r.bSuitable, 1);
    EXPECT_EQ(r.szDynData, w.szDynData);
    EXPECT_EQ(r.srcPrjInfo.resID, w.srcPrjInfo.resID);
    // The 16 bytes are four floats. Unlike the blend factors, these colours come back without a
    // nudge, even the fractions 0.25, 0.5 and 0.75.
    EXPECT_EQ(std::memcmp(r.primColor, w.primColor, 16), 0);
  }
  EXPECT_EQ(back->ScatterCalibInfo[2].bSuitable, 0) << "entries beyond the elements stay";
}

TEST(CompoundInfoRecord, ScatterCountsAreCappedAt32) {
  auto compound = std::make_unique<SLWCalibCompound>();
  // Fills all 32 entries, so each count tried below has real entries to write.
  lw::testing::FillCompound(compound.get(), 0, 32);
  for (int32_t count : {0, 3, 32, 40, -1}) {
    Document document;
    Node element = document.AppendElement("CalibSet");
    WriteCompoundInfo(compound.get(), element, count);
    // 40 stops at the limit. With -1 the index never equals the count, so the limit ends that loop
    // as well and 32 entries are written.
    const size_t expected = count == 0 ? 0 : (count == 3 ? 3 : 32);
    EXPECT_EQ(element.SelectNodes("ScatterCalibInfo").size(), expected) << count;
  }
  // 40 children: the first 32 are read in order, the rest ignored.
  std::string text = "<CalibSet>";
  for (int i = 0; i < 40; ++i) {
    // The tile id repeats the position of the child, so entry 31 holding 31 proves that the order
    // was kept and nothing past the limit overwrote it.
    text += "<ScatterCalibInfo bSuitable=\"1\" tileID=\"" + std::to_string(i) + "\"/>";
  }
  text += "</CalibSet>";
  Document document;
  ASSERT_TRUE(document.LoadXml(std::string_view(text)));
  auto back = std::make_unique<SLWCalibCompound>();
  ASSERT_EQ(ReadCompoundInfo(back.get(), document.DocumentElement(), kCurrent), 1);
  EXPECT_EQ(back->ScatterCalibInfo[0].tileID, 0);
  EXPECT_EQ(back->ScatterCalibInfo[31].tileID, 31);
}

TEST(CompoundInfoRecord, AbsentPartsKeepTheFreshCompoundAndUnusableTimesReadAsNow) {
  // Four ways to have no usable time: no attribute, the reserved 0, text that is no number, and a
  // number too large for a date.
  for (const char* text :
       {"<CalibSet/>", R"(<CalibSet tmCreated="0"/>)", R"(<CalibSet tmCreated="soon"/>)",
        R"(<CalibSet tmCreated="18446744073709551615"/>)"}) {
    Document document;
    ASSERT_TRUE(document.LoadXml(std::string_view(text)));
    lwos::SYSTEMTIME before{};
    // Taken right before the read and again right after it, so the time filled in must lie between
    // the two, whatever the clock shows.
    lwos::GetLocalTime(&before);
    auto compound = std::make_unique<SLWCalibCompound>();
    ASSERT_EQ(ReadCompoundInfo(compound.get(), document.DocumentElement(), kCurrent), 1);
    lwos::SYSTEMTIME after{};
    lwos::GetLocalTime(&after);
    // SYSTEMTIME has no ordering of its own, so the three times are compared as 64-bit tick
    // counts. Equal counts are allowed because the calls can fall into the same millisecond.
    lwos::FILETIME b{}, r{}, a{};
    ASSERT_TRUE(lwos::SystemTimeToFileTime(&before, &b));
    ASSERT_TRUE(lwos::SystemTimeToFileTime(&compound->tmCreated, &r)) << text;
    ASSERT_TRUE(lwos::SystemTimeToFileTime(&after, &a));
    EXPECT_LE(lwos::FileTimeToUint64(b), lwos::FileTimeToUint64(r)) << text;
    EXPECT_LE(lwos::FileTimeToUint64(r), lwos::FileTimeToUint64(a)) << text;
    // The -1 values come from the newly made compound; the reader must not replace them when the
    // element says nothing.
    EXPECT_EQ(compound->PrjInfo.resID, -1) << text;
    EXPECT_EQ(compound->uidCompoundDS, -1) << text;
    EXPECT_EQ(compound->compoundID, -1) << text;
    EXPECT_EQ(compound->superCompoundID, -1) << text;
  }
}

}  // namespace
}  // namespace lw
