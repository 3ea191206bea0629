#include "core/formats/model_pose_xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/runtime/files/record_xml.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

SLWPoseRecord Pose(double w, double h, int32_t readable) {
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, static_cast<int32_t>(w), static_cast<int32_t>(h));
  SLWPoseRecord::ResolveLookAt(&pose);
  pose.vEyePoint[0] = 0.1;  // no short decimal: only the bit pattern keeps it
  pose.vCenter[1] = 1.0 / 3.0;
  pose.bCalcParam = 1;
  pose.vTranslation[1] = -2.5;
  pose.vRotation[2] = 0.7;
  pose.errorAvg = 0.123456789;
  pose.errorMax = 2.0;
  pose.bReadable = readable;
  return pose;
}

std::string Write(const PoseList& list, int depth, int blank) {
  XmlTextBuffer text;
  EXPECT_EQ(xml::InitXmlText(&text, 0), 1);
  EXPECT_EQ(WriteModelPoseParameter3D(&text, &list, depth, blank), 1);
  return std::string(xml::XmlTextView(text));
}

int ReadFrom(const std::string& body, PoseList* list) {
  xml::Document document;
  EXPECT_TRUE(document.LoadXml("<Display>" + body + "</Display>")) << body;
  return ReadModelPoseParameter3D(list, document.DocumentElement());
}

TEST(ModelPoseXml, DecimalTextIsExactOnACommaLocale) {
  testing::ScopedCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale can be had";
  PoseList list;
  list.PushBack(Pose(1920, 1080, 1));
  SLWPoseRecord invalid = Pose(640, 480, 1);
  invalid.bValid = 0;
  list.PushBack(invalid);
  EXPECT_EQ(Write(list, 4, 1),
            "\n        <ModelPoseParameter3D>\n\n"
            "          <Resolution width=\"1920.00000\" height=\"1080.00000\" typ=\"0\" "
            "bFixLookAt=\"0\" bReadable=\"1\" >\n"
            "            <EyePoint X=\"0.10000\" Y=\"0.00000\" Z=\"500.00000\" />\n"
            "            <ViewDir  X=\"0.00000\" Y=\"0.00000\" Z=\"-1.00000\" />\n"
            "            <DevX     X=\"1.00000\" Y=\"0.00000\" Z=\"0.00000\" />\n"
            "            <DevY     X=\"0.00000\" Y=\"1.00000\" Z=\"0.00000\" />\n"
            "            <ViewSize X=\"1.00000\" Y=\"0.56250\" />\n"
            "            <Center   X=\"0.50000\" Y=\"0.33333\" />\n"
            "            <CalcParam bAvailable=\"1\" />\n"
            "              <Translation X=\"0.00000\" Y=\"-2.50000\" Z=\"0.00000\" />\n"
            "              <Rotation  X=\"0.00000\" Y=\"0.00000\" Z=\"0.70000\" />\n"
            "              <Error   Avg=\"0.12346\" Max=\"2.00000\" />\n"
            "          </Resolution>\n"
            "\n        </ModelPoseParameter3D>\n");
  PoseList back;
  ASSERT_EQ(ReadFrom(Write(list, 0, 0), &back), 1);
  ASSERT_EQ(back.count, 1);
  EXPECT_EQ(back.data[0].vCenter[1], 0.33333);
  EXPECT_EQ(back.data[0].errorAvg, 0.12346);
  EXPECT_EQ(back.data[0].vRotation[2], 0.7);
  EXPECT_EQ(back.data[0].bReadable, 1);
}

