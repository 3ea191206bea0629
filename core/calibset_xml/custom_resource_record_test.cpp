/*
 * Checks writing and reading of custom resources with a mixed list, with edge cases and with a
 * large document. The documents are built as orvane/lumacore because the reader searches by that
 * absolute path. Expected entries are copies of the written ones with the unstored words put back
 * to their reset values.
 */
#include "core/calibset_xml/custom_resource_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/calibset_xml/fixed_text_test_support.h"
#include "core/runtime/files/record_xml.h"

namespace lw {
namespace {

using namespace LWRunTimeEnvironement;
using lw::testing::SetText;
using lwos::xml::Document;
using lwos::xml::Node;

TEST(CustomResourceRecord, EntriesRoundTripWithWhatTheirFlagsCarry) {
  SLWCustomResourceList list;
  int32_t at = -1;
  SLWDeviceInfo camera;
  SetText(camera.uidStr, u"usb#cam#1");
  SetText(camera.orgDescStr, u"Cam \"A\" <1> & co");
  SetText(camera.descStr, u"Left camera");
  camera.resID = 4;
  camera.tDevClass = 1;
  camera.iSysEnum = 2;
  camera.iWord0 = 9;  // not stored
  ASSERT_EQ(list.AddDevice(&at, camera, kCustomKindInput), 1);
  // The writer stores the capture information only under this bit. It is set on the first entry
  // alone, so the compound entry can show that no child appears without it.
  list.vEntries.data[at].fParam |= kCustomResourceCaptureInfo;
  list.vEntries.data[at].info.iMode = 3;
  list.vEntries.data[at].info.tPrefCaptFormat = 7;
  ASSERT_EQ(list.AddCompound(&at, 0x2, 3, -1, -1, nullptr), 1);
  ASSERT_EQ(list.FindOrAdd(kCustomKindAgent, &at, 2), 1);
  SLWCustomResource unnamed;  // reset entry, kind 4
  ASSERT_EQ(list.vEntries.PushBack(unnamed), 1);

  Document document;
  Node core = AppendRecordElement(document.AppendElement("orvane"), "lumacore");
  ASSERT_EQ(AppendCostumResourceParams(&list, core), 1);
  const lwos::xml::NodeList written = core.SelectNodes("CostumResourceParam");
  ASSERT_EQ(written.size(), 4u);
  // Numbering starts at 0, so the fourth element carries 3.
  EXPECT_EQ(written[3].Attribute("no").value_or(""), "3");
  EXPECT_EQ(written[0].Attribute("strDesc").value_or(""), "Left camera");
  EXPECT_FALSE(written[2].Attribute("strDesc").has_value());  // no name flag
  EXPECT_TRUE(written[1].SelectSingleNode("ImageDeviceModeDefinition").IsEmpty());
  EXPECT_FALSE(written[0].SelectSingleNode("ImageDeviceModeDefinition").IsEmpty());

  // Going through text and a second document shows that the values survive as characters, not just
  // inside one tree.
  Document loaded;
  ASSERT_TRUE(loaded.LoadXml(document.ToUtf16()));
  SLWCustomResourceList back;
  // The list starts with an entry of its own; the count of 4 below proves that reading replaces
  // and does not append.
  ASSERT_EQ(back.FindOrAdd(kCustomKindAgent, &at, 8), 1);  // replaced by the read
  BinSectionMap blocks;
  ASSERT_EQ(ReadCostumResourceParams(loaded.Root(), &back, &blocks), 1);
  EXPECT_EQ(back.bChanged, 1);
  ASSERT_EQ(back.vEntries.count, 4);
  for (int32_t i = 0; i < 4; ++i) {
    SLWCustomResource expected = list.vEntries.data[i];
    expected.iDeviceWord = 0;  // not stored
    // The device was added with 2, but the word is not written, so the reader's default -1 is
    // expected.
    expected.iSysEnum = -1;
    expected.bInUse = 0;
    const SLWCustomResource& got = back.vEntries.data[i];
    // Compares bytes up to info, so leftovers behind the end of a text would count as a difference
    // too. The capture information is compared by two of its fields.
    EXPECT_EQ(std::memcmp(&got, &expected, offsetof(SLWCustomResource, info)), 0) << "entry " << i;
    EXPECT_EQ(got.info.iMode, expected.info.iMode) << "entry " << i;
    EXPECT_EQ(got.info.tPrefCaptFormat, expected.info.tPrefCaptFormat) << "entry " << i;
  }
}

TEST(CustomResourceRecord, EdgeCasesOfWritingAndReading) {
  SLWCustomResourceList empty;
  Document document;
  Node core = AppendRecordElement(document.AppendElement("orvane"), "lumacore");
  EXPECT_EQ(AppendCostumResourceParams(&empty, core), 1);
  EXPECT_TRUE(core.SelectNodes("*").empty());
  // An empty parent gives 0, while an empty list with a real parent gives 1 and adds no element.
  EXPECT_EQ(AppendCostumResourceParams(&empty, Node()), 0);
  EXPECT_EQ(AppendCostumResourceParams(nullptr, core), 0);

  SLWCustomResourceList list;
  // The empty document node is turned away before the block map matters.
  EXPECT_EQ(ReadCostumResourceParams(Node(), &list, nullptr), 0);
  // No tResource: kind 4, which no lookup finds; an over-long name leaves the field empty; no
  // element at all: an empty list, unchanged.
  Document loaded;
  ASSERT_TRUE(loaded.LoadXml("<orvane><lumacore><CostumResourceParam uid='3' fParam='1' strDesc='" +
                             std::string(128, 'n') +
                             "'/><CostumResourceParam tResource='2' uid='4' fIdentify='1'/>"
                             "</lumacore></orvane>"));
  ASSERT_EQ(ReadCostumResourceParams(loaded.Root(), &list, nullptr), 1);
  ASSERT_EQ(list.vEntries.count, 2);
  EXPECT_EQ(list.vEntries.data[0].tResource, 4);
  EXPECT_EQ(list.vEntries.data[0].strDesc[0], 0);
  int32_t at = -1;
  EXPECT_EQ(list.FindByUid(&at, 3, 4), 0);
  EXPECT_EQ(list.FindByUid(&at, 4, kCustomKindCompound), 1);
  Document none;
  ASSERT_TRUE(none.LoadXml("<orvane><lumacore/></orvane>"));
  // The same list is read into again: its two earlier entries must go, and the changed word must
  // fall from 1 to 0.
  ASSERT_EQ(ReadCostumResourceParams(none.Root(), &list, nullptr), 1);
  EXPECT_EQ(list.vEntries.count, 0);
  EXPECT_EQ(list.bChanged, 0);
}

// A set file's text may hold hundreds of thousands of entries; growing the list a few entries at
// a time copied it for each, and a file of a few thousand entries took minutes to load.
TEST(CustomResourceRecord, ManyEntriesReadInOnePass) {
  // No time is measured here; slow growth would show in how long the test runs.
  constexpr int32_t kEntries = 10000;
  std::string text = "<orvane><lumacore>";
  for (int32_t i = 0; i < kEntries; ++i) {
    text += "<CostumResourceParam uid=\"" + std::to_string(i) + "\"/>";
  }
  text += "</lumacore></orvane>";
  Document document;
  ASSERT_TRUE(document.LoadXml(text));
  SLWCustomResourceList list;
  BinSectionMap blocks;
  ASSERT_EQ(ReadCostumResourceParams(document.Root(), &list, &blocks), 1);
  ASSERT_EQ(list.vEntries.count, kEntries);
  // The first and last uid show that the order held and that neither end was lost.
  EXPECT_EQ(list.vEntries.data[0].uid, 0);
  EXPECT_EQ(list.vEntries.data[kEntries - 1].uid, kEntries - 1);
}

}  // namespace
}  // namespace lw
