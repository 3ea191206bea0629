#include "core/calibset_xml/homography_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

TEST(HomographyRecord, IdentityAndUnfilledRecordsWriteAllFourteenAttributes) {
  SLWHomography identity{1, 1920, 1080, 1280, 960, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  Document document;
  Node element = document.AppendElement("LoD0Plane");
  ASSERT_EQ(WriteHomographyRecord(&identity, element), 1);
  EXPECT_EQ(document.ToUtf8(),
            R"(<LoD0Plane _bFilled="1" _PrjW="1920" _PrjH="1080" _CamW="1280" _CamH="960" )"
            R"(_HomoMat3x30="1" _HomoMat3x31="0" _HomoMat3x32="0" _HomoMat3x33="0" )"
            R"(_HomoMat3x34="1" _HomoMat3x35="0" _HomoMat3x36="0" _HomoMat3x37="0" )"
            R"(_HomoMat3x38="1"/>)");

  const SLWHomography empty{};
  Node second = document.Root().SelectSingleNode("LoD0Plane").AppendElement("Empty");
  WriteHomographyRecord(&empty, second);
  EXPECT_EQ(second.AttributeNames().size(), 14u);
  SLWHomography back = identity;
  ReadHomographyRecord(&back, second);
  EXPECT_EQ(std::memcmp(&back, &empty, sizeof(back)), 0);
}

TEST(HomographyRecord, RoundTripOnACommaLocaleAndAbsentAttributesKeepTheirField) {
  lw::testing::ScopedCommaLocale comma;
  const SLWHomography h{1,   800, 600,
                        640, 480, {1.5f, -0.25f, 12.0f, 0.001f, 0.75f, -3.5f, 1e-5f, 2e-6f, 1.0f}};
  Document document;
  Node element = document.AppendElement("LoD0Plane");
  WriteHomographyRecord(&h, element);
  Document reread;
  ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
  SLWHomography back{};
  ReadHomographyRecord(&back, reread.DocumentElement());
  EXPECT_EQ(std::memcmp(&back, &h, sizeof(h)), 0);

  Document partial;
  ASSERT_TRUE(partial.LoadXml(std::string_view(R"(<LoD0Plane _bFilled="0"/>)")));
  ReadHomographyRecord(&back, partial.DocumentElement());
  EXPECT_EQ(back.bFilled, 0);
  EXPECT_EQ(back.PrjW, 800);
  EXPECT_EQ(back.HomoMat3x3[2], 12.0f);
}

}  // namespace
}  // namespace lw