TEST(ModelPoseXml, BitPatternsComeBackExactly) {
  testing::ScopedCommaLocale comma;
  PoseList list;
  list.PushBack(Pose(1920, 1080, 0));
  SLWPoseRecord second = Pose(1280, 720, 0);
  second.bCalcParam = 0;
  second.typ = 1;  // written back in the vector form
  list.PushBack(second);
  const std::string text = Write(list, 0, 0);
  const std::string opening =
      "    <ModelPoseParameter3D>\n      <Resolution width=\"1920.00000\" height=\"1080.00000\" "
      "typ=\"0\" bFixLookAt=\"0\" bReadable=\"0\" >\n";
  EXPECT_EQ(text.substr(0, opening.size()), opening);
  EXPECT_NE(text.find("<EyePoint X=\"4591870180066957722\" Y=\"0\" Z=\"4647503709213818880\" />"),
            std::string::npos);
  PoseList back;
  ASSERT_EQ(ReadFrom(text, &back), 1);
  ASSERT_EQ(back.count, 2);
  EXPECT_EQ(std::memcmp(back.data[0].vEyePoint, list.data[0].vEyePoint, 4 * 4 * 8 + 4 * 8), 0);
  EXPECT_EQ(std::memcmp(back.data[0].vTranslation, list.data[0].vTranslation, 6 * 8), 0);
  EXPECT_EQ(back.data[0].errorAvg, 0.12346);
  EXPECT_EQ(back.data[1].bCalcParam, 0);
  EXPECT_EQ(back.data[1].typ, 0);

  // The DOM form: bit patterns only, and read back with typ and bReadable 0.
  xml::Document document;
  const xml::Node root = document.AppendElement("Display");
  list.data[1].vViewSize[0] = 0;  // written as text, skipped by the DOM writer
  ASSERT_EQ(AppendModelPoseParameter3D(root, &list), 1);
  PoseList dom;
  ASSERT_EQ(ReadModelPoseParameter3D(&dom, root), 1);
  ASSERT_EQ(dom.count, 1);
  SLWPoseRecord expected = list.data[0];
  expected.vEyePoint[3] = expected.vViewDir[3] = expected.vDevX[3] = expected.vDevY[3] = 1.0;
  EXPECT_EQ(std::memcmp(&dom.data[0], &expected, sizeof(SLWPoseRecord)), 0);
}

TEST(ModelPoseXml, EmptyAndSkippedLists) {
  PoseList list;
  XmlTextBuffer text;
  ASSERT_EQ(xml::InitXmlText(&text, 0), 1);
  EXPECT_EQ(WriteModelPoseParameter3D(&text, &list, 4, 1), 0);
  EXPECT_EQ(text.count, 0);
  xml::Document document;
  const xml::Node root = document.AppendElement("Display");
  EXPECT_EQ(AppendModelPoseParameter3D(root, &list), 0);
  SLWPoseRecord invalid = Pose(640, 480, 1);
  invalid.bValid = 0;
  list.PushBack(invalid);
  EXPECT_EQ(Write(list, 0, 0), "    <ModelPoseParameter3D>\n    </ModelPoseParameter3D>\n");
  ASSERT_EQ(AppendModelPoseParameter3D(root, &list), 1);
  const xml::Node element = FindRecordChild(root, "ModelPoseParameter3D");
  ASSERT_TRUE(element);
  EXPECT_TRUE(FindRecordChildren(element, "Resolution").empty());
}

constexpr const char* kVectors =
    "<EyePoint X='0' Y='0' Z='10'/><ViewDir X='0' Y='0' Z='-1'/>"
    "<DevX X='1' Y='0' Z='0'/><DevY X='0' Y='1' Z='0'/>";

