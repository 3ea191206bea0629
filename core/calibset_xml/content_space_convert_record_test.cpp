/*
 * Checks the conversion record in two ways: through a document turned into text and parsed again,
 * and through short literals that lack parts. MakeConvert supplies a filled record and Read runs
 * the reader on a literal. The failure test hands filled records to the reader, so contents that
 * survive a read would show.
 */
#include "core/calibset_xml/content_space_convert_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/api/calibset/calib_set_file_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

// The ASSERT macros need a void function; a failure here returns from this helper only and the
// calling test runs on.
void MakeConvert(SLWContentSpace3DConvert* convert) {
  convert->cntSpaceW = 4096;
  convert->cntSpaceH = 2048;
  // The 5 and 6 give the 30 points that the round trip counts.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&convert->TransVC, 2.0f, kGridTopoRegular, 1, 5, 6), 1);
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "cam", 64, 48, 0, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&convert->CamBm, &desc, 1), 1);
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&convert->CamBm);
  // The cast wraps after 255, so byte 256 is 0 again.
  for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = static_cast<uint8_t>(i);
  plane->state = 1;
}

TEST(ContentSpaceConvertRecord, RoundTrip) {
  SLWContentSpace3DConvert convert;
  MakeConvert(&convert);
  Document document;
  Node element = document.AppendElement("cntSpace3DConvert");
  ASSERT_EQ(WriteCntSpace3DConvert(&convert, element), 1);
  const lwos::xml::NodeList children = element.SelectNodes("*");
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].Name(), "TransVC");
  EXPECT_EQ(children[1].Name(), "CamBm");
  BinSectionMap blocks = lw::testing::StoreRecordBlocks(document.Root(), true);
  Document reread;
  ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
  SLWContentSpace3DConvert back;
  ASSERT_EQ(ReadCntSpace3DConvert(&back, reread.DocumentElement(), &blocks), 1);
  EXPECT_EQ(back.cntSpaceW, 4096);
  EXPECT_EQ(back.cntSpaceH, 2048);
  ASSERT_EQ(back.TransVC.points.count, 30);
  // A byte comparison asks for bit-exact points, where a tolerance would hide lost digits.
  EXPECT_EQ(std::memcmp(back.TransVC.points.data, convert.TransVC.points.data, 30 * 52), 0);
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&back.CamBm);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(std::memcmp(plane->data, SLWImage::GetFirstPlane(&convert.CamBm)->data, plane->size),
            0);
  EXPECT_EQ(WriteCntSpace3DConvert(&convert, Node()), 0);
  EXPECT_EQ(ReadCntSpace3DConvert(&back, Node(), &blocks), 0);
}

int Read(const char* xml, SLWContentSpace3DConvert* convert) {
  Document document;
  EXPECT_TRUE(document.LoadXml(std::string_view(xml)));
  return ReadCntSpace3DConvert(convert, document.DocumentElement(), nullptr);
}

TEST(ContentSpaceConvertRecord, MissingPartsAndFailures) {
  SLWContentSpace3DConvert convert;
  MakeConvert(&convert);
  // Both children are missing, which still counts as success.
  EXPECT_EQ(Read(R"(<C cntSpaceW="10" cntSpaceH="20"/>)", &convert), 1);
  EXPECT_EQ(convert.cntSpaceH, 20);
  EXPECT_EQ(convert.TransVC.tPtTopo, kGridTopoEmpty);
  EXPECT_EQ(convert.TransVC.points.count, 0);
  EXPECT_EQ(convert.CamBm.planes.count, 0);

  MakeConvert(&convert);
  // The missing height stops the reader before it looks at the grid, so the width is already 10
  // and the height still 0.
  EXPECT_EQ(Read(R"(<C cntSpaceW="10"><TransVC/></C>)", &convert), -1);
  EXPECT_EQ(convert.cntSpaceW, 10);
  EXPECT_EQ(convert.cntSpaceH, 0);
  EXPECT_EQ(convert.TransVC.points.count, 0);
  EXPECT_EQ(convert.CamBm.planes.count, 0);

  // A grid without points fails the record.
  SLWContentSpace3DConvert empty;
  empty.cntSpaceW = 1;
  empty.cntSpaceH = 1;
  Document document;
  Node element = document.AppendElement("C");
  // The writer accepts a grid without points; its 1 does not promise that the reader takes the
  // element.
  ASSERT_EQ(WriteCntSpace3DConvert(&empty, element), 1);
  EXPECT_EQ(ReadCntSpace3DConvert(&convert, element, nullptr), -1);
}

}  // namespace
}  // namespace lw
