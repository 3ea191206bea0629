// A calibration set of three compounds (a single display, a display compound of three displays
// and a super compound) written with the compound and payload writers into one document, stored
// on disk through the calibration-set file (blocks compressed or not), loaded again and read on a
// comma-decimal locale.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/api/calibset/calib_set_file_blocks.h"
#include "core/calibset_xml/calib_payload_record.h"
#include "core/calibset_xml/calib_record_test_support.h"
#include "core/calibset_xml/compound_info_record.h"
#include "core/formats/text_helpers.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

// Owns what was written, for comparison after loading. The two vectors run in parallel: records[i]
// is the payload of compounds[i], so both must grow together.
struct SetContent {
  std::vector<std::unique_ptr<SLWCalibCompound>> compounds;
  std::vector<std::unique_ptr<SLWCalibData>> records;
};

// Sets up three cases: no nodes, three nodes, and two nodes whose entries are of kind 2 and name
// member tiles 40 and 41. Compound and record get the same count, so each scatter entry has its
// display node.
void Build(SetContent* set) {
  const struct {
    uint32_t ext;
    int32_t nodes;
    int32_t kind;
  } kinds[] = {{0, 0, 0}, {kExtCalibDisplayCompound, 3, 0}, {kExtCalibSuperCompound, 2, 2}};
  for (int i = 0; i < 3; ++i) {
    auto compound = std::make_unique<SLWCalibCompound>();
    lw::testing::FillCompound(compound.get(), kinds[i].ext, kinds[i].nodes, kinds[i].kind);
    compound->compoundID = 10 + i;
    // The ids are 10, 11 and 12. The first two name 12, the third compound, as their super
    // compound, and the third itself has none.
    compound->superCompoundID = i == 2 ? -1 : 12;
    auto record = std::make_unique<SLWCalibData>();
    // The seeds are 0, 40 and 80, which gives each record image bytes of its own and leaves room
    // in a byte for the small offsets FillRecord adds.
    lw::testing::FillRecord(record.get(), kinds[i].nodes, static_cast<uint8_t>(i * 40));
    set->compounds.push_back(std::move(compound));
    set->records.push_back(std::move(record));
  }
}

// The set file as the container writes it; gives the stored text back as its bytes.
std::string StoreSet(const SetContent& set, bool compress, const std::string& path) {
  Document document;
  document.AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"");
  Node root = document.AppendElement("orvane");
  Node settings = AppendRecordElement(root, "settings");
  SetRecordAttribute(settings, "version", RecordValue::Text(u"3.1.0"));
  SetRecordAttribute(settings, "build", RecordValue::Text(u"7"));
  for (size_t i = 0; i < set.compounds.size(); ++i) {
    Node element = AppendRecordElement(root, "CalibSet");
    SetRecordAttribute(element, "no", RecordValue::I4(static_cast<int32_t>(i)));
    // The entry count comes from the record, not the compound. The checks here are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(WriteCompoundInfo(set.compounds[i].get(), element, set.records[i]->nScatterCalibs()),
              1);
    EXPECT_EQ(WriteCalibPayload(set.records[i].get(), element, 0), 1);
  }
  // Comes after the last CalibSet element and before both Save and Text, so the file and the
  // returned text include the padding.
  CalibSetFile::AppendPadding(&document);
  CalibSetBlockParam param;
  param.compressed = compress;
  EXPECT_EQ(CalibSetFile::Save(path, &document, param), 1);
  const std::u16string text = CalibSetFile::Text(document);
  // The length is passed explicitly because UTF-16 text is full of zero bytes, which would end a
  // plain C string at once.
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// Only a result of exactly 1 counts as loaded; the error code is dropped. The blocks go to the
// caller, who needs them together with the document to read the payloads.
bool LoadSet(const std::string& path, Document* document, BinSectionMap* blocks) {
  uint32_t error = 0;
  return CalibSetFile::Load(path, document, blocks, &error) == 1;
}

