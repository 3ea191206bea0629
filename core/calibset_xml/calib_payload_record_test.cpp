/*
 * Tests the calibration payload by sending records through the writer, the block store and the XML
 * parser, then reading them with a compound that supplies the header and the display entries.
 * WriteAndStore does the first half, and a test may alter the parsed element or the compound
 * before it reads. The cases cover the full round trip, the choice of display nodes, absent parts,
 * reduced camera images and failing parts. Reading takes blocks out of the map, so each case that
 * needs stored data writes the record afresh.
 */
#include "core/calibset_xml/calib_payload_record.h"

#include <gtest/gtest.h>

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

// Holds together what a read needs: the element belongs to the document, and the blocks carry the
// binary data that goes with it.
struct Written {
  Document document;
  BinSectionMap blocks;
  Node element;
};

// The payload of record written into a CalibSet element, blocks stored (as the set writer
// does), text parsed again.
std::unique_ptr<Written> WriteAndStore(SLWCalibData* record, bool compress, int reduced = 0,
                                       SLWCalibPayloadSave* save = nullptr) {
  auto out = std::make_unique<Written>();
  Document source;
  Node element = source.AppendElement("CalibSet");
  // ASSERT macros cannot be used in a function that returns a value, so failures are recorded with
  // EXPECT and the helper goes on.
  EXPECT_EQ(WriteCalibPayload(record, element, reduced, save), 1);
  out->blocks = lw::testing::StoreRecordBlocks(source.Root(), compress);
  // Parsing the text into a second document lets source go out of scope at the return and shows
  // that the payload survives as text.
  EXPECT_TRUE(out->document.LoadXml(source.ToUtf16()));
  out->element = out->document.DocumentElement();
  return out;
}

TEST(CalibPayloadRecord, RoundTripOfEveryPartOnACommaLocale) {
  // With a decimal comma in force, locale-dependent formatting would write red as 0,75 and fail
  // the attribute check below.
  lw::testing::ScopedCommaLocale comma;
  auto compound = std::make_unique<SLWCalibCompound>();
  lw::testing::FillCompound(compound.get(), kExtCalibDisplayCompound, 3);
  for (bool compress : {true, false}) {
    SLWCalibData record;
    lw::testing::FillRecord(&record, 3, compress ? 1 : 2);
    auto stored = WriteAndStore(&record, compress);
    std::vector<std::string> names;
    for (const Node& child : stored->element.SelectNodes("*")) names.push_back(child.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"VCDef", "PrjMask", "PrjCalibMask", "LoD0Plane",
                                               "AdditionalCalibParam", "PrjBmp", "CamBmp",
                                               "Map3DBmp", "cntSpace3DConvert", "ScatterCalib",
                                               "ScatterCalib", "ScatterCalib", "colorAdjustment"}));
    EXPECT_EQ(stored->element.Attribute("nScatterCalibs"), "3");
    EXPECT_EQ(stored->element.SelectSingleNode("colorAdjustment").Attribute("red"), "0.75");

    // Taken before the read, so a time stamp set by the reader cannot be smaller.
    const uint64_t before = GetTimeStamp100ns();
    SLWCalibData back;
    // Preset to a value other than -1, so the check below proves that the reader sets the index.
    back.index = 4;
    ASSERT_EQ(ReadCalibPayload(&back, stored->element, compound.get(), &stored->blocks), 1);
    lw::testing::ExpectSamePayload(back, record, compress ? "compressed" : "raw");
    EXPECT_TRUE(stored->blocks.empty()) << "every block taken once";
    EXPECT_GE(back.timeStamp, before);
    EXPECT_EQ(back.index, -1);
    EXPECT_EQ(back.compoundID, 5);
    EXPECT_EQ(back.uidCompoundDS, 1234);
    EXPECT_EQ(back.MethDesc.fExtCalib, kExtCalibDisplayCompound);
    EXPECT_EQ(back.PrjInfo.resID, 1);
    // The file holds 0.75 and the reader nudges it; primBlue and contrast are whole numbers and
    // come back unchanged.
    EXPECT_EQ(back.colorAdjustment.red, 0.7500001f);
    EXPECT_EQ(back.colorAdjustment.primBlue, 2.0f);
    EXPECT_EQ(back.colorAdjustment.contrast, 1.0f);
    // The nodes' colours and projectors are those of the compound's entries.
    EXPECT_EQ(back.ScatterCalib.head->dstPrjInfo.resID, 100);
  }
}

