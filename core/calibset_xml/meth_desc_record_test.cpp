#include "core/calibset_xml/meth_desc_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

SLWMethDesc ReadFrom(const char* xml) {
  Document document;
  EXPECT_TRUE(document.LoadXml(std::string_view(xml)));
  SLWMethDesc desc;
  std::memset(static_cast<void*>(&desc), 0x5A, sizeof(desc));  // reading resets first
  EXPECT_EQ(ReadMethDescRecord(&desc, document.DocumentElement()), 1);
  return desc;
}

TEST(MethDescRecord, AnElementWithoutAttributesReadsTheDefaults) {
  const SLWMethDesc desc = ReadFrom("<MethDesc/>");
  const SLWMethDesc defaults;
  EXPECT_EQ(std::memcmp(&desc, &defaults, sizeof(desc)), 0);
  EXPECT_EQ(desc.tTexMapping, 1);
  EXPECT_EQ(desc.defCntRatio, 1.3333334f);
  EXPECT_EQ(desc.fGeomCorrAreaSz, 1.2f);
  EXPECT_EQ(desc.bAWBCamUsed, 0);
  EXPECT_EQ(desc.bSkipMPCamAdjust, 1);
  EXPECT_EQ(desc.tDisplayArrangement, 1);
}

TEST(MethDescRecord, RenderFeatureLosesBit0x80AndTheByteIsTheLowByte) {
  EXPECT_EQ(ReadFrom(R"(<MethDesc fDefRenderFeature="255"/>)").fDefRenderFeature, 127u);
  EXPECT_EQ(ReadFrom(R"(<MethDesc fDefRenderFeature="128"/>)").fDefRenderFeature, 0u);
  EXPECT_EQ(ReadFrom(R"(<MethDesc minCamCtrlDiff="300"/>)").minCamCtrlDiff, 0);  // out of range
  EXPECT_EQ(ReadFrom(R"(<MethDesc tCorrGeom="x" defCntRatio="1,5"/>)").defCntRatio, 1.3333334f);

  SLWMethDesc desc;
  uint32_t word = 300;  // a producer that filled the whole slot
  std::memcpy(&desc.minCamCtrlDiff, &word, sizeof(word));
  Document document;
  Node element = document.AppendElement("MethDesc");
  WriteMethDescRecord(&desc, element);
  EXPECT_EQ(element.Attribute("minCamCtrlDiff"), "44");
}

TEST(MethDescRecord, StoredFieldsRoundTripInOrderAndReservedWordsDoNot) {
  lw::testing::ScopedCommaLocale comma;
  SLWMethDesc desc;
  desc.tCorrGeom = 5;
  desc.tCorrColor = 3;
  desc.tCorrAmb = 2;
  desc.tTexMapping = 0;
  desc.tCamSpaceConvert = 4;
  desc.fExtCorrColor = 0x80000001u;
  desc.fExtCalib = 0x8802u;
  desc.qImgToB = 4000000000u;
  desc.brightDlt = -0.125f;
  desc.defCntRatio = 1.7777778f;
  desc.minCamCtrlDiff = 200;
  desc.fCamColorCut = 0.75f;
  desc.fDefRenderFeature = 0x7Fu;
  desc.vDefBgColor1 = 0.5f;
  desc.vP2CMapBoundT = 0.0625f;
  desc.patternPadding = -3;
  desc.vPatternCropB = 12;
  desc.fEdgeBlendLinearize = 2.2f;
  desc.fFixParam = 0x2012u;
  desc.tDisplayArrangement = 3;
  desc.iReserved0 = 77;
  desc.iReserved1 = 88;

  Document document;
  Node element = document.AppendElement("MethDesc");
  ASSERT_EQ(WriteMethDescRecord(&desc, element), 1);
  const std::vector<std::string> names = element.AttributeNames();
  ASSERT_EQ(names.size(), 38u);
  EXPECT_EQ(names[0], "tCorrGeom");
  EXPECT_EQ(names[7], "qImgToB");
  EXPECT_EQ(names[11], "minCamCtrlDiff");
  EXPECT_EQ(names[36], "fFixParam");
  EXPECT_EQ(names[37], "tDisplayArrangement");
  EXPECT_EQ(element.Attribute("qImgToB"), "4000000000");
  EXPECT_EQ(element.Attribute("fExtCorrColor"), "-2147483647");
  EXPECT_EQ(element.Attribute("defCntRatio"), "1.777778");

  Document reread;
  ASSERT_TRUE(reread.LoadXml(document.ToUtf16()));
  SLWMethDesc back;
  ASSERT_EQ(ReadMethDescRecord(&back, reread.DocumentElement()), 1);
  EXPECT_EQ(back.iReserved0, 0);
  EXPECT_EQ(back.iReserved1, 0);
  EXPECT_NEAR(back.defCntRatio, desc.defCntRatio, 1e-6);
  back.defCntRatio = desc.defCntRatio;  // seven significant digits
  back.fEdgeBlendLinearize = desc.fEdgeBlendLinearize;
  desc.iReserved0 = desc.iReserved1 = 0;
  EXPECT_EQ(std::memcmp(&back, &desc, sizeof(desc)), 0);
}

}  // namespace
}  // namespace lw
