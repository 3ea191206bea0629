#include "core/calibset_xml/mask_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/api/calibset/calib_set_file_test_support.h"
#include "core/runtime/files/record_xml.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

void MakeMask(SLWMask* mask, int32_t entries) {
  ASSERT_EQ(SLWMask::Init(mask, 1920, 1080, 1, 1), 1);
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&mask->MaskBmp);
  for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = static_cast<uint8_t>(i * 3);
  ASSERT_TRUE(mask->MaskDef.Extend(entries));
  for (int32_t i = 0; i < entries; ++i) mask->MaskDef.data[i] = static_cast<uint16_t>(1000 + i);
}

TEST(MaskRecord, RoundTripWithBitmapAndEntries) {
  SLWMask mask;
  MakeMask(&mask, 5);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    Document document;
    Node element = document.AppendElement("PrjMask");
    ASSERT_EQ(WriteMaskRecord(&mask, element), 1);
    EXPECT_EQ(element.AttributeNames(), (std::vector<std::string>{"_ViewW", "_ViewH", "_fKindOf"}));
    const Node definitions = element.SelectSingleNode("MaskDef");
    EXPECT_EQ(definitions.Attribute("qMaskDef"), "5");
    EXPECT_EQ(definitions.SelectSingleNode("data").Attribute("binSize"), "00000000000000000010");
    EXPECT_EQ(element.SelectNodes("*").size(), 2u);

    BinSectionMap blocks = lw::testing::StoreRecordBlocks(document.Root(), compress);
    Document reread;
    ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
    SLWMask back;
    MakeMask(&back, 9);  // reading starts from a cleared mask
    ASSERT_EQ(ReadMaskRecord(&back, reread.DocumentElement(), &blocks), 1);
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(back._ViewW, 1920);
    EXPECT_EQ(back._ViewH, 1080);
    EXPECT_EQ(back._fKindOf, 1);
    ASSERT_EQ(back.MaskDef.count, 5);
    EXPECT_EQ(std::memcmp(back.MaskDef.data, mask.MaskDef.data, 10), 0);
    ASSERT_EQ(back.MaskBmp.desc.Width, 227);
    const SLWImageBuffer* a = SLWImage::GetFirstPlane(&mask.MaskBmp);
    const SLWImageBuffer* b = SLWImage::GetFirstPlane(&back.MaskBmp);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->size, b->size);
    EXPECT_EQ(std::memcmp(a->data, b->data, a->size), 0);
  }
}

int Read(const char* xml, SLWMask* mask, BinSectionMap* blocks = nullptr) {
  Document document;
  EXPECT_TRUE(document.LoadXml(std::string_view(xml)));
  return ReadMaskRecord(mask, document.DocumentElement(), blocks);
}

TEST(MaskRecord, MissingPartsAndKindBits) {
  SLWMask mask;
  MakeMask(&mask, 3);
  EXPECT_EQ(Read(R"(<PrjMask _ViewW="10" _fKindOf="3"/>)", &mask), 1);
  EXPECT_EQ(mask._ViewW, 10);
  EXPECT_EQ(mask._ViewH, 0);
  EXPECT_EQ(mask._fKindOf, 1);
  EXPECT_EQ(mask.MaskDef.count, 0);
  EXPECT_EQ(mask.MaskBmp.planes.count, 0);
  EXPECT_EQ(Read(R"(<PrjMask _fKindOf="2"><MaskDef qMaskDef="4"/></PrjMask>)", &mask), 1);
  EXPECT_EQ(mask._fKindOf, 0);
  EXPECT_EQ(mask.MaskDef.count, 0);
  EXPECT_EQ(ReadMaskRecord(&mask, Node(), nullptr), 0);

  SLWMask none;
  Document document;
  Node element = document.AppendElement("PrjMask");
  WriteMaskRecord(&none, element);
  EXPECT_EQ(element.SelectSingleNode("MaskDef").Attribute("qMaskDef"), "0");
  EXPECT_TRUE(element.SelectSingleNode("MaskDef/data").IsEmpty());
}

TEST(MaskRecord, EntryCountsThatLieLeaveNoEntries) {
  SLWMask mask;
  MakeMask(&mask, 5);
  for (const char* count : {"2000000000", "6"}) {
    SCOPED_TRACE(count);
    Document document;
    Node element = document.AppendElement("PrjMask");
    WriteMaskRecord(&mask, element);
    BinSectionMap blocks = lw::testing::StoreRecordBlocks(document.Root(), false);
    element.SelectSingleNode("MaskDef").SetAttribute("qMaskDef", count);
    SLWMask back;
    EXPECT_EQ(ReadMaskRecord(&back, element, &blocks), 1);
    EXPECT_EQ(back.MaskDef.count, 0);
    EXPECT_LT(back.MaskDef.capacity, 100u);
  }
  // A count below the stored entries takes only its own.
  Document document;
  Node element = document.AppendElement("PrjMask");
  WriteMaskRecord(&mask, element);
  BinSectionMap blocks = lw::testing::StoreRecordBlocks(document.Root(), true);
  element.SelectSingleNode("MaskDef").SetAttribute("qMaskDef", "2");
  SLWMask back;
  ReadMaskRecord(&back, element, &blocks);
  ASSERT_EQ(back.MaskDef.count, 2);
  EXPECT_EQ(back.MaskDef.data[1], 1001);
}

}  // namespace
}  // namespace lw
