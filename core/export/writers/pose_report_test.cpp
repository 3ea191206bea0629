/*
 * Writes reports into a temporary folder and reads them back as raw text. The first test follows a
 * usable pose through ranges, angles, line ends and both XML elements. The second covers an
 * unusable pose, the substitute names and the refusals that must return 0.
 */
#include "core/export/writers/pose_report.h"

#include <gtest/gtest.h>

#include <string>

#include "core/export/writers/export_files.h"
#include "core/formats/temp_folder_test_support.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

class PoseDataReport : public TempFolderTest {
 protected:
  // The trailing slash is needed because the report name is appended directly to the folder.
  std::string Folder() const { return folder_.string() + "/"; }
};

// The ModelPoseParameter3D elements of a report, each parsed on its own.
std::vector<std::string> PoseElements(const std::string& text) {
  std::vector<std::string> elements;
  size_t at = 0;
  while ((at = text.find("<ModelPoseParameter3D", at)) != std::string::npos) {
    // A closing tag starts with "</", so resuming the search at end cannot match the same element
    // again.
    const size_t end = text.find("</ModelPoseParameter3D>", at);
    if (end == std::string::npos) break;
    // 23 is the length of the closing tag, which the cut includes.
    elements.push_back(text.substr(at, end + 23 - at));
    at = end;
  }
  return elements;
}

TEST_F(PoseDataReport, UsablePoseGivesRangesAnglesAndBothAxisOrders) {
  SLWPoseRecord pose;
  ASSERT_EQ(SLWPoseRecord::InitDefault(&pose, 1600, 900), 1);
  const float eye[3] = {1, 2, 3}, low[3] = {-1, -2, -3}, high[3] = {4, 5, 6};
  ASSERT_EQ(WritePoseDataReport(Folder().c_str(), "core2", eye, &pose, u"Projector 1", low, high),
            1);
  const std::string text = Read(PathOf("_PoseData3D_[Projector 1]_core2.txt"));
  // Searching backwards from position 0 makes this a test that the text starts with the line. The
  // format pads -1.0000 to ten characters.
  EXPECT_EQ(text.rfind(" minX =    -1.0000\t maxX =     4.0000\r\n", 0), 0u);
  EXPECT_NE(text.find(" minZ =    -3.0000\t maxZ =     6.0000\r\n\r\n\r\n"), std::string::npos);
  EXPECT_NE(text.find(" Pose estimation for eye point: (     1.0000,     2.0000,     3.0000 )"),
            std::string::npos);
  double ratio = 0, x = 0, y = 0;
  SLWPoseRecord::OpenAngleX(&pose, &ratio, &x);
  SLWPoseRecord::OpenAngleY(&pose, &y);
  EXPECT_NE(
      text.find(ExportFormatted(" open angle X = %10.4f\260\r\n open angle Y = %10.4f\260", x, y)),
      std::string::npos);
  // This search proves the swap only while x and y differ; with equal angles the first block would
  // already match.
  EXPECT_NE(
      text.find(ExportFormatted(" open angle X = %10.4f\260\r\n open angle Y = %10.4f\260", y, x)),
      std::string::npos)
      << "the swapped axes exchange the angles";
  EXPECT_NE(text.find(" switched x <-> y axis \r\n"), std::string::npos);
  // Visits each line feed; one at position 0 would have no room for its carriage return.
  for (size_t k = text.find('\n'); k != std::string::npos; k = text.find('\n', k + 1)) {
    ASSERT_GT(k, 0u);
    ASSERT_EQ(text[k - 1], '\r') << "CR LF at " << k;
  }
  const std::vector<std::string> poses = PoseElements(text);
  ASSERT_EQ(poses.size(), 2u);
  for (size_t k = 0; k < poses.size(); ++k) {
    lwos::xml::Document document;
    ASSERT_TRUE(document.LoadXml(std::string_view(poses[k]))) << poses[k];
    const lwos::xml::Node resolution = document.SelectSingleNode("ModelPoseParameter3D/*");
    ASSERT_TRUE(resolution) << poses[k];
  }
}

TEST_F(PoseDataReport, UnusablePoseAndDefaultNames) {
  SLWPoseRecord pose{};
  ASSERT_EQ(WritePoseDataReport(Folder().c_str(), "", nullptr, &pose, u"", nullptr, nullptr), 1);
  // Comparing the whole file also shows that the null eye point and bounds add no text.
  EXPECT_EQ(Read(PathOf("_PoseData3D_[unknown]_local.txt")), " Could not estimate pose.\r\n");
  // A slash in the display name is refused, and below it one in the host name.
  EXPECT_EQ(WritePoseDataReport(Folder().c_str(), "h", nullptr, &pose, u"../up", nullptr, nullptr),
            0);
  EXPECT_EQ(WritePoseDataReport(Folder().c_str(), "a/b", nullptr, &pose, u"P", nullptr, nullptr),
            0);
  EXPECT_EQ(WritePoseDataReport("", "h", nullptr, &pose, u"P", nullptr, nullptr), 0);
  EXPECT_EQ(WritePoseDataReport(Folder().c_str(), "h", nullptr, nullptr, u"P", nullptr, nullptr),
            0);
}

}  // namespace
}  // namespace lw