TEST(CalibPayloadRecord, OnlySuitableEntriesWithAReferenceGiveNodes) {
  SLWCalibData record;
  lw::testing::FillRecord(&record, 3, 1);
  auto compound = std::make_unique<SLWCalibCompound>();
  lw::testing::FillCompound(compound.get(), kExtCalibDisplayCompound, 3);
  {
    auto stored = WriteAndStore(&record, true);
    // Entry 2 is the last of three, so ending the walk there leaves the nodes of entries 0 and 1.
    compound->ScatterCalibInfo[2].bSuitable = 0;
    SLWCalibData back;
    ASSERT_EQ(ReadCalibPayload(&back, stored->element, compound.get(), &stored->blocks), 1);
    EXPECT_EQ(back.nScatterCalibs(), 2);
  }
  {
    // The first entry's reference is negative: it is passed over with its element.
    auto stored = WriteAndStore(&record, true);
    // The compound is shared by the blocks of this test, so the entry is made suitable again
    // before the next condition is set up.
    compound->ScatterCalibInfo[2].bSuitable = 1;
    compound->ScatterCalibInfo[0].srcPrjInfo.resID = -1;
    SLWCalibData back;
    ASSERT_EQ(ReadCalibPayload(&back, stored->element, compound.get(), &stored->blocks), 1);
    ASSERT_EQ(back.nScatterCalibs(), 2);
    // The head node must carry the points of the second element. If the skipped entry did not use
    // up its element, the first element's points would appear here.
    EXPECT_EQ(back.ScatterCalib.head->scatterCalib.points.count, 2) << "the second node";
  }
  {
    // Kind 2 entries refer through their tile id.
    auto stored = WriteAndStore(&record, true);
    lw::testing::FillCompound(compound.get(), kExtCalibSuperCompound, 3, 2);
    // Entry 1 is passed over and entries 0 and 2 give nodes, so the head is still the first entry,
    // with tile 40.
    compound->ScatterCalibInfo[1].tileID = -1;
    SLWCalibData back;
    ASSERT_EQ(ReadCalibPayload(&back, stored->element, compound.get(), &stored->blocks), 1);
    EXPECT_EQ(back.nScatterCalibs(), 2);
    EXPECT_EQ(back.ScatterCalib.head->tileID, 40);
  }
}

