/*
 * Checks that a written grid comes back the same, and what the reader leaves in the caller's grid
 * when the element or its block is incomplete. MakeGrid gives a filled 3 x 4 grid, used as the
 * source or as a target with known old content. ReadText feeds hand-written XML to the reader.
 * Where blocks matter, StoreRecordBlocks must run after the write, since it yields the map from
 * which the reader takes the points; two tests do this both uncompressed and compressed.
 */
#include "core/calibset_xml/warp_grid_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/api/calibset/calib_set_file_test_support.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::DomError;
using lwos::xml::Node;

// An ASSERT in a helper leaves only the helper, so after a failed InitRegular the calling test
// would go on with an unfinished grid.
void MakeGrid(SLWWarpGrid* grid) {
  ASSERT_EQ(SLWWarpGrid::InitRegular(grid, 1.7777778f, kGridTopoRegular, 2, 3, 4), 1);
  grid->bKeepRatio = 1;
  grid->bVolatileState = 1;
  grid->prjRatio = 1.25f;
  grid->tPtExtrapolate = 1;
  SLWIntrinsicCamModel& m = grid->camModel;
  m.bUseIC = 1;
  m.ICImgW = 1280;
  m.ICImgH = 960;
  m.ICFocal0 = 1100.5f;
  m.ICFocal1 = 1101.25f;
  m.ICPrincipal0 = 640.5f;
  m.ICRadial2 = -0.0625f;
  m.ICTangential1 = 0.001f;
  for (int r = 0; r < 4; ++r) {
    // Eighths up to 15 / 8 = 1.875 survive the way through decimal text exactly, which the byte
    // compare of the header relies on.
    for (int c = 0; c < 4; ++c) m.ICPolarParam[r][c] = static_cast<float>(r * 4 + c) / 8.0f;
  }
  m.ICPolarRadius = 2.5f;
  m.ICPolarObserver[2] = -1.5f;
  // Each point gets its own value, up to 5.5 for the last of 12, so swapped entries show in the
  // compare of the points.
  for (int32_t i = 0; i < grid->points.count; ++i) grid->points.data[i].reserved = 0.5f * i;
}

TEST(WarpGridRecord, RegularGridRoundTripsThroughStoredBlocks) {
  // Where the system has such a locale, number text that followed it would break the "1.777778"
  // check and the reading back.
  lw::testing::ScopedCommaLocale comma;
  SLWWarpGrid grid;
  MakeGrid(&grid);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    Document document;
    Node element = document.AppendElement("VCDef");
    ASSERT_EQ(WriteWarpGridRecord(&grid, element), 1);
    const std::vector<std::string> names = element.AttributeNames();
    // 45 header values and qPoints. Six flags, two ratios, three kinds and two sizes fill indexes
    // 0 to 12, so the camera model starts at 13; the radius and three observers lie between 40 and
    // 45.
    ASSERT_EQ(names.size(), 46u);
    EXPECT_EQ(names[6], "_ViewRatio");
    EXPECT_EQ(names[13], "bUseIC");
    EXPECT_EQ(names[25], "ICPolarParam00");
    EXPECT_EQ(names[40], "ICPolarParam33");
    EXPECT_EQ(names[45], "qPoints");
    EXPECT_EQ(element.Attribute("_qPtRows"), "3");
    EXPECT_EQ(element.Attribute("_qPtCols"), "4");
    EXPECT_EQ(element.Attribute("qPoints"), "12");
    EXPECT_EQ(element.Attribute("_ViewRatio"), "1.777778");
    const Node data = element.SelectSingleNode("data");
    // 12 points of 52 bytes are 624 bytes, padded with zeros.
    EXPECT_EQ(data.Attribute("binSize"), "00000000000000000624");

    BinSectionMap blocks = lw::testing::StoreRecordBlocks(document.Root(), compress);
    Document reread;
    ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
    SLWWarpGrid back;
    ASSERT_EQ(ReadWarpGridRecord(&back, reread.DocumentElement(), &blocks), 1);
    // The reader must have removed the block it used from the map.
    EXPECT_TRUE(blocks.empty());
    EXPECT_NEAR(back.viewRatio, grid.viewRatio, 1e-6);
    // The ratio 1.7777778 was stored as 1.777778 and comes back slightly off. It is set equal
    // here, or the byte compare below would fail on it alone.
    back.viewRatio = grid.viewRatio;
    EXPECT_EQ(std::memcmp(&back, &grid, kWarpGridHeaderBytes), 0);
    ASSERT_EQ(back.points.count, 12);
    EXPECT_EQ(std::memcmp(back.points.data, grid.points.data, 12 * sizeof(SLWGridEntry)), 0);
  }
}

// The null default for blocks serves cases that end before a block is looked up.
int ReadText(const std::string& xml, SLWWarpGrid* grid, BinSectionMap* blocks = nullptr) {
  Document document;
  EXPECT_TRUE(document.LoadXml(std::string_view(xml)));
  return ReadWarpGridRecord(grid, document.DocumentElement(), blocks);
}

