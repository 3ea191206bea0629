// The survey files: their names, the displacement tables' layout, the difference picture, the
// report's last line, and an unwritable folder that is left as it was.
#include "core/sessions/compound_postprocess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/imaging/images/image_files.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/sessions/multi_result_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SurveyFilesTest : public ::testing::Test {
 protected:
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_survey_" + std::to_string(::getpid()));
  std::string prefix = folder.string() + "/";
  lw::SLWImage displacement;

  void SetUp() override {
    std::filesystem::create_directories(folder);
    testing::SetFloatImage(&displacement, 2, 2, 1);
    cv::Mat d = lw::PlaneMat(&displacement, 0);
    d.at<cv::Vec3f>(0, 0) = {0.5f, 0.25f, 2.0f};
    d.at<cv::Vec3f>(0, 1) = {-0.5f, 0.0f, 2.0f};
    d.at<cv::Vec3f>(1, 0) = {0.0f, 1.0f, 0.5f};  // weight 0.5: not counted in the tables
    d.at<cv::Vec3f>(1, 1) = {1.0f, 0.5f, 1.0f};
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(SurveyFilesTest, TablesHoldWhereEachPixelLands) {
  const std::string x = SurveyFileName(prefix, "%sDisplacement_[%s]_X.txt", "Projector 1");
  const std::string y = SurveyFileName(prefix, "%sDisplacement_[%s]_Y.txt", "Projector 1");
  EXPECT_EQ(x, prefix + "Displacement_[Projector 1]_X.txt");
  EXPECT_EQ(PoseMatchReportName(prefix, "P1", "Cam"),
            prefix + "PoseMatch [P1] with Camera [Cam].txt");
  ASSERT_EQ(WriteDisplacementTables(&displacement, x, y), 1);
  EXPECT_EQ(Read(x), "2\r\n2\r\n0.250000000 0.250000000 \r\n-1 1.000000000 \r\n");
  EXPECT_EQ(Read(y), "2\r\n2\r\n0.125000000 0.000000000 \r\n-1 0.750000000 \r\n");

  const std::filesystem::path bmp = folder / "DisplacementDiff_[Projector 1].bmp";
  ASSERT_EQ(WriteDisplacementDiffBitmap(&displacement, bmp.string()), 1);
  cv::Mat picture;
  ASSERT_TRUE(lw::DecodeImageFile(bmp.c_str(), lw::ImageDecoding::kColour, &picture));
  ASSERT_EQ(picture.size(), cv::Size(2, 2));
  // Weighted values -1 .. 1 (value times weight): -1 gives 0, 0 gives 128, 1 gives 255; the
  // third byte is 0.
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 128, 0));
  EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 191, 0));

  const float mx[2] = {-0.5f, 1.25f}, my[2] = {0.0f, 2.0f};
  const std::filesystem::path report = folder / "report.txt";
  ASSERT_EQ(WritePoseMatchReport(report.string(), "pose", mx, my), 1);
  EXPECT_EQ(Read(report),
            "pose\n\nDisplacement min/max differences (in pixel): X=( -0.50000 , 1.25000 ), Y=( "
            "0.00000 , 2.00000 )\n");
}

TEST_F(SurveyFilesTest, AFolderThatCannotBeWrittenKeepsNothing) {
  // Below a plain file no file can be made, whoever runs the test.
  const std::filesystem::path blocked = folder / "file";
  std::ofstream(blocked) << "x";
  const std::string bad = blocked.string() + "/";
  EXPECT_EQ(WriteDisplacementTables(&displacement, bad + "X.txt", bad + "Y.txt"), 0);
  EXPECT_EQ(WriteDisplacementDiffBitmap(&displacement, bad + "D.bmp"), 0);
  const float mx[2] = {0, 0};
  EXPECT_EQ(WritePoseMatchReport(bad + "R.txt", "", mx, mx), 0);
  // The X table is not left behind when the Y table fails.
  std::filesystem::create_directories(folder / "ok");
  EXPECT_EQ(
      WriteDisplacementTables(&displacement, (folder / "ok" / "X.txt").string(), bad + "Y.txt"), 0);
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 1u);  // the blocking file alone
}

}  // namespace
}  // namespace LWRunTimeEnvironement