TEST(CalibPayloadRecord, AbsentPartsAndColourDefaults) {
  auto compound = std::make_unique<SLWCalibCompound>();
  lw::testing::FillCompound(compound.get(), 0, 0);
  SLWCalibData record;
  // The record is filled beforehand, so parts that are cleared can be told from parts that are
  // kept.
  lw::testing::FillRecord(&record, 0, 3);
  // Neither value is the default, and the element below has no attribute for them. They must
  // become 1.0 and 0.0.
  record.colorAdjustment.contrast = 0.5f;
  record.colorAdjustment.blacklevel = 0.25f;
  Document document;
  ASSERT_TRUE(document.LoadXml(
      std::string_view(R"(<CalibSet><colorAdjustment red="0.75" green="1"/></CalibSet>)")));
  BinSectionMap blocks;
  // Copies the first 16 bytes before the read, to compare the kept projector image by content and
  // not just by its plane count.
  const std::vector<uint8_t> prjBefore(record.PrjBmp.planes.data[0]->data,
                                       record.PrjBmp.planes.data[0]->data + 16);
  ASSERT_EQ(ReadCalibPayload(&record, document.DocumentElement(), compound.get(), &blocks), 1);
  EXPECT_EQ(record.colorAdjustment.red, 0.7500001f);
  EXPECT_EQ(record.colorAdjustment.contrast, 1.0f);
  EXPECT_EQ(record.colorAdjustment.blacklevel, 0.0f);
  EXPECT_EQ(record.VCDef.points.count, 0);
  EXPECT_EQ(record.PrjMask.MaskBmp.planes.count, 0);
  EXPECT_EQ(record.LoD0Plane.bFilled, 0);
  EXPECT_EQ(record.AdditionalCalibParam.CamMask.planes.count, 0);
  EXPECT_EQ(record.Map3DBmp.planes.count, 0) << "a missing Map3DBmp empties the image";
  EXPECT_EQ(record.Map3DBmp.desc.Width, 0);
  ASSERT_EQ(record.PrjBmp.planes.count, 1) << "a missing PrjBmp keeps the image";
  EXPECT_EQ(std::memcmp(record.PrjBmp.planes.data[0]->data, prjBefore.data(), 16), 0);
  // The camera image follows the same rule as the projector image: without its element, both
  // planes stay.
  EXPECT_EQ(record.CamBmp.planes.count, 2);
  EXPECT_EQ(record.cntSpace3DConvert.cntSpaceW, 0);

  // Without colorAdjustment the previous colours stay, each nudged.
  record.colorAdjustment.green = 0.5f;
  // Whole, so the nudge must leave it at 3.0, while the green value of 0.5 becomes 0.5000001.
  record.colorAdjustment.lod = 3.0f;
  Document bare;
  ASSERT_TRUE(bare.LoadXml(std::string_view("<CalibSet/>")));
  // Reads into the same record again, so the colours set just above are the previous colours that
  // must survive.
  ReadCalibPayload(&record, bare.DocumentElement(), compound.get(), &blocks);
  EXPECT_EQ(record.colorAdjustment.green, 0.5000001f);
  EXPECT_EQ(record.colorAdjustment.lod, 3.0f);
}

