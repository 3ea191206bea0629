/*
 * Writes poses to XML text with WriteModelPoseParameter3DXml and reads them back through the DOM
 * with ReadModelPoseParameter3DXml. The round trip runs once per representation, since bit
 * patterns must come back equal while decimals lose what lies past the fifth place. Further tests
 * pin the exact whitespace of the written element and the -1 result for blocks that cannot be
 * read.
 */
#include "core/runtime/records/pose_xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

// The values tell the two forms apart: 0.1 + 0.2 needs more than five places, 1e-200 vanishes at
// five, and 0.25 survives both.
SLWPoseRecord OddPose(int32_t readable) {
  SLWPoseRecord pose;
  EXPECT_EQ(SLWPoseRecord::InitDefault(&pose, 1920, 1080), 1);
  pose.bReadable = readable;
  pose.vEyePoint[0] = 0.1 + 0.2;
  pose.vDevX[1] = -1.0 / 3.0;
  pose.vCenter[1] = 0.123456789;
  pose.bCalcParam = 1;
  pose.vTranslation[2] = 12.5;
  pose.vRotation[0] = 1e-200;
  pose.errorAvg = 0.25;
  return pose;
}

// The element text read back through the DOM.
int ReadBack(const std::string& text, SLWArray<SLWPoseRecord>* poses) {
  lwos::xml::Document document;
  // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function returning
  // void.
  EXPECT_TRUE(document.LoadXml(std::string_view(text))) << text;
  return ReadModelPoseParameter3DXml(document.DocumentElement(), poses);
}

TEST(PoseXml, BitPatternsRoundTripExactlyAndDecimalsToFivePlaces) {
  for (const int32_t readable : {0, 1}) {
    SLWArray<SLWPoseRecord> poses;
    poses.Init();
    const SLWPoseRecord pose = OddPose(readable);
    ASSERT_EQ(poses.PushBack(pose), 1);
    SLWPoseRecord invalid{};
    ASSERT_EQ(poses.PushBack(invalid), 1);  // not written
    std::string text;
    WriteModelPoseParameter3DXml(&text, poses, 0, false);
    SLWArray<SLWPoseRecord> back;
    back.Init();
    ASSERT_EQ(ReadBack(text, &back), 1) << text;
    ASSERT_EQ(back.count, 1);
    const SLWPoseRecord& b = back.data[0];
    EXPECT_EQ(b.bReadable, readable);
    EXPECT_EQ(b.bCalcParam, 1);
    EXPECT_EQ(b.errorAvg, 0.25);
    if (readable == 0) {
      EXPECT_EQ(b.vEyePoint[0], pose.vEyePoint[0]);
      EXPECT_EQ(b.vDevX[1], pose.vDevX[1]);
      EXPECT_EQ(b.vRotation[0], pose.vRotation[0]);
    } else {
      // 0.123456789 is written as 0.12346, and 1e-200 as 0.00000, which reads back as zero.
      EXPECT_EQ(b.vCenter[1], 0.12346);
      EXPECT_EQ(b.vRotation[0], 0.0);
    }
  }
}

TEST(PoseXml, IndentAndBlankLinesFrameTheElement) {
  SLWArray<SLWPoseRecord> poses;
  poses.Init();
  SLWPoseRecord pose;
  ASSERT_EQ(SLWPoseRecord::InitDefault(&pose, 4, 2), 1);
  pose.bReadable = 1;
  ASSERT_EQ(poses.PushBack(pose), 1);
  std::string text;
  WriteModelPoseParameter3DXml(&text, poses, 2, true);
  // With an indent of 2 the element starts after six blanks, the closing Resolution tag after
  // eight and its children after ten, so the writer adds its own nesting to the caller's indent.
  EXPECT_EQ(text.substr(0, 30), "\n      <ModelPoseParameter3D>\n");
  EXPECT_NE(text.find("\n          <ViewDir  X=\"0.00000\" Y=\"0.00000\" Z=\"0.00000\" />\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n          <CalcParam bAvailable=\"0\" />\n        </Resolution>\n\n"),
            std::string::npos);
  const std::string last = "\n      </ModelPoseParameter3D>\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(PoseXml, BlocksThatDoNotReadFailTheElement) {
  // In order: no width, an unknown typ, a block with only its eye point, a coordinate that is no
  // number, and a typ 1 block without its field of view.
  const char* const bad[] = {
      R"(<ModelPoseParameter3D><Resolution height="2" /></ModelPoseParameter3D>)",
      R"(<ModelPoseParameter3D><Resolution width="4" height="2" typ="7" /></ModelPoseParameter3D>)",
      R"(<ModelPoseParameter3D><Resolution width="4" height="2"><EyePoint X="1" Y="2" Z="3" /></Resolution></ModelPoseParameter3D>)",
      R"(<ModelPoseParameter3D><Resolution width="4" height="2" typ="1"><EyePoint X="1" Y="2" Z="x" /><Rotation X="0" Y="0" Z="0" /><Addon fovX="40" /></Resolution></ModelPoseParameter3D>)",
      R"(<ModelPoseParameter3D><Resolution width="4" height="2" typ="1"><EyePoint X="1" Y="2" Z="3" /><Rotation X="0" Y="0" Z="0" /></Resolution></ModelPoseParameter3D>)",
  };
  for (const char* text : bad) {
    SLWArray<SLWPoseRecord> poses;
    poses.Init();
    EXPECT_EQ(ReadBack(text, &poses), -1) << text;
  }
}

}  // namespace
}  // namespace lw
