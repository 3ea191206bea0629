/*
 * Pins down the XML text written for 3D models and content spaces by comparing exact fragments,
 * then parses model text again and compares the fields. The writers append to an SLWArray<char>
 * holding zero-terminated text, so a test can write twice into one buffer and look at both
 * results. Writing also changes its input, since the placement is normalised in the caller's own
 * object, and some checks look at that object after the call. Content spaces are checked as text
 * only.
 */
#include "core/imaging/model3d/content_space_xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

// An array with count 0 holds no text, so data is not read then; otherwise the string ends at the
// terminating zero.
std::string TextOf(const SLWArray<char>& text) {
  return text.count > 0 ? std::string(text.data) : std::string();
}

// The caller owns the document and keeps it while the returned node is read. A parse failure is
// only recorded with EXPECT_TRUE, because ASSERT_TRUE cannot be used in a function that returns a
// value.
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
  // rfind from position 0 can match only at the beginning, so this is a prefix test. fCreateMesh
  // is written in decimal (0x45 gives 69), and the '>' in the name stays as it is.
  EXPECT_EQ(text.rfind("    <Model3D  Name=\"/m/a&amp;b &quot;c&quot; &lt;d>.obj\" "
                       "tForceCullMode=\"3\" fCreateMesh=\"69\" >\n",
                       0),
            0u)
      << text;
  // The name "a>b" is dropped but its index 3 survives, so the entry is still there when the text
  // is read back.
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
  // scale was not set above, so this is the default 1 surviving the round trip.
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

TEST(Model3DXml, WrittenNormalisedAndReadBackToSixDecimals) {
  SLWModel3D model;
  std::strcpy(model.name, "/m/dome.obj");
  model.placement.rotation[0] = 370.0f;
  model.placement.scale[1] = 2.1234567f;
  // Less than half of the sixth decimal, so only zero digits are written. A minus sign may remain,
  // which the comparison with 0.0f below accepts, as -0.0f equals 0.0f.
  model.placement.basePoint[2] = -0.0000004f;
  SLWSubMeshRef sub;
  sub.index = 4;
  std::strcpy(sub.name, "a<b");
  model.subMeshes.PushBack(sub);
  SLWArray<char> buffer;
  ASSERT_EQ(WriteModel3DXmlText(&model, &buffer), 1);
  const std::string text = TextOf(buffer);
  EXPECT_EQ(model.placement.rotation[0], 10.0f) << "the model itself is normalised";
  EXPECT_NE(text.find("<Rotation  X=\"10.000000\" Y=\"0.000000\""), std::string::npos) << text;
  EXPECT_NE(text.find("<SubMesh  Name=\"\" index=\"4\" />"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 15), "    </Model3D>\n");
  // count includes the terminating zero. The next write has to start on that zero, or the two
  // elements would not read as one text.
  EXPECT_EQ(buffer.count, static_cast<int32_t>(text.size()) + 1);
  // A second element is appended after the first.
  ASSERT_EQ(WriteModel3DXmlText(&model, &buffer), 1);
  EXPECT_EQ(TextOf(buffer), text + text);

  lwos::xml::Document document;
  SLWModel3D back;
  ASSERT_EQ(ReadModel3DXml(Parse(&document, text), &back), 1);
  // 2.1234567 is rounded to 2.123457 in the text, so the expected value is the rounded number and
  // not the one set above.
  EXPECT_FLOAT_EQ(back.placement.scale[1], 2.123457f);
  EXPECT_EQ(back.placement.basePoint[2], 0.0f);
  EXPECT_EQ(back.placement.rotation[0], 10.0f);
  ASSERT_EQ(back.subMeshes.count, 1);
  EXPECT_EQ(back.subMeshes.data[0].index, 4);
}