TEST(WarpGridRecord, TheCameraModelIsResetAndReadOnlyWithItsFlag) {
  SLWWarpGrid grid;
  MakeGrid(&grid);
  // The 5 and the 7 are ignored without bUseIC, so the reset values show. The result is 0 because
  // qPoints is absent, not because of the camera model.
  EXPECT_EQ(ReadText(R"(<VCDef ICFocal0="5" ICImgW="7" _tPtTopo="2"/>)", &grid), 0);
  EXPECT_EQ(grid.camModel.bUseIC, 0);
  EXPECT_EQ(grid.camModel.ICFocal0, 1.0f);
  EXPECT_EQ(grid.camModel.ICFocal1, 1.0f);
  EXPECT_EQ(grid.camModel.ICImgW, 1);
  EXPECT_EQ(grid.camModel.ICPolarRadius, 1.0f);
  EXPECT_EQ(grid.camModel.ICPolarParam[0][0], 0.0f);
  EXPECT_EQ(grid.bKeepRatio, 1);  // absent header attributes keep the caller's values
  EXPECT_EQ(grid.points.count, 12);

  // A radius of 0 is not above the limit, so the reset value 1 stays and both observers are
  // skipped although they are present.
  EXPECT_EQ(ReadText(R"(<VCDef bUseIC="1" ICFocal0="5" ICPolarRadius="0" )"
                     R"(ICPolarObserver0="9" ICPolarObserver2="9"/>)",
                     &grid),
            0);
  EXPECT_EQ(grid.camModel.bUseIC, 1);
  EXPECT_EQ(grid.camModel.ICFocal0, 5.0f);
  EXPECT_EQ(grid.camModel.ICPolarRadius, 1.0f);
  EXPECT_EQ(grid.camModel.ICPolarObserver[0], 0.0f);
  EXPECT_EQ(grid.camModel.ICPolarObserver[2], 0.0f);

  // The flag is 0 but present, which is enough; 0.5 passes the limit and lets the observer in.
  ReadText(R"(<VCDef bUseIC="0" ICPolarRadius="0.5" ICPolarObserver1="3"/>)", &grid);
  EXPECT_EQ(grid.camModel.ICPolarRadius, 0.5f);
  EXPECT_EQ(grid.camModel.ICPolarObserver[1], 3.0f);
}

TEST(WarpGridRecord, PointCountsOutsideTheRangeAreRefusedBeforeTheBlock) {
  SLWWarpGrid grid;
  MakeGrid(&grid);
  // 0 and 10000000 are the refused neighbours of the accepted range 1 to 9999999; the other two
  // are not unsigned numbers.
  for (const char* count : {"0", "10000000", "-1", "many"}) {
    EXPECT_EQ(ReadText(std::string("<VCDef qPoints=\"") + count + "\"/>", &grid), 0) << count;
    EXPECT_EQ(grid.points.count, 12) << count;  // the points are not touched
  }
  EXPECT_EQ(ReadText("<VCDef/>", &grid), 0);
  // The largest accepted count goes on to its block, which must be there.
  try {
    // E_POINTER proves that the count passed, since the search for the data child comes after the
    // range check.
    ReadText(R"(<VCDef qPoints="9999999"/>)", &grid);
    FAIL() << "no exception";
  } catch (const DomError& error) {
    EXPECT_EQ(error.Error(), lwos::xml::E_POINTER);
  }
}

TEST(WarpGridRecord, AnEmptyGridWritesAnEmptyBlockAndReadsBackAsNoPoints) {
  SLWWarpGrid empty;
  Document document;
  Node element = document.AppendElement("VCDef");
  WriteWarpGridRecord(&empty, element);
  EXPECT_EQ(element.Attribute("qPoints"), "0");
  EXPECT_EQ(element.SelectSingleNode("data").Attribute("binSize"), "00000000000000000000");
  BinSectionMap blocks = lw::testing::StoreRecordBlocks(document.Root(), true);
  EXPECT_TRUE(blocks.empty());
  SLWWarpGrid back;
  // The target is filled first to show the split: the topology is overwritten by the header, while
  // the 12 old points stay because qPoints 0 ends the read before they are cleared.
  MakeGrid(&back);
  EXPECT_EQ(ReadWarpGridRecord(&back, element, &blocks), 0);
  EXPECT_EQ(back.tPtTopo, kGridTopoEmpty);
  EXPECT_EQ(back.points.count, 12);
}

TEST(WarpGridRecord, CountsThatLieAndMissingBlocksLeaveNoPoints) {
  SLWWarpGrid grid;
  MakeGrid(&grid);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    Document document;
    Node element = document.AppendElement("VCDef");
    WriteWarpGridRecord(&grid, element);
    BinSectionMap blocks = lw::testing::StoreRecordBlocks(document.Root(), compress);
    // The element now asks for 519999948 bytes where 624 are stored, so the block must be refused
    // before memory is reserved.
    SetRecordAttribute(element, "qPoints", RecordValue::UI4(9999999));  // far more than stored
    SLWWarpGrid back;
    EXPECT_EQ(ReadWarpGridRecord(&back, element, &blocks), 0);
    EXPECT_EQ(back.points.count, 0);
    EXPECT_TRUE(blocks.empty());            // the block is taken all the same
    EXPECT_LT(back.points.capacity, 100u);  // no room was made for the count
    SetRecordAttribute(element, "qPoints", RecordValue::UI4(12));
    EXPECT_EQ(ReadWarpGridRecord(&back, element, &blocks), 0);  // block already taken
    EXPECT_EQ(back.points.count, 0);
  }
}

}  // namespace
}  // namespace lw
