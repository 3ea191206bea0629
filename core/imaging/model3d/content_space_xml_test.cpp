#include "core/imaging/model3d/content_space_xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

lwos::xml::Node Parse(lwos::xml::Document* document, const std::string& text) {
  EXPECT_TRUE(document->LoadXml(std::string_view(text))) << text;
  return document->DocumentElement();
}

TEST(Model3DXml, NamesWithMarkupCharactersReadBackAndOddSubMeshNamesGoEmpty) {
  SLWModel3D model;
  std::strcpy(model.name, "/m/a&b \"c\" <d>.obj");
  model.tForceCullMode = 3;
  model.bUseTransMat = 1;
  std::strcpy(model.transMatName, "t<&>");
  std::strcpy(model.transMatNode, "n\"");
  model.placement.fCreateMesh = 0x45;
  model.placement.basePoint[1] = -2.5f;
  model.placement.rotation[2] = 90.0f;
  SLWSubMeshRef sub;
  sub.index = 2;
  std::strcpy(sub.name, "left & right");
  ASSERT_EQ(model.subMeshes.PushBack(sub), 1);
  std::strcpy(sub.name, "a>b");
  sub.index = 3;
  ASSERT_EQ(model.subMeshes.PushBack(sub), 1);
  std::string text;
  WriteModel3DXml(&text, model);
  EXPECT_EQ(text.rfind("    <Model3D  Name=\"/m/a&amp;b &quot;c&quot; &lt;d>.obj\" "
                       "tForceCullMode=\"3\" fCreateMesh=\"69\" >\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("      <SubMesh  Name=\"\" index=\"3\" />\n"), std::string::npos);

  lwos::xml::Document document;
  SLWModel3D back;
  ASSERT_EQ(ReadModel3DXml(Parse(&document, text), &back), 1);
  EXPECT_STREQ(back.name, model.name);
  EXPECT_STREQ(back.transMatName, model.transMatName);
  EXPECT_STREQ(back.transMatNode, model.transMatNode);
  EXPECT_EQ(back.tForceCullMode, 3);
  EXPECT_EQ(back.placement.fCreateMesh, 0x45);
  EXPECT_EQ(back.placement.basePoint[1], -2.5f);
  EXPECT_EQ(back.placement.scale[0], 1.0f);
  ASSERT_EQ(back.subMeshes.count, 2);
  EXPECT_STREQ(back.subMeshes.data[0].name, "left & right");
  EXPECT_STREQ(back.subMeshes.data[1].name, "");

  // No model file: nothing written.
  SLWModel3D none;
  std::string empty;
  WriteModel3DXml(&empty, none);
  EXPECT_TRUE(empty.empty());
}

TEST(Model3DXml, MissingOrOverlongTextsFailTheElement) {
  const std::string longName(260, 'x');
  const std::string bad[] = {
      "<Model3D tForceCullMode=\"1\" />",
      "<Model3D Name=\"" + longName + "\" />",
      "<Model3D Name=\"m\"><TransMat Node=\"" + std::string(72, 'n') + "\" /></Model3D>",
  };
  for (const std::string& text : bad) {
    lwos::xml::Document document;
    SLWModel3D model;
    EXPECT_EQ(ReadModel3DXml(Parse(&document, text), &model), -1) << text;
  }
}

TEST(ContentSpaceXml, ListsKeepTheirOrderAndALaterNameReplacesAnEarlierOne) {
  const std::string text =
      "<Orvane>"
      "<ContentSpace Name=\"a\"><Common width=\"2\" height=\"3\" typ=\"2\" /></ContentSpace>"
      "<ContentSpace Name=\"b\"><Common width=\"4\" height=\"5\" typ=\"1\" />"
      "<DefaultModel left=\"-1\" top=\"1\" right=\"1\" bottom=\"-1\" /></ContentSpace>"
      "<ContentSpace Name=\"a\"><Common width=\"6\" height=\"7\" typ=\"2\" /></ContentSpace>"
      "<ContentSpace Name=\"bad\"><Common width=\"6\" height=\"7\" typ=\"5\" /></ContentSpace>"
      "</Orvane>";
  lwos::xml::Document document;
  SLWContentSpaceList list;
  EXPECT_EQ(ReadContentSpacesXml(Parse(&document, text), &list), -1);
  ASSERT_EQ(list.spaces.count, 2);
  EXPECT_STREQ(list.NodeAt(0)->space.header.name, "a");
  EXPECT_EQ(list.NodeAt(0)->space.header.width, 6);
  EXPECT_EQ(list.NodeAt(1)->space.header.defaultModelBottom, -1.0f);

  std::string written;
  WriteContentSpacesXml(&written, list);
  EXPECT_EQ(written.find("  <ContentSpace  Name=\"a\" >\n    <Common width=\"6\" height=\"7\" "
                         "typ=\"2\" />\n  </ContentSpace>\n\n"),
            0u)
      << written;
  EXPECT_NE(written.find("    <DefaultModel left=\"-1.00\" top=\"1.00\" right=\"1.00\" "
                         "bottom=\"-1.00\" />\n"),
            std::string::npos);
}

}  // namespace
}  // namespace lw