TEST(Model3DXml, ReadingDefaultsSubMeshEntriesAndLongTexts) {
  lwos::xml::Document document;
  SLWModel3D model;
  ASSERT_EQ(ReadModel3DXml(Parse(&document, "<Model3D Name=\"m\" />"), &model), 1);
  EXPECT_EQ(model.placement.fCreateMesh, 7);
  EXPECT_EQ(model.placement.scale[0], 1.0f);
  EXPECT_EQ(model.placement.rotation[2], 0.0f);
  EXPECT_EQ(model.subMeshes.count, 0);

  const std::string text =
      "<Model3D Name=\"m\" fCreateMesh=\"300\"><PosScale X=\"0\" />"
      "<TransMat bUse=\"1\" Name=\"" +
      std::string(260, 't') + "\" Node=\"" + std::string(72, 'n') +
      "\" />"
      "<SubMesh Name=\"\" index=\"-1\" /><SubMesh index=\"0\" />"
      "<SubMesh Name=\"" +
      std::string(80, 's') + "\" /></Model3D>";
  lwos::xml::Document second;
  ASSERT_EQ(ReadModel3DXml(Parse(&second, text), &model), 1);
  // Only the low byte is kept: 300 - 256 = 44.
  EXPECT_EQ(model.placement.fCreateMesh, 300 & 0xFF);
  // A scale of 0 in the text comes back as 0.001, so the model keeps some extent on that axis.
  EXPECT_EQ(model.placement.scale[0], 0.001f);
  EXPECT_EQ(model.bUseTransMat, 1);
  EXPECT_STREQ(model.transMatName, "") << "too long: cleared";
  EXPECT_STREQ(model.transMatNode, "");
  // An index alone (0) or a name alone is enough to keep an entry; an empty name together with
  // index -1 is not.
  ASSERT_EQ(model.subMeshes.count, 2) << "an entry without name and index is not added";
  EXPECT_EQ(model.subMeshes.data[0].index, 0);
  EXPECT_STREQ(model.subMeshes.data[0].name, "");
  EXPECT_EQ(std::string(model.subMeshes.data[1].name), std::string(71, 's')) << "cut to 71";
  EXPECT_EQ(model.subMeshes.data[1].index, -1);
}

TEST(ContentSpaceXml, ElementWithoutModelFileIntoACharacterArray) {
  SLWContentSpace space;
  std::strcpy(space.header.name, "flat");
  space.header.width = 640;
  space.header.height = 480;
  space.header.kind = 1;
  space.header.defaultModelRight = 5.0f;  // no height: no DefaultModel line
  SLWArray<char> buffer;
  // A space without a model file name gets no Model3D element, and the call still returns 1.
  ASSERT_EQ(WriteContentSpaceXmlText(&buffer, &space), 1);
  EXPECT_EQ(TextOf(buffer),
            "  <ContentSpace  Name=\"flat\" >\n    <Common width=\"640\" height=\"480\" "
            "typ=\"1\" />\n  </ContentSpace>\n\n");
  space.header.defaultModelBottom = -5.0f;
  std::strcpy(space.model.name, "/m/x.obj");
  space.model.placement.rotation[2] = -725.0f;
  // The buffer still holds the first element, so the searches below run over both. That first text
  // has neither a DefaultModel line nor a Z attribute, so a match can come only from the second.
  ASSERT_EQ(WriteContentSpaceXmlText(&buffer, &space), 1);
  const std::string text = TextOf(buffer);
  EXPECT_NE(text.find("<DefaultModel left=\"0.00\" top=\"0.00\" right=\"5.00\" bottom=\"-5.00\""),
            std::string::npos);
  // -725 + 2 * 360 = -5: normalising takes off whole turns and can leave a negative angle.
  EXPECT_NE(text.find("Z=\"-5.000000\""), std::string::npos);
  EXPECT_EQ(space.model.placement.rotation[2], -5.0f);
}

TEST(ContentSpaceXml, ListWritesEverySpaceInOrder) {
  SLWContentSpaceList list;
  for (const char* name : {"one", "two"}) {
    SLWContentSpace space;
    std::strcpy(space.header.name, name);
    space.header.width = space.header.height = 8;
    space.header.kind = 2;
    ASSERT_EQ(SetContentSpaceInList(&list, &space), 1);
  }
  SLWArray<char> buffer;
  ASSERT_EQ(ContentSpacesToXml(&list, &buffer), 1);
  const std::string text = TextOf(buffer);
  const size_t one = text.find("Name=\"one\""), two = text.find("Name=\"two\"");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  EXPECT_LT(one, two);
  std::string same;
  // The array writer has already run and may have normalised the spaces in the list; the string
  // writer must give the same text from them.
  WriteContentSpacesXml(&same, list);
  EXPECT_EQ(text, same);
}

}  // namespace
}  // namespace lw
