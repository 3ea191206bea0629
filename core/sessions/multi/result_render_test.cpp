// The result functions' drawing through a display output on the test's X server (message 32):
// the camera-space conversion map's gaps filled between the cells the displays reached, and a
// grid record's blend source drawn from its grid image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/render/image_job_test_support.h"
#include "core/sessions/compound/blend_sources.h"
#include "core/sessions/multi/camera_space_conversion.h"

namespace LWRunTimeEnvironement {
namespace {

class ResultRenderTest : public output_testing::ImageJobOutputTest {};

TEST_F(ResultRenderTest, TheConversionMapIsFilledBetweenTheReachedCells) {
  constexpr int32_t kSide = 16;
  lw::SLWCameraSpaceConversion c;
  std::snprintf(c.szCameraName, sizeof c.szCameraName, "%s", "New camera");
  c.entry.tConvert = lw::kCameraSpaceConvertByMapFile;
  c.entry.width = c.entry.height = kSide;
  c.entry.widthDst = c.entry.heightDst = 32;
  std::snprintf(c.entry.szDescDst, sizeof c.entry.szDescDst, "%s", "Old camera");
  std::snprintf(c.entry.szMapFile, sizeof c.entry.szMapFile, "%s", "filled.map");
  ASSERT_EQ(lw::CreateAnalysisImage(&c.map, kSide, kSide, lw::LW_PF_FLOAT_RGBA, 1, 1), 1);
  // Every fourth cell was reached; each holds the earlier camera position x / 32, y / 32.
  cv::Mat m = lw::PlaneMat(&c.map, 0);
  for (int32_t y = 0; y < kSide; y += 4) {
    for (int32_t x = 0; x < kSide; x += 4) {
      m.at<cv::Vec4f>(y, x) = {x / 32.0f, y / 32.0f, 1.0f, 1.0f};
    }
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_render_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  int32_t saved = 0;
  EXPECT_EQ(FinishCameraSpaceMap(&saved, &c, output, folder.string() + "/",
                                 [](const auto&, const char*) { return true; }),
            1);
  EXPECT_EQ(saved, 1);
  // A cell between the reached ones is filled with the interpolated position.
  const cv::Vec4f between = m.at<cv::Vec4f>(6, 6);
  EXPECT_EQ(between[3], 1.0f);
  EXPECT_NEAR(between[0], 6 / 32.0f, 0.01f);
  EXPECT_NEAR(between[1], 6 / 32.0f, 0.01f);
  std::filesystem::remove_all(folder);
}

// A display measured by a new camera, as the session hands its result over: the projector map
// (8 x 8, seen in the middle half of the camera) and the camera-side map as the fourth camera
// plane. Through a conversion into a destination of twice the camera's size the camera side is
// drawn anew at that size, covering the middle half of it only.
TEST_F(ResultRenderTest, AConvertedDisplaysCameraSideIsDrawnInTheDestinationSpace) {
  constexpr int32_t kCamera = 16, kDestination = 32, kProjector = 8;
  lw::SLWCameraSpaceConversion c;
  std::snprintf(c.szCameraName, sizeof c.szCameraName, "%s", "New camera");
  c.entry.tConvert = lw::kCameraSpaceConvertByMapFile;
  c.entry.width = c.entry.height = kCamera;
  c.entry.widthDst = c.entry.heightDst = kDestination;
  std::snprintf(c.entry.szDescDst, sizeof c.entry.szDescDst, "%s", "Old camera");
  std::snprintf(c.entry.szMapFile, sizeof c.entry.szMapFile, "%s", "same.map");
  ASSERT_EQ(lw::CreateAnalysisImage(&c.map, kCamera, kCamera, lw::LW_PF_FLOAT_RGBA, 1, 1), 1);
  cv::Mat cells = lw::PlaneMat(&c.map, 0);
  for (int32_t y = 0; y < kCamera; ++y) {
    for (int32_t x = 0; x < kCamera; ++x) {
      cells.at<cv::Vec4f>(y, x) = {static_cast<float>(x) / kCamera,
                                   static_cast<float>(y) / kCamera, 0, 1};
    }
  }
  lw::SLWCalibData r;
  r.MethDesc.tCorrColor = 0;
  ASSERT_EQ(lw::CreateAnalysisImage(&r.PrjBmp, kProjector, kProjector, lw::LW_PF_FLOAT_RGB, 4, 1),
            1);
  cv::Mat points = lw::PlaneMat(&r.PrjBmp, 0);
  for (int32_t y = 0; y < kProjector; ++y) {
    for (int32_t x = 0; x < kProjector; ++x) {
      points.at<cv::Vec3f>(y, x) = {0.25f + 0.5f * x / (kProjector - 1),
                                    0.25f + 0.5f * y / (kProjector - 1), 1};
    }
  }
  lw::MarkAnalysisPlaneFilled(&r.PrjBmp, 0);
  ASSERT_EQ(lw::CreateAnalysisImage(&r.CamBmp, kCamera, kCamera, lw::LW_PF_FLOAT_RGB, 4, 1), 1);
  ASSERT_EQ(ConvertThroughCameraSpaceMap(&r, output, &c, 1), 1);
  ASSERT_EQ(r.CamBmp.desc.Width, kDestination);
  ASSERT_EQ(lw::SLWImage::PlaneCount(&r.CamBmp), 4);
  const cv::Mat drawn = lw::PlaneMat(&r.CamBmp, 3);
  EXPECT_GT(drawn.at<cv::Vec3f>(kDestination / 2, kDestination / 2)[2], 0.5f);
  EXPECT_FALSE(drawn.at<cv::Vec3f>(2, 2)[2] > 0.5f);
  EXPECT_FALSE(drawn.at<cv::Vec3f>(kDestination - 3, kDestination - 3)[2] > 0.5f);
  int covered = 0;
  for (auto p = drawn.begin<cv::Vec3f>(); p != drawn.end<cv::Vec3f>(); ++p) covered += (*p)[2] > 0.5f;
  // The middle half in each direction: about a quarter of the destination.
  EXPECT_NEAR(covered, kDestination * kDestination / 4, kDestination * 2);
}

TEST_F(ResultRenderTest, AGridRecordsBlendSourceIsDrawnFromItsGrid) {
  lw::SLWCalibData r;
  r.PrjInfo.resID = 0;
  r.PrjInfo.uidStr[0] = u'D';
  r.MethDesc.tCorrColor = 3;
  r.MethDesc.tCorrGeom = 5;
  lw::SLWWarpGrid::InitRegular(&r.VCDef, 1.0f, lw::kGridTopoRegular, 1, 2, 2);
  ASSERT_EQ(lw::CreateAnalysisImage(&r.PrjBmp, 8, 8, lw::LW_PF_FLOAT_RGB, 1, 1), 1);
  lw::MarkAnalysisPlaneFilled(&r.PrjBmp, 0);
  // Its grid image: the middle half of the view.
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, 2, 2, lw::LW_PF_WARP_GRID, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&r.CamBmp, &desc, 1), 1);
  auto* g = reinterpret_cast<lw::SLWGridEntry*>(lw::SLWImage::GetPlane(&r.CamBmp, 0)->data);
  for (int i = 0; i < 4; ++i) {
    lw::InitGridEntry(&g[i]);
    const float u = static_cast<float>(i % 2), v = static_cast<float>(i / 2);
    g[i].Position = {(u - 0.5f) * 0.5f, (0.5f - v) * 0.5f, 0.0f};
    g[i].Texture = {u, v, 1.0f};
  }
  lw::MarkAnalysisPlaneFilled(&r.CamBmp, 0);
  lw::SLWImage coverage;
  ASSERT_EQ(lw::CreateAnalysisImage(&coverage, 40, 40, lw::LW_PF_FLOAT_RGB, 1, 1), 1);
  ASSERT_EQ(FetchBlendSource(output, &coverage, &r, 1.0f), 1);
  EXPECT_EQ(lw::SLWImage::GetPlane(&coverage, 0)->state, 1);
  const cv::Mat c = lw::PlaneMat(&coverage, 0);
  EXPECT_GT(c.at<cv::Vec3f>(20, 20)[2], 0.5f);  // inside the grid
  EXPECT_LE(c.at<cv::Vec3f>(2, 2)[2], 0.5f);    // outside it
}

}  // namespace
}  // namespace LWRunTimeEnvironement