TEST(CalibSetRoundTrip, ThreeCompoundsThroughAFileOnDisk) {
  SetContent set;
  Build(&set);
  for (bool compress : {true, false}) {
    // Declared inside the loop because mkstemp overwrites the X characters, and each pass needs
    // the template afresh.
    char path[] = "/tmp/lw_calibset_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is wanted; StoreSet gets the path, not the descriptor.
    close(fd);
    const std::string text = StoreSet(set, compress, path);

    // Set after the file was written, so this test covers reading. A parser that follows the
    // locale would stop at the point in 0.75 and return 0.
    lw::testing::ScopedCommaLocale comma;
    Document document;
    BinSectionMap blocks;
    ASSERT_TRUE(LoadSet(path, &document, &blocks));
    // The file can go now, as everything below works on the document and the blocks in memory.
    std::remove(path);
    SLWFileVersion version;
    ASSERT_EQ(ReadVersionBuild(document.SelectSingleNode("orvane/settings"), &version), 1);
    EXPECT_EQ(version.minor, 1);
    const lwos::xml::NodeList elements = document.SelectNodes("orvane/CalibSet");
    ASSERT_EQ(elements.size(), 3u);
    std::vector<std::unique_ptr<SLWCalibCompound>> compounds;
    // Compound i is read before payload i, because the payload reader takes the compound as an
    // argument.
    for (size_t i = 0; i < elements.size(); ++i) {
      compounds.push_back(std::make_unique<SLWCalibCompound>());
      ASSERT_EQ(ReadCompoundInfo(compounds[i].get(), elements[i], version), 1);
    }
    SLWCalibData record;  // reused for every compound, cleared in between
    for (size_t i = 0; i < elements.size(); ++i) {
      const std::string label = std::to_string(i) + (compress ? " compressed" : " raw");
      const SLWCalibCompound& w = *set.compounds[i];
      const SLWCalibCompound& r = *compounds[i];
      EXPECT_EQ(r.compoundID, w.compoundID) << label;
      EXPECT_EQ(r.superCompoundID, w.superCompoundID) << label;
      EXPECT_EQ(std::memcmp(&r.tmCreated, &w.tmCreated, sizeof(r.tmCreated)), 0) << label;
      EXPECT_EQ(r.MethDesc.fExtCalib, w.MethDesc.fExtCalib) << label;
      for (int32_t e = 0; e < set.records[i]->nScatterCalibs(); ++e) {
        EXPECT_EQ(r.ScatterCalibInfo[e].tileID, w.ScatterCalibInfo[e].tileID) << label;
        EXPECT_EQ(r.ScatterCalibInfo[e].szDynData, w.ScatterCalibInfo[e].szDynData) << label;
      }
      // The second compound leaves three display nodes behind and the third expects two, so
      // without clearing the node count would be wrong.
      SLWCalibData::Clear(&record);
      ASSERT_EQ(ReadCalibPayload(&record, elements[i], &r, &blocks), 1) << label;
      lw::testing::ExpectSamePayload(record, *set.records[i], label);
      // Written as 0.75. Adding 1e-7 lands on the second float above it, about 0.75000012, which
      // is also what the literal 0.7500001f gives.
      EXPECT_EQ(record.colorAdjustment.red, 0.7500001f) << label;
      // The id is not part of the payload; it reaches the record from the compound passed to the
      // reader.
      EXPECT_EQ(record.compoundID, w.compoundID) << label;
    }
    // Reading a payload removes its blocks from the map, so anything left over would be a block
    // that no record refers to.
    EXPECT_TRUE(blocks.empty()) << "every block taken";

    // A set text cut anywhere is no document.
    const std::u16string_view whole(reinterpret_cast<const char16_t*>(text.data()),
                                    text.size() / 2);
    // The longest cut stops just short of the last closing bracket, so a text lacking little more
    // than that one character must fail too.
    const size_t rootEnd = whole.rfind(u'>');
    for (size_t cut : {size_t{1}, whole.size() / 4, whole.size() / 2, rootEnd}) {
      Document partial;
      EXPECT_FALSE(partial.LoadXml(whole.substr(0, cut))) << cut;
    }
  }
}

}  // namespace
}  // namespace lw