TEST(CalibPayloadRecord, ReducedSetsDropOrShrinkTheCameraImage) {
  auto compound = std::make_unique<SLWCalibCompound>();
  lw::testing::FillCompound(compound.get(), 0, 0);
  {
    // Saving with 1: the descriptor without the pixels; the record keeps its image.
    SLWCalibData record;
    lw::testing::FillRecord(&record, 0, 1);
    // A value other than 5, so that the reduction is allowed.
    record.MethDesc.tCorrGeom = 2;
    SLWCalibPayloadSave save;
    auto stored = WriteAndStore(&record, true, kReducedSetNoCameraPixels, &save);
    ASSERT_EQ(save.images.size(), 1u);
    const Node camera = stored->element.SelectSingleNode("CamBmp");
    EXPECT_EQ(camera.Attribute("_Width"), "48");
    const lwos::xml::NodeList data = camera.SelectNodes("data");
    // One data element against the two planes of the record: the image written is built from the
    // descriptor and not from the camera's planes.
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].Attribute("bFilled"), "0");
    EXPECT_EQ(record.CamBmp.planes.count, 2);
    SLWCalibData back;
    ASSERT_EQ(ReadCalibPayload(&back, stored->element, compound.get(), &stored->blocks), 1);
    EXPECT_EQ(back.CamBmp.desc.Width, 48);
    // The unfilled state survives the round trip, so a reader can tell a plane without pixels from
    // a black one.
    EXPECT_EQ(back.CamBmp.planes.data[0]->state, 0);
  }
  {
    // Loading with 1 leaves the camera image without planes, unless tCorrGeom is 5.
    for (int32_t geom : {2, 5}) {
      SLWCalibData record;
      lw::testing::FillRecord(&record, 0, 1);
      auto stored = WriteAndStore(&record, true);
      // Set on the compound and not on the record, because the reader takes the method description
      // from the compound before it decides about the reduction.
      compound->MethDesc.tCorrGeom = geom;
      SLWCalibData back;
      ASSERT_EQ(ReadCalibPayload(&back, stored->element, compound.get(), &stored->blocks,
                                 kReducedSetNoCameraPixels),
                1);
      // With 2 the planes are freed after reading; with 5 both planes stay although the bit is
      // set.
      EXPECT_EQ(back.CamBmp.planes.count, geom == 5 ? 2 : 0) << geom;
    }
    // The loop leaves the shared compound at 5, so it is put back to 2.
    compound->MethDesc.tCorrGeom = 2;
  }
  {
    // tCorrGeom 5 keeps the camera image on saving too.
    SLWCalibData record;
    lw::testing::FillRecord(&record, 0, 1);
    // Saving looks at the record's own method description, so the value is set there this time.
    record.MethDesc.tCorrGeom = 5;
    SLWCalibPayloadSave save;
    auto stored = WriteAndStore(&record, true, kReducedSetNoCameraPixels, &save);
    // No reduced image was made, so save owns nothing and the two planes of the record itself are
    // written.
    EXPECT_TRUE(save.images.empty());
    EXPECT_EQ(stored->element.SelectSingleNode("CamBmp").SelectNodes("data").size(), 2u);
  }
  {
    // Saving with 2 writes a copy shrunk to the transport size; the record keeps its image.
    SLWCalibData record;
    lw::testing::FillRecord(&record, 0, 1);
    lw::testing::FillImage(&record.CamBmp, "cam", 400, 300, 2, 1, 9);
    SLWCalibPayloadSave save;
    // Exactly the lower bound that the writer applies, so both sides are used as given.
    save.minImageWidth = 100;
    save.minImageHeight = 100;
    auto stored = WriteAndStore(&record, true, kReducedSetScaledCamera, &save);
    EXPECT_EQ(record.CamBmp.desc.Width, 400);
    EXPECT_EQ(record.CamBmp.desc.Height, 300);
    ASSERT_EQ(save.images.size(), 1u);
    // Matches 400 x 300 divided by 3: the height comes to the minimum of 100 and the width to 133,
    // with the fraction dropped.
    EXPECT_EQ(stored->element.SelectSingleNode("CamBmp").Attribute("_Width"), "133");
  }
}

TEST(CalibPayloadRecord, FailingPartsEndTheReader) {
  auto compound = std::make_unique<SLWCalibCompound>();
  // One display gives one ScatterCalib element, the one that the second block alters.
  lw::testing::FillCompound(compound.get(), kExtCalibDisplayCompound, 1);
  SLWCalibData record;
  lw::testing::FillRecord(&record, 1, 1);
  {
    // A camera mask with more data elements than planes: the additional parameters fail.
    auto stored = WriteAndStore(&record, true);
    Node mask = stored->element.SelectSingleNode("AdditionalCalibParam/CamMask");
    ASSERT_FALSE(mask.IsEmpty());
    // The element is altered after parsing, so the writer and the stored blocks are the same as
    // for a good record. The mask reader's refusal travels through ReadAdditionalCalibParam and
    // comes out as -1.
    mask.AppendElement("data");
    SLWCalibData back;
    EXPECT_EQ(ReadCalibPayload(&back, stored->element, compound.get(), &stored->blocks), -1);
  }
  {
    // A topology without _lPrjTopo raises E_POINTER.
    auto stored = WriteAndStore(&record, true);
    Node scatter = stored->element.SelectSingleNode("ScatterCalib");
    scatter.RemoveChild(scatter.SelectSingleNode("_lPrjTopo"));
    SLWCalibData back;
    // A try block is used so that the error code can be compared, not just the exception type. The
    // exception passes through the payload reader uncaught, and the node being read is deleted by
    // its unique_ptr on the way out.
    try {
      ReadCalibPayload(&back, stored->element, compound.get(), &stored->blocks);
      // Reached just when the read returns normally, which fails the test.
      ADD_FAILURE() << "no exception";
    } catch (const DomError& e) {
      EXPECT_EQ(e.Error(), lwos::xml::E_POINTER);
    }
  }
}

}  // namespace
}  // namespace lw
