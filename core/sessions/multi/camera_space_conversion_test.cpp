// The camera-space conversion map: accumulated from the displays' earlier maps (cell weights
// split per axis, nothing past the last column), finished and registered with the camera (or
// nothing kept when its folder cannot be written), and a record's map and a grid image's
// texture coordinates converted through it.
#include "core/sessions/multi/camera_space_conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/agents/data_set_test_support.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/sessions/multi/multi_result_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kColumns = 10, kRows = 4;

// A conversion of a kColumns x kRows camera into a 20 x 8 destination, its map zeroed.
void MakeConversion(lw::SLWCameraSpaceConversion* c) {
  std::snprintf(c->szCameraName, sizeof c->szCameraName, "%s", "New camera");
  c->entry.tConvert = lw::kCameraSpaceConvertByMapFile;
  c->entry.width = kColumns;
  c->entry.height = kRows;
  c->entry.widthDst = 20;
  c->entry.heightDst = 8;
  std::snprintf(c->entry.szDescDst, sizeof c->entry.szDescDst, "%s", "Old camera");
  std::snprintf(c->entry.szMapFile, sizeof c->entry.szMapFile, "%s", "convert.map");
  lw::CreateAnalysisImage(&c->map, kColumns, kRows, lw::LW_PF_FLOAT_RGBA, 1, 1);
}

// A record whose projector map (4 x 1) points at the given camera positions, and its reference.
struct Display {
  lw::SLWCalibData record;
  lw::SLWImage reference;
  explicit Display(const std::vector<cv::Vec3f>& points, cv::Vec3f earlier) {
    record.MethDesc.tCorrColor = 0;
    testing::SetFloatImage(&record.PrjBmp, static_cast<int32_t>(points.size()), 1, 1);
    testing::SetFloatImage(&reference, static_cast<int32_t>(points.size()), 1, 1);
    for (size_t i = 0; i < points.size(); ++i) {
      lw::PlaneMat(&record.PrjBmp, 0).at<cv::Vec3f>(0, static_cast<int>(i)) = points[i];
      lw::PlaneMat(&reference, 0).at<cv::Vec3f>(0, static_cast<int>(i)) = earlier;
    }
  }
};

TEST(CameraSpaceConversionTest, AccumulatesPerAxisAndLeavesTheLastColumnAlone) {
  lw::SLWCameraSpaceConversion c;
  MakeConversion(&c);
  // x = 1.0 is outside; x = 0.99 lies in column 9 (fraction 0.9) with no column 10; y = 0.5 is
  // row 2 exactly.
  Display d({{1.0f, 0.5f, 1}, {0.99f, 0.5f, 1}, {0.99f, 0.5f, 0}}, {0.2f, 0.6f, 1});
  ASSERT_EQ(AccumulateReferenceMap(&c, &d.reference, &d.record), 1);
  const cv::Mat m = lw::PlaneMat(&c.map, 0);
  const cv::Vec4f cell = m.at<cv::Vec4f>(2, 9);
  EXPECT_NEAR(cell[2], 0.1f, 1e-5);  // x weight 1 - 0.9
  EXPECT_NEAR(cell[3], 1.0f, 1e-5);  // y weight 1 - 0
  EXPECT_NEAR(cell[0], 0.2f * 0.1f, 1e-6);
  EXPECT_NEAR(cell[1], 0.6f, 1e-6);
  EXPECT_NEAR(m.at<cv::Vec4f>(3, 9)[3], 0.0f, 1e-6);  // fraction 0 in y
  // Only those two cells got anything: the row below its x share alone.
  EXPECT_EQ(cv::countNonZero(m.reshape(1) != 0), 4 + 2);
  // Maps of another size are refused.
  lw::SLWImage small;
  testing::SetFloatImage(&small, 2, 1, 1);
  EXPECT_EQ(AccumulateReferenceMap(&c, &small, &d.record), 0);
}

