/*
 * Checks that a display node's scatter record survives writing, storing and rereading, and which
 * values come from the compound's entry instead. The first test sends a full node through text and
 * a block map; the second uses an empty node and hand-written elements for the edge cases.
 */
#include "core/calibset_xml/prj_topology_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/api/calibset/calib_set_file_test_support.h"
#include "core/calibset_xml/calib_record_test_support.h"
#include "core/runtime/base/time_stamp.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::DomError;
using lwos::xml::Node;

// The comma locale is active throughout, so "3.5" below shows that numbers are written with a
// point regardless of it.
TEST(PrjTopologyRecord, RoundTripTakesTheNodeFromTheEntry) {
  lw::testing::ScopedCommaLocale comma;
  std::unique_ptr<SLWCalibDisplayNode> node(lw::testing::MakeDisplayNode(2, 3));
  node->tileID = 77;  // not stored: comes from the entry
  node->timeStamp = 5;
  Document document;
  Node element = document.AppendElement("ScatterCalib");
  ASSERT_EQ(WritePrjTopologyRecord(node.get(), element), 1);
  std::vector<std::string> names;
  for (const Node& child : element.SelectNodes("*")) names.push_back(child.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"_lPrjTopo", "surfArea", "surfArea", "surfArea",
                                             "_CalibBmp"}));
  const Node topology = element.SelectSingleNode("_lPrjTopo");
  // Eleven header values, TP0 to TP10, plus nSurAreas.
  EXPECT_EQ(topology.AttributeNames().size(), 12u);
  EXPECT_EQ(topology.Attribute("TP3"), "3.5");
  EXPECT_EQ(topology.Attribute("nSurAreas"), "3");
  EXPECT_EQ(element.SelectSingleNode("surfArea").AttributeNames(),
            (std::vector<std::string>{"fSurfacePos", "vOrigin0", "vOrigin1", "vOrigin2",
                                      "vDiagonal0", "vDiagonal1", "vDiagonal2"}));

  // The written record only refers to the bitmap's planes, so node must still be alive here. The
  // map then supplies them to the read below.
  BinSectionMap blocks = lw::testing::StoreRecordBlocks(document.Root(), true);
  Document reread;
  ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
  SLWScatterCalibInfo entry;
  lw::testing::FillEntry(&entry, 1, 6, 12);
  // Taken before the read, so the comparison proves a fresh stamp; the 5 set on the source node
  // would fail it.
  const uint64_t before = GetTimeStamp100ns();
  SLWCalibDisplayNode back;
  ASSERT_EQ(ReadPrjTopologyRecord(&back, reread.DocumentElement(), &entry, &blocks), 1);
  EXPECT_GE(back.timeStamp, before);
  EXPECT_EQ(back.tScatterCorr, 1);
  EXPECT_EQ(back.tileID, 12);
  EXPECT_EQ(back.srcPrjInfo.resID, 6);
  EXPECT_EQ(back.dstPrjInfo.resID, 106);
  EXPECT_EQ(std::memcmp(back.measuredPrimColor, entry.measuredPrimColor, 16), 0);
  EXPECT_EQ(std::memcmp(back.topLevelPrimColor, entry.topLevelPrimColor, 16), 0);
  // TP0 .. TP5 round-trip, TP6 .. TP10 read the constructor's 1.0.
  EXPECT_EQ(std::memcmp(back.scatterCalib.header, node->scatterCalib.header, 24), 0);
  for (int i = 6; i < kScatterHeaderValues; ++i) EXPECT_EQ(back.scatterCalib.header[i], 1.0f);
  ASSERT_EQ(back.scatterCalib.points.count, 3);
  // A point takes 28 bytes: a 4-byte id and two groups of three 4-byte values.
  EXPECT_EQ(std::memcmp(back.scatterCalib.points.data, node->scatterCalib.points.data, 3 * 28), 0);
  EXPECT_TRUE(lw::testing::SamePlanes(back.calibBMP, node->calibBMP));
}

TEST(PrjTopologyRecord, ElementsDecideThePointsAndMissingPartsRaise) {
  SLWScatterCalibInfo entry;
  lw::testing::FillEntry(&entry, 0, 1, -1);
  // No points: nSurAreas "0" and no surfArea; a lying nSurAreas is ignored; a missing
  // attribute leaves 0.
  std::unique_ptr<SLWCalibDisplayNode> empty(new SLWCalibDisplayNode);
  Document written;
  Node element = written.AppendElement("ScatterCalib");
  WritePrjTopologyRecord(empty.get(), element);
  EXPECT_EQ(element.SelectSingleNode("_lPrjTopo").Attribute("nSurAreas"), "0");
  EXPECT_TRUE(element.SelectNodes("surfArea").empty());

  Document document;
  // Ten million points are declared but one element exists, so exactly one point may result. Of
  // its six coordinates only vOrigin1 is given, which lands in the middle of the first group.
  ASSERT_TRUE(document.LoadXml(std::string_view(
      R"(<ScatterCalib><_lPrjTopo nSurAreas="10000000"/><surfArea fSurfacePos="4" )"
      R"(vOrigin1="-2"/><_CalibBmp/></ScatterCalib>)")));
  BinSectionMap blocks;
  SLWCalibDisplayNode node;
  ASSERT_EQ(ReadPrjTopologyRecord(&node, document.DocumentElement(), &entry, &blocks), 1);
  ASSERT_EQ(node.scatterCalib.points.count, 1);
  const SLWScatterPoint expected{4, {0, -2, 0}, {0, 0, 0}};
  EXPECT_EQ(std::memcmp(&node.scatterCalib.points.data[0], &expected, 28), 0);

  // Each text lacks one of the two required children. The second gets past the header and fails
  // only at the bitmap, so both lookups are covered.
  for (const char* text :
       {"<ScatterCalib><_CalibBmp/></ScatterCalib>", "<ScatterCalib><_lPrjTopo/></ScatterCalib>"}) {
    Document bad;
    ASSERT_TRUE(bad.LoadXml(std::string_view(text)));
    // A new node per text, since a read that throws may already have filled part of it.
    SLWCalibDisplayNode n;
    try {
      ReadPrjTopologyRecord(&n, bad.DocumentElement(), &entry, &blocks);
      // Without this line a read that returns normally would pass unnoticed.
      ADD_FAILURE() << "no exception for " << text;
    } catch (const DomError& e) {
      EXPECT_EQ(e.Error(), lwos::xml::E_POINTER) << text;
    }
  }
}

}  // namespace
}  // namespace lw
