/*
 * Checks the device record by a full round trip, by sparse elements and by texts at the limits of
 * their fields. SampleProjector gives a filled record, and Read parses a literal into such a
 * record, so a value the reader failed to reset would be seen. The limit cases come in pairs, one
 * length that fits and the next one that does not.
 */
#include "core/calibset_xml/device_info_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/calibset_xml/fixed_text_test_support.h"

namespace lw {
namespace {

using lw::testing::SetText;
using lwos::xml::Document;
using lwos::xml::Node;

// The negative rDimX checks that the sign survives. The two words marked as not stored get values
// other than their defaults, so the round trip can show that they are dropped.
SLWDeviceInfo SampleProjector() {
  SLWDeviceInfo info;
  SetText(info.descStr, u"Projektor M\u00fcller");
  SetText(info.orgDescStr, u"Projektor M\u00fcller (system)");
  SetText(info.uidStr, u"MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001");
  info.interfaceName.Parse(u"\\\\?\\DISPLAY#ABC1234#5&1a2b3c&0&UID4352#{e6f07b5f}");
  info.iSysEnum = 2;
  info.resID = 17;
  info.tDevClass = 3;
  info.rDimX = -1920;
  info.rDimY = 0;
  info.rDimW = 1920;
  info.rDimH = 1080;
  info.splitRow = 1;
  info.splitCol = 2;
  info.splitRowQ = 2;
  info.splitColQ = 3;
  info.splitOrgDispW = 3840;
  info.splitOrgDispH = 2160;
  info.iIndex = 5;     // not stored
  info.reserved2 = 9;  // not stored
  return info;
}

TEST(DeviceInfoRecord, RoundTripSpellsOutUmlautsInTheDescriptionOnly) {
  const SLWDeviceInfo info = SampleProjector();
  Document document;
  Node element = document.AppendElement("PrjInfo");
  ASSERT_EQ(WriteDeviceInfoRecord(element, &info), 1);
  // Compares the whole list, so the order of the attributes is fixed by this test along with their
  // names.
  EXPECT_EQ(element.AttributeNames(),
            (std::vector<std::string>{"descStr", "orgDescStr", "uidStr", "interfaceName", "resID",
                                      "iSysEnum", "tDevClass", "rDimX", "rDimY", "rDimW", "rDimH",
                                      "splitRow", "splitCol", "splitRowQ", "splitColQ",
                                      "splitOrgDispW", "splitOrgDispH"}));
  EXPECT_EQ(element.Attribute16("descStr"), u"Projektor Mueller");
  EXPECT_EQ(element.Attribute("rDimX"), "-1920");

  Document reread;
  ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
  SLWDeviceInfo back = SampleProjector();
  // Neither the sample's 17 nor a reset value, so the later check proves that the attribute was
  // read.
  back.resID = 99;
  ASSERT_EQ(ReadDeviceInfoRecord(&back, reread.DocumentElement()), 1);
  EXPECT_EQ(std::u16string(back.descStr), u"Projektor Mueller");
  EXPECT_EQ(std::u16string(back.orgDescStr), std::u16string(info.orgDescStr));
  EXPECT_EQ(std::u16string(back.uidStr), std::u16string(info.uidStr));
  // Only the name text is written; equal bytes show that parsing it again rebuilds the other parts
  // of the interface name.
  EXPECT_EQ(std::memcmp(&back.interfaceName, &info.interfaceName, sizeof(info.interfaceName)), 0);
  EXPECT_EQ(back.interfaceName.bValid, 1);
  EXPECT_EQ(back.resID, 17);
  EXPECT_EQ(back.iSysEnum, 2);
  EXPECT_EQ(back.tDevClass, 3);
  EXPECT_EQ(back.rDimX, -1920);
  EXPECT_EQ(back.rDimH, 1080);
  EXPECT_EQ(back.splitColQ, 3);
  EXPECT_EQ(back.splitOrgDispH, 2160);
  // The record held 5 before the read, so -1 can only come from the reset.
  EXPECT_EQ(back.iIndex, -1);  // the unstored words come back as after a reset
  EXPECT_EQ(back.reserved2, 0u);
}

SLWDeviceInfo Read(const char* xml) {
  Document document;
  EXPECT_TRUE(document.LoadXml(std::string_view(xml)));
  SLWDeviceInfo info = SampleProjector();
  EXPECT_EQ(ReadDeviceInfoRecord(&info, document.DocumentElement()), 1);
  return info;
}

TEST(DeviceInfoRecord, ReadingStartsFromAResetRecord) {
  // With no orgDescStr given, the description is copied into it, while the numbers stay at their
  // reset values.
  const SLWDeviceInfo only = Read(R"(<PrjInfo descStr="Beamer"/>)");
  EXPECT_EQ(std::u16string(only.descStr), u"Beamer");
  EXPECT_EQ(std::u16string(only.orgDescStr), u"Beamer");  // stands in for the system name
  EXPECT_EQ(only.resID, -1);
  EXPECT_EQ(only.iSysEnum, -1);
  EXPECT_EQ(only.tDevClass, -1);
  EXPECT_EQ(only.rDimW, 0);
  EXPECT_EQ(only.uidStr[0], u'\0');
  EXPECT_EQ(only.interfaceName.qLength, 0);

  // With no description either, there is nothing to copy and the original name stays empty.
  const SLWDeviceInfo empty = Read(R"(<PrjInfo/>)");
  EXPECT_EQ(empty.orgDescStr[0], u'\0');
  EXPECT_EQ(empty.resID, -1);
}

TEST(DeviceInfoRecord, TextsLongerThanTheirFieldsAreNotTaken) {
  // Each of the three texts is too long for its field, and being dropped whole, not cut, is the
  // expected result.
  const std::string longName(200, 'x');
  const std::string longUid(260, 'u');
  const std::string xml = "<PrjInfo descStr=\"" + longName + "\" uidStr=\"" + longUid +
                          "\" interfaceName=\"" + std::string(128, 'i') + "\"/>";
  const SLWDeviceInfo info = Read(xml.c_str());
  EXPECT_EQ(info.descStr[0], u'\0');
  EXPECT_EQ(info.orgDescStr[0], u'\0');  // no fallback to an empty description
  EXPECT_EQ(info.uidStr[0], u'\0');
  EXPECT_EQ(info.interfaceName.qLength, 0);

  // One unit is kept for the terminator: 127 and 259 characters fit, 128 and 260 do not. The 128
  // characters of orgDescStr are refused, so the description takes their place.
  const std::string fits = "<PrjInfo descStr=\"" + std::string(127, 'x') + "\" orgDescStr=\"" +
                           std::string(128, 'o') + "\" uidStr=\"" + std::string(259, 'u') + "\"/>";
  const SLWDeviceInfo edge = Read(fits.c_str());
  EXPECT_EQ(std::u16string(edge.descStr).size(), 127u);
  EXPECT_EQ(std::u16string(edge.orgDescStr), std::u16string(edge.descStr));  // too long: fallback
  EXPECT_EQ(std::u16string(edge.uidStr).size(), 259u);
}

TEST(DeviceInfoRecord, ALongUmlautDescriptionIsCutTo127Characters) {
  SLWDeviceInfo info;
  // Each umlaut becomes two letters, 254 in all. The cut at 127 keeps 63 whole pairs and the first
  // letter of the next, hence the final "a".
  SetText(info.descStr, std::u16string(127, u'\u00e4'));
  Document document;
  Node element = document.AppendElement("PrjInfo");
  WriteDeviceInfoRecord(element, &info);
  const std::u16string stored = element.Attribute16("descStr").value();
  EXPECT_EQ(stored.size(), 127u);
  EXPECT_EQ(stored.back(), u'a');
  // A description filling its field to the end without a terminator is written whole.
  SLWDeviceInfo full;
  // The loop overwrites the last unit too, so nothing inside the field ends the text.
  for (char16_t& c : full.descStr) c = u'z';
  Node second = document.Root().SelectSingleNode("PrjInfo").AppendElement("X");
  WriteDeviceInfoRecord(second, &full);
  EXPECT_EQ(second.Attribute16("descStr").value().size(), 127u);
}

TEST(DeviceInfoRecord, AnEmptyElementRaises) {
  SLWDeviceInfo info;
  // The reader tests for the empty element itself; the writer tests only the record, so there the
  // error comes from setting an attribute.
  EXPECT_THROW(ReadDeviceInfoRecord(&info, Node()), lwos::xml::DomError);
  EXPECT_THROW(WriteDeviceInfoRecord(Node(), &info), lwos::xml::DomError);
}

}  // namespace
}  // namespace lw
