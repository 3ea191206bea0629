#include "core/formats/intrinsic_param_xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/files/record_xml.h"

#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

SLWIntrinsicParameter Entry(int32_t w, int32_t h, float fx) {
  SLWIntrinsicParameter e{};
  e.width = w, e.height = h;
  e.vFocalLength[0] = fx, e.vFocalLength[1] = 1200.0f;
  e.vPrincipalPoint[0] = 640.25f, e.vPrincipalPoint[1] = 360.5f;
  e.vRadialDistorsion[0] = -0.125f, e.vRadialDistorsion[2] = 0.5f;
  e.vTangentialDistorsion[1] = 0.0625f;
  return e;
}

std::string Text(const IntrinsicList& list) {
  XmlTextBuffer text;
  EXPECT_EQ(xml::InitXmlText(&text, 0), 1);
  EXPECT_EQ(WriteIntrinsicParameter(&text, &list), 1);
  return std::string(xml::XmlTextView(text));
}

int ReadFrom(const std::string& body, IntrinsicList* list) {
  xml::Document document;
  EXPECT_TRUE(document.LoadXml("<Camera>" + body + "</Camera>")) << body;
  return ReadIntrinsicParameter(list, document.DocumentElement());
}

TEST(IntrinsicParameterXml, TextFormIsExactOnACommaLocale) {
  testing::ScopedCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be had";
  IntrinsicList list;
  list.PushBack(Entry(1280, 720, 1234.5f));
  list.PushBack(Entry(0, 720, 1.0f));  // skipped
  EXPECT_EQ(
      Text(list),
      "\n        <IntrinsicParameter>\n\n"
      "          <Resolution width=\"1280\" height=\"720\" >\n"
      "            <FocalLength    X=\"1234.500000\" Y=\"1200.000000\" />\n"
      "            <PrincipalPoint X=\"640.250000\" Y=\"360.500000\" />\n"
      "            <RadialDistorsion     K1=\"-0.125000\" K2=\"0.000000\" K3=\"0.500000\" />\n"
      "            <TangentialDistorsion P1=\"0.000000\" P2=\"0.062500\" />\n"
      "          </Resolution>\n"
      "\n        </IntrinsicParameter>\n");
  IntrinsicList back;
  ASSERT_EQ(ReadFrom(Text(list), &back), 1);
  ASSERT_EQ(back.count, 1);
  EXPECT_EQ(std::memcmp(&back.data[0], &list.data[0], sizeof(SLWIntrinsicParameter)), 0);
}

TEST(IntrinsicParameterXml, EmptyListsAndDomForm) {
  IntrinsicList empty;
  XmlTextBuffer text;
  ASSERT_EQ(xml::InitXmlText(&text, 0), 1);
  EXPECT_EQ(WriteIntrinsicParameter(&text, &empty), 0);
  EXPECT_EQ(text.count, 0);
  xml::Document document;
  const xml::Node root = document.AppendElement("Camera");
  EXPECT_EQ(AppendIntrinsicParameter(root, &empty), 0);
  EXPECT_FALSE(FindRecordChild(root, "IntrinsicParameter"));

  IntrinsicList list;
  list.PushBack(Entry(1920, 1080, 0.1f + 1000.0f));
  list.PushBack(Entry(-1, 5, 1.0f));
  ASSERT_EQ(AppendIntrinsicParameter(root, &list), 1);
  IntrinsicList back;
  back.PushBack(Entry(5, 5, 5.0f));
  ASSERT_EQ(ReadIntrinsicParameter(&back, root), 1);
  ASSERT_EQ(back.count, 1);
  EXPECT_EQ(std::memcmp(&back.data[0], &list.data[0], sizeof(SLWIntrinsicParameter)), 0);
  EXPECT_EQ(AppendIntrinsicParameter(xml::Node(), &list), 0);
}

TEST(IntrinsicParameterXml, ReaderRules) {
  IntrinsicList list;
  const std::string body =
      "<IntrinsicParameter>"
      // focal lengths raised to 0.001, no distortion: all zero
      "<Resolution width='640' height='480'><FocalLength X='0' Y='2000'/>"
      "<PrincipalPoint X='1' Y='2'/></Resolution>"
      "<Resolution width='800' height='600'><FocalLength X='-5' Y='0.0005'/>"
      "<PrincipalPoint X='1' Y='2'/></Resolution>"
      // dropped: no principal point, a width of 0 or -1, a focal length that is no number
      "<Resolution width='1' height='1'><FocalLength X='1' Y='1'/></Resolution>"
      "<Resolution width='0' height='1'><FocalLength X='1' Y='1'/><PrincipalPoint X='1' "
      "Y='2'/></Resolution>"
      "<Resolution width='-1' height='1'><FocalLength X='1' Y='1'/><PrincipalPoint X='1' "
      "Y='2'/></Resolution>"
      "<Resolution width='2' height='2'><FocalLength X='abc' Y='1'/><PrincipalPoint X='1' "
      "Y='2'/></Resolution>"
      // the same size again replaces the first in place
      "<Resolution width='640' height='480'><FocalLength X='7' Y='8'/>"
      "<PrincipalPoint X='3' Y='4'/><RadialDistorsion K1='0.5'/></Resolution>"
      "</IntrinsicParameter>";
  ASSERT_EQ(ReadFrom(body, &list), 1);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.data[0].width, 640);
  EXPECT_EQ(list.data[0].vFocalLength[0], 7.0f);
  EXPECT_EQ(list.data[0].vRadialDistorsion[0], 0.5f);
  EXPECT_EQ(list.data[0].vRadialDistorsion[1], 0.0f);
  EXPECT_EQ(list.data[1].vFocalLength[0], 0.001f);
  EXPECT_EQ(list.data[1].vFocalLength[1], 0.001f);
  EXPECT_EQ(static_cast<double>(list.data[1].vFocalLength[0]), 0.0010000000474974513);

  EXPECT_EQ(ReadFrom("<Other/>", &list), 0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(ReadIntrinsicParameter(&list, xml::Node()), 0);
}

}  // namespace
}  // namespace lw
