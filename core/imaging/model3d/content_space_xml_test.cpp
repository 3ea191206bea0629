#include "core/imaging/model3d/content_space_xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

std::string TextOf(const SLWArray<char>& text) {
  return text.count > 0 ? std::string(text.data) : std::string();
}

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
  SLWArray<char> buffer;
  ASSERT_EQ(WriteModel3DXmlText(&model, &buffer), 1);
  const std::string text = TextOf(buffer);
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
  SLWArray<char> empty;
  EXPECT_EQ(WriteModel3DXmlText(&none, &empty), 0);
  EXPECT_EQ(empty.count, 0);
}

TEST(Model3DXml, MissingOrOverlongNameFailsTheElement) {
  const std::string longName(260, 'x');
  const std::string bad[] = {
      "<Model3D tForceCullMode=\"1\" />",
      "<Model3D Name=\"" + longName + "\" />",
  };
  for (const std::string& text : bad) {
    lwos::xml::Document document;
    SLWModel3D model;
    EXPECT_EQ(ReadModel3DXml(Parse(&document, text), &model), -1) << text;
  }
}

}  // namespace
}  // namespace lw