class FinishTest : public testing::DataSetTest {
 protected:
  std::unique_ptr<testing::TestAgent> display = MakeAgent("DX_Projektor_1");
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_convert_" + std::to_string(::getpid()));
  // What the camera got registered, as the front-end object would keep it.
  std::string registeredCamera;
  lw::SLWCameraSpaceConvertParam registered{};
  CameraSpaceRegistration Registration() {
    return [this](const lw::SLWCameraSpaceConvertParam& entry, const char* camera) {
      registered = entry;
      registeredCamera = camera;
      return true;
    };
  }

  void SetUp() override { std::filesystem::create_directories(folder); }
  void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(FinishTest, SavesAndRegistersAFewCellsAsTheyAreOrNothingInAnUnwritableFolder) {
  lw::SLWCameraSpaceConversion c;
  MakeConversion(&c);
  cv::Mat m = lw::PlaneMat(&c.map, 0);
  m.at<cv::Vec4f>(1, 1) = {0.5f, 0.25f, 2.0f, 1.0f};  // two valid cells: no interpolation
  m.at<cv::Vec4f>(1, 2) = {0.3f, 0.3f, 1.0f, 1.0f};
  m.at<cv::Vec4f>(2, 2) = {0.3f, 0.3f, 1.0f, 0.0f};  // one weight missing: invalid
  // A folder below a plain file cannot hold the map.
  const std::filesystem::path blocked = folder / "file";
  std::FILE* f = std::fopen(blocked.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  int32_t saved = -1;
  lw::SLWCameraSpaceConversion copy;
  MakeConversion(&copy);
  lw::CopyImage(&c.map, &copy.map);
  EXPECT_EQ(
      FinishCameraSpaceMap(&saved, &copy, display.get(), blocked.string() + "/", Registration()),
      0);
  EXPECT_EQ(saved, 0);
  EXPECT_TRUE(registeredCamera.empty());

  ASSERT_EQ(FinishCameraSpaceMap(&saved, &c, display.get(), folder.string() + "/", Registration()),
            1);
  EXPECT_EQ(saved, 1);
  lw::SLWImage stored;
  ASSERT_EQ(lw::ReadImageFile((folder / "convert.map").c_str(), &stored), 1);
  const cv::Mat s = lw::PlaneMat(&stored, 0);
  EXPECT_EQ(s.at<cv::Vec4f>(1, 1), cv::Vec4f(0.25f, 0.25f, 0.0f, 1.0f));
  EXPECT_EQ(s.at<cv::Vec4f>(2, 2), cv::Vec4f(0, 0, 0, 0));
  EXPECT_EQ(registeredCamera, "New camera");
  EXPECT_STREQ(registered.szMapFile, "convert.map");
  // A camera that does not take it leaves the map unregistered.
  EXPECT_EQ(FinishCameraSpaceMap(&saved, &c, display.get(), folder.string() + "/",
                                 [](const auto&, const char*) { return false; }),
            0);
  EXPECT_EQ(saved, 0);
  // Without a display output nothing is finished.
  EXPECT_EQ(FinishCameraSpaceMap(&saved, &c, nullptr, folder.string() + "/", Registration()), 0);
}

TEST_F(FinishTest, ConvertsMapPointsAndGridTexturesWhereTheMapReaches) {
  lw::SLWCameraSpaceConversion c;
  MakeConversion(&c);
  cv::Mat m = lw::PlaneMat(&c.map, 0);
  // The left half of the camera maps to (0.7, 0.1); the right half is not reached.
  for (int32_t y = 0; y < kRows; ++y) {
    for (int32_t x = 0; x < kColumns / 2; ++x) m.at<cv::Vec4f>(y, x) = {0.7f, 0.1f, 0.0f, 1.0f};
  }
  Display d({{0.1f, 0.5f, 1}, {0.9f, 0.5f, 1}}, {0, 0, 1});
  ASSERT_EQ(ConvertThroughCameraSpaceMap(&d.record, display.get(), &c, 0), 1);
  const cv::Mat p = lw::PlaneMat(&d.record.PrjBmp, 0);
  EXPECT_EQ(p.at<cv::Vec3f>(0, 0), cv::Vec3f(0.7f, 0.1f, 1.0f));
  EXPECT_EQ(p.at<cv::Vec3f>(0, 1)[2], 0.0f);
  EXPECT_EQ(lw::SLWImage::GetPlane(&d.record.PrjBmp, 0)->userWord, 1);

  lw::SLWImage grid;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, 3, 2, lw::LW_PF_WARP_GRID, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&grid, &desc, 1), 1);
  auto* g = reinterpret_cast<lw::SLWGridEntry*>(lw::SLWImage::GetPlane(&grid, 0)->data);
  const float u[6] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.9f};
  for (int i = 0; i < 6; ++i) {
    lw::InitGridEntry(&g[i]);
    g[i].fUse = 1;
    g[i].Texture = {u[i], 0.5f, 1.0f};
  }
  ASSERT_EQ(RemapGridTexture(&grid, &c), 1);
  EXPECT_FLOAT_EQ(g[1].Texture.X, 0.1f);  // row 0 and column 0 keep camera space
  EXPECT_FLOAT_EQ(g[3].Texture.X, 0.1f);
  EXPECT_FLOAT_EQ(g[4].Texture.X, 0.7f);
  EXPECT_FLOAT_EQ(g[4].Texture.Y, 0.1f);
  EXPECT_FLOAT_EQ(g[5].Texture.X, 0.9f);  // not reached: no longer used
  EXPECT_EQ(g[5].fUse & 1, 0);
}