TEST(ModelPoseXml, ReaderRules) {
  PoseList list;
  list.PushBack(Pose(100, 100, 1));
  const std::string v = kVectors;
  const std::string body =
      "<ModelPoseParameter3D>"
      "<Resolution height='1080' bReadable='1'>" +
      v +
      "</Resolution>"  // no width
      "<Resolution width='0' height='1080' bReadable='1'>" +
      v +
      "</Resolution>"
      "<Resolution width='1' height='1' typ='2' bReadable='1'>" +
      v +
      "</Resolution>"
      "<Resolution width='1' height='1' typ='-1' bReadable='1'>" +
      v +
      "</Resolution>"
      "<Resolution width='1' height='1' bReadable='1'><EyePoint X='0' Y='0'/></Resolution>"
      // text that is no number: dropped like a missing value
      "<Resolution width='abc' height='1080' bReadable='1'>" +
      v +
      "</Resolution>"
      "<Resolution width='9' height='9' bReadable='1'><EyePoint X='x' Y='0' Z='0'/>"
      "<ViewDir X='0' Y='0' Z='1'/><DevX X='1' Y='0' Z='0'/><DevY X='0' Y='1' Z='0'/>"
      "</Resolution>"
      "<Resolution width='1920' height='1080' bReadable='1'>" +
      v +
      "</Resolution>"
      "<Resolution width='1080' height='1920' bReadable='1'>" +
      v +
      "<CalcParam bAvailable='1'/><Translation X='1' Y='2' Z='3'/><Error Avg='0.5'/></Resolution>"
      // the same size again: replaces the first 1920 x 1080 pose in place
      "<Resolution width='1920' height='1080' bReadable='1'>" +
      v +
      "<Center X='0.25' Y='0.75'/></Resolution>"
      "</ModelPoseParameter3D>";
  ASSERT_EQ(ReadFrom(body, &list), 1);
  ASSERT_EQ(list.count, 2);  // the earlier pose is gone
  EXPECT_EQ(list.data[0].vViewSize[0], 1.0);
  EXPECT_EQ(list.data[0].vViewSize[1], 0.5625);
  EXPECT_EQ(list.data[0].vCenter[0], 0.25);
  EXPECT_EQ(list.data[1].vViewSize[0], 0.5625);
  EXPECT_EQ(list.data[1].vViewSize[1], 1.0);
  EXPECT_EQ(list.data[1].vCenter[0], 0.5);
  EXPECT_EQ(list.data[1].bCalcParam, 0);  // no Rotation
  EXPECT_EQ(list.data[1].errorAvg, 0.5);
  EXPECT_EQ(list.data[1].vEyePoint[3], 1.0);

  // No Resolution: the list stays; no element: 0, list untouched.
  EXPECT_EQ(ReadFrom("<ModelPoseParameter3D/>", &list), 1);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(ReadFrom("<Other/>", &list), 0);
  EXPECT_EQ(list.count, 2);
}

TEST(ModelPoseXml, AngleForm) {
  PoseList list;
  ASSERT_EQ(ReadFrom("<ModelPoseParameter3D>"
                     "<Resolution width='1920' height='1080' typ='1' bReadable='1'>"
                     "<EyePoint X='0' Y='0' Z='0'/><Rotation X='0' Y='0' Z='0'/></Resolution>"
                     "<Resolution width='800' height='600' typ='1' bReadable='1'>"
                     "<EyePoint X='0' Y='0' Z='0'/><Rotation X='0' Y='0' Z='0'/>"
                     "<Addon fovX='180'/></Resolution>"
                     "<Resolution width='640' height='480' typ='1' bReadable='1'>"
                     "<EyePoint X='1' Y='2' Z='3'/><Rotation X='0' Y='90' Z='0'/>"
                     "<Addon fovX='90' fovRatio='0'/></Resolution>"
                     "</ModelPoseParameter3D>",
                     &list),
            1);
  ASSERT_EQ(list.count, 2);
  const SLWPoseRecord& a = list.data[0];
  EXPECT_EQ(a.fovX, 0.7853981633974483);
  EXPECT_EQ(a.fovRatio, 1.0);
  EXPECT_EQ(a.bCalcParam, 1);
  EXPECT_EQ(a.typ, 1);
  EXPECT_EQ(a.vViewDir[2], 1.0);
  EXPECT_EQ(a.vDevX[0], 1.0);
  EXPECT_EQ(a.vDevY[1], -1.0);
  EXPECT_NEAR(a.vViewSize[0], 0.8284271247461901, 1e-15);
  EXPECT_NEAR(a.vViewSize[1], 0.8284271247461901 * 1080 / 1920, 1e-15);
  const SLWPoseRecord& b = list.data[1];
  EXPECT_EQ(b.fovRatio, 0.001);
  EXPECT_EQ(b.vEyePoint[2], 3.0);
  EXPECT_NEAR(b.vViewDir[0], 1.0, 1e-7);  // yaw 90 degrees looks along +x
}

}  // namespace
}  // namespace lw
