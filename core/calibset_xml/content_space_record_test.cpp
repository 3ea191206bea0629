/*
 * Checks the content-space readers on literal XML and on a file built by the writer. Parse and
 * Space assemble the literals, with name, Common attributes and body given separately so that a
 * case can spoil just one of them. The returned element belongs to the caller's document, which
 * each test keeps alive while reading.
 */
#include "core/calibset_xml/content_space_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/api/calibset/content_spaces_file.h"
#include "core/imaging/model3d/content_space_xml.h"

namespace lw {
namespace {

lwos::xml::Node Parse(lwos::xml::Document* document, const std::string& text) {
  EXPECT_TRUE(document->LoadXml(std::string_view(text))) << text;
  return document->DocumentElement();
}

std::string Space(const std::string& name, const std::string& common,
                  const std::string& body = "") {
  return "<ContentSpace Name=\"" + name + "\"><Common " + common + " />" + body + "</ContentSpace>";
}

// Four of the seven children fail, each for a different reason: kind 3, width 0, no name, no
// Common. The two spaces named "a" both stay, since the reader appends without comparing names.
TEST(ContentSpaceRecord, ListKeepsTheGoodEntriesInDocumentOrder) {
  const std::string text =
      "<Orvane>" + Space("a", "width=\"2\" height=\"3\" typ=\"2\"") +
      Space("bad kind", "width=\"2\" height=\"3\" typ=\"3\"") +
      Space("b", "width=\"4\" height=\"5\" typ=\"1\"",
            "<DefaultModel left=\"-1\" top=\"1\" right=\"1\" bottom=\"-1\" />") +
      Space("small", "width=\"0\" height=\"3\" typ=\"1\"") +
      "<ContentSpace><Common width=\"2\" height=\"3\" typ=\"2\" /></ContentSpace>" +
      "<ContentSpace Name=\"no common\" />" + Space("a", "width=\"6\" height=\"7\" typ=\"2\"") +
      "</Orvane>";
  lwos::xml::Document document;
  const lwos::xml::Node root = Parse(&document, text);
  SLWContentSpaceList list;
  // A value other than 0 shows that the reader resets the word.
  list.iWord0 = 9;
  for (int pass = 0; pass < 2; ++pass) {  // a second read never duplicates
    EXPECT_EQ(ReadContentSpaceList(&list, root), -1);
    EXPECT_EQ(list.iWord0, 0);
    ASSERT_EQ(list.spaces.count, 3);
    EXPECT_STREQ(list.NodeAt(0)->space.header.name, "a");
    EXPECT_STREQ(list.NodeAt(1)->space.header.name, "b");
    EXPECT_EQ(list.NodeAt(1)->space.header.defaultModelBottom, -1.0f);
    EXPECT_EQ(list.NodeAt(2)->space.header.width, 6);
  }
  EXPECT_EQ(ReadContentSpaceList(&list, lwos::xml::Node()), 0);
  EXPECT_EQ(list.spaces.count, 0);
  lwos::xml::Document empty;
  // A root without any ContentSpace child is a success with an empty list, unlike the empty handle
  // above, which gives 0.
  EXPECT_EQ(ReadContentSpaceList(&list, Parse(&empty, "<Orvane><File/></Orvane>")), 1);
  EXPECT_EQ(list.spaces.count, 0);
}

TEST(ContentSpaceRecord, NameLimitAndMissingDefaultModel) {
  SLWContentSpace space;
  // The order matters: the 71-byte name fills the space first, so the refused 72-byte name has
  // something to clear.
  for (const auto& [length, result] : {std::pair{71, 1}, std::pair{72, -1}}) {
    lwos::xml::Document document;
    const std::string text = Space(std::string(length, 'n'), "width=\"8\" height=\"9\" typ=\"1\"");
    EXPECT_EQ(ReadContentSpace(&space, Parse(&document, text)), result) << length;
  }
  EXPECT_EQ(std::strlen(space.header.name), 0u);  // cleared by the failed read
  lwos::xml::Document document;
  ASSERT_EQ(
      ReadContentSpace(&space, Parse(&document, Space("s", "width=\"8\" height=\"9\" typ=\"1\""))),
      1);
  EXPECT_EQ(space.header.defaultModelLeft, 0.0f);
  EXPECT_EQ(space.header.defaultModelRight, 0.0f);
  std::string written;
  // The writer leaves out a rectangle whose edges are all 0, so a missing DefaultModel and a zero
  // one are the same state.
  WriteContentSpaceXml(&written, space);
  EXPECT_EQ(written.find("DefaultModel"), std::string::npos);
  EXPECT_EQ(ReadContentSpace(&space, lwos::xml::Node()), 0);
}

TEST(ContentSpaceRecord, FileWrittenByTheCoreReadsBackEqual) {
  SLWContentSpaceList list;
  SLWContentSpace space;
  // The ampersand and the angle brackets must be escaped in the file and restored on reading.
  std::strcpy(space.header.name, "dome & <left>");
  space.header.width = 1920;
  space.header.height = 1080;
  space.header.kind = kContentSpacePose;
  space.header.defaultModelLeft = -0.5f;
  space.header.defaultModelTop = 0.25f;
  space.header.defaultModelRight = 0.75f;
  space.header.defaultModelBottom = -0.25f;
  std::strcpy(space.model.name, "/models/dome.obj");
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1920, 1080);
  pose.bReadable = 0;
  // The tiny addend needs many digits, so a shortened decimal text would fail the byte comparison
  // below.
  pose.vEyePoint[0] = 0.1 + 1e-12;
  ASSERT_EQ(space.poses.PushBack(pose), 1);
  ASSERT_EQ(list.AddOrReplace(space), 1);
  // The new name is shorter than the old one. Without the zeroing, the old tail would stay behind
  // the terminator and the headers, compared as bytes, would differ.
  std::memset(space.header.name, 0, sizeof(space.header.name));
  std::strcpy(space.header.name, "flat");
  space.header.kind = kContentSpaceTexture;
  space.poses.count = 0;
  ASSERT_EQ(list.AddOrReplace(space), 1);

  const std::string file = BuildContentSpacesFile(list);
  lwos::xml::Document document;
  // Gives the parser the text up to the first zero byte, whatever the size of the string.
  ASSERT_TRUE(document.LoadXml(std::string_view(file.data(), std::strlen(file.data()))));
  SLWContentSpaceList back;
  // The list reader looks for children of the element it gets, so it is handed the root element
  // and not the document.
  ASSERT_EQ(ReadContentSpaceList(&back, document.SelectSingleNode("/Orvane")), 1);
  ASSERT_EQ(back.spaces.count, 2);
  for (int i = 0; i < 2; ++i) {
    const SLWContentSpace& a = list.NodeAt(i)->space;
    const SLWContentSpace& b = back.NodeAt(i)->space;
    EXPECT_EQ(std::memcmp(&a.header, &b.header, sizeof(a.header)), 0) << i;
    EXPECT_STREQ(a.model.name, b.model.name);
    ASSERT_EQ(a.poses.count, b.poses.count);
    for (int k = 0; k < a.poses.count; ++k) {
      EXPECT_EQ(
          std::memcmp(a.poses.data[k].vEyePoint, b.poses.data[k].vEyePoint, sizeof(pose.vEyePoint)),
          0);
    }
  }
}

}  // namespace
}  // namespace lw