TEST_F(FinishTest, ContentSpaceConversionTakesPositionsAndSecondMappings) {
  // A content space whose camera image gives every camera position the 3D point (1, 2, 3) and,
  // in the left half, the content position (0.3, 0.6).
  lw::SLWContentSpace3DConvert convert;
  convert.cntSpaceW = 64;
  convert.cntSpaceH = 32;
  ASSERT_EQ(lw::CreateAnalysisImage(&convert.CamBm, kColumns, kRows, lw::LW_PF_FLOAT_RGBA, 2, 1),
            1);
  lw::PlaneMat(&convert.CamBm, 0).setTo(cv::Scalar(1, 2, 3, 1));
  lw::PlaneMat(&convert.CamBm, 1)(cv::Rect(0, 0, kColumns / 2, kRows))
      .setTo(cv::Scalar(0.3, 0.6, 0, 1));
  lw::MarkAnalysisPlaneFilled(&convert.CamBm, 0);
  lw::MarkAnalysisPlaneFilled(&convert.CamBm, 1);
  Display d({{0.1f, 0.5f, 1}, {0.9f, 0.5f, 1}, {0.5f, 0.5f, 0}}, {0, 0, 1});
  EXPECT_EQ(ConvertThroughContent3D(&d.record, nullptr, &convert, 0), 0);
  ASSERT_EQ(ConvertThroughContent3D(&d.record, display.get(), &convert, 0), 1);
  ASSERT_GE(lw::SLWImage::PlaneCount(&d.record.PrjBmp), 5);
  const cv::Mat positions = lw::PlaneMat(&d.record.PrjBmp, 4);
  EXPECT_EQ(positions.at<cv::Vec3f>(0, 0), cv::Vec3f(1, 2, 3));
  EXPECT_EQ(positions.at<cv::Vec3f>(0, 2), cv::Vec3f(0, 0, 0));  // not a valid point
  EXPECT_EQ(lw::SLWImage::GetPlane(&d.record.PrjBmp, 4)->userWord, 4);
  const cv::Mat map = lw::PlaneMat(&d.record.PrjBmp, 0);
  EXPECT_EQ(map.at<cv::Vec3f>(0, 0), cv::Vec3f(0.3f, 0.6f, 1.0f));
  EXPECT_EQ(map.at<cv::Vec3f>(0, 1), cv::Vec3f(0, 0, 0));  // no second mapping there
}

}  // namespace
}  // namespace LWRunTimeEnvironement
