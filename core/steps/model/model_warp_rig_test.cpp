// The warp of the 3D-model computation on the virtual rig with a mesh screen: a box corner (a
// back wall and a side wall) read from a model file as the rig reads it, rendered by the real
// display output on the rig's projector from that projector's own pose and lens, its view
// widened by the margins. The position map of the display's mesh is held against the surface
// points the rig's projector really lights at the same pixel corners, and the content
// coordinates against the model's texture.
#include "core/steps/model/model_warp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/imaging/model3d/mesh_cache_file.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "core/steps/model/model_compute_maps.h"
#include "core/steps/model/model_rig_test_support.h"
#include "platform/rig/rig_screen.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::BoxCornerRig;
using step_testing::kWait;
using step_testing::ProjectorPose;
using step_testing::ScreenMesh;

class ModelWarpRigTest : public step_testing::RigStepFixture<> {
 protected:
  void SetUp() override { SetUpRig(BoxCornerRig()); }

  // The rig's display output renders mesh from pose at in's size, culling nothing.
  SLWModelWarpInput WarpInput(const lw::SLWModelMesh& mesh, const lw::SLWPoseRecord& pose,
                              const lwos::rig::Intrinsics& in) const {
    SLWModelWarpInput input;
    input.renderer = output;
    input.mesh = &mesh;
    input.pose = &pose;
    input.width = in.width;
    input.height = in.height;
    input.drawWord = 1.0f;  // no culling
    input.timeout = kWait;
    return input;
  }
};

TEST_F(ModelWarpRigTest, TheDisplaysMeshCornersLieWhereTheRigsProjectorLightsTheBoxCorner) {
  const auto started = std::chrono::steady_clock::now();
  lw::SLWModelMesh mesh;
  ScreenMesh(rig->model().screen, &mesh);
  const lw::SLWPoseRecord pose = ProjectorPose(rig->geometry(), kProjector);
  const lwos::rig::Intrinsics& in = rig->model().projectors[kProjector].intrinsics;
  SLWModelWarpInput input = WarpInput(mesh, pose, in);
  SLWModelWarp warp;
  int error = 0;
  ASSERT_EQ(WarpModelDisplay(input, &warp, &error), 1) << error;
  // The default expansion: one pixel on every side.
  EXPECT_EQ(warp.K.desc.Width, in.width + 2);
  EXPECT_EQ(warp.K.desc.Height, in.height + 2);
  ASSERT_EQ(warp.P.desc.Width, in.width + 1);
  ASSERT_EQ(warp.P.desc.Height, in.height + 1);

  // Every corner of the display's pixels against the point the rig's projector lights there.
  double sum = 0, worst = 0, worstTexture = 0;
  int32_t compared = 0, side = 0;
  for (int32_t y = 0; y <= in.height; ++y) {
    const auto* p = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&warp.P, 0)->data +
                                                   static_cast<size_t>(y) * warp.P.desc.BytPerLn);
    for (int32_t x = 0; x <= in.width; ++x, p += 4) {
      ASSERT_GT(p[3], 0.5f) << x << "," << y << ": the box corner fills the view";
      cv::Vec3d lit;
      if (!rig->geometry().ProjectorPixelToSurface(kProjector, {x - 0.5, y - 0.5}, &lit)) continue;
      const double e = cv::norm(cv::Vec3d(p[0], p[1], p[2]) - lit);
      // Pixels whose corner lies on the walls' seam may take either wall's point.
      sum += e * e;
      worst = std::max(worst, e);
      ++compared;
      side += lit[0] > 1199.0 ? 1 : 0;
    }
  }
  for (int32_t y = 0; y < in.height; ++y) {
    const auto* t = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&warp.T, 0)->data +
                                                   static_cast<size_t>(y) * warp.T.desc.BytPerLn);
    const auto* s = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&warp.S, 0)->data +
                                                   static_cast<size_t>(y) * warp.S.desc.BytPerLn);
    for (int32_t x = 0; x < in.width; ++x, t += 3, s += 3) {
      ASSERT_EQ(t[2], 1.0f) << x << "," << y;
      if (s[0] > 1199.0f) continue;  // the texture is the back wall's
      worstTexture = std::max({worstTexture, std::fabs(t[0] - (s[0] + 2400) / 3600.0),
                               std::fabs(t[1] - (1200 - s[1]) / 2400.0)});
    }
  }
  const double rms = std::sqrt(sum / std::max(compared, 1));
  std::printf(
      "[ figures  ] 3D-model warp of a %dx%d display on a box corner (%d corners, %d on the side "
      "wall): mesh corners %.3f mm RMS, %.3f mm max from the rig's lit points; content "
      "coordinates %.5f max; %.2f s\n",
      in.width, in.height, compared, side, rms, worst, worstTexture,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  EXPECT_GT(compared, (in.width + 1) * (in.height + 1) * 9 / 10);
  EXPECT_GT(side, compared / 10) << "the view reaches the side wall";
  EXPECT_LT(rms, 1.0);
  EXPECT_LT(worstTexture, 1e-3);

  // The display's mesh over its corners, whole and in bands of 40 rows (39 cells) sharing their
  // edge rows: the same triangles, the shared rows' vertices twice; kept in its cache file.
  lw::SLWModelMesh whole, banded;
  ASSERT_EQ(BuildDisplayMesh(warp.P, false, 0, &whole, &error), 1) << error;
  const int32_t bandRows = SubMeshBandRows(in.width, 40 * (in.width + 1));
  ASSERT_EQ(bandRows, 40);
  ASSERT_EQ(BuildDisplayMesh(warp.P, true, 40 * (in.width + 1), &banded, &error), 1) << error;
  const int32_t cells = in.width * in.height;
  EXPECT_EQ(whole.indices.count, 6 * cells);
  EXPECT_EQ(banded.indices.count, 6 * cells);
  EXPECT_EQ(whole.vertices.count, (in.width + 1) * (in.height + 1));
  const int32_t bands = (in.height + 38) / 39;
  EXPECT_EQ(banded.parts.count, bands);
  EXPECT_EQ(banded.vertices.count, (in.width + 1) * (in.height + bands));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("model_warp_rig_test_" + std::to_string(getpid()) + ".dpp.mesh"))
                               .string();
  ASSERT_EQ(lw::WriteMeshCacheFile(&banded, path.c_str()), 1);
  lw::SLWModelMesh read;
  ASSERT_EQ(lw::ReadMeshCacheFile(&read, path.c_str(), &error), 1) << error;
  std::filesystem::remove(path);
  EXPECT_EQ(read.vertices.count, banded.vertices.count);
  EXPECT_EQ(read.parts.count, bands);
}

TEST_F(ModelWarpRigTest, TheOtherDisplaysMeshCoversWhatItsProjectorLightsInThisView) {
  // Display 1's mesh from its own warp, then seen from display 2's pose: covered exactly where
  // the rig's projector 1 lights the surface point that projector 2's pixel lights.
  lw::SLWModelMesh model;
  ScreenMesh(rig->model().screen, &model);
  const lw::SLWPoseRecord first = ProjectorPose(rig->geometry(), 0);
  const lw::SLWPoseRecord second = ProjectorPose(rig->geometry(), kProjector);
  const lwos::rig::Intrinsics& in0 = rig->model().projectors[0].intrinsics;
  const lwos::rig::Intrinsics& in1 = rig->model().projectors[kProjector].intrinsics;
  SLWModelWarpInput input = WarpInput(model, first, in0);
  SLWModelWarp warp;
  int error = 0;
  ASSERT_EQ(WarpModelDisplay(input, &warp, &error), 1) << error;
  lw::SLWModelMesh firstMesh;
  ASSERT_EQ(BuildDisplayMesh(warp.P, false, 0, &firstMesh, &error), 1) << error;

  input.mesh = &firstMesh;
  input.pose = &second;
  input.width = in1.width;
  input.height = in1.height;
  const float margins[4] = {1, 1, 1, 1};
  lw::SLWImage K, coverage;
  int32_t plane = -1;
  ASSERT_EQ(AddCoveragePlane(input, margins, &K, &coverage, &plane, &error), 1) << error;
  EXPECT_EQ(plane, 0);
  ASSERT_EQ(coverage.desc.Width, in1.width + 2);
  // Against the truth, leaving out the pixels within 1.5 pixels of projector 1's frame.
  int32_t agree = 0, compared = 0, covered = 0;
  for (int32_t y = 0; y < in1.height; ++y) {
    const auto* c = reinterpret_cast<const float*>(
        lw::SLWImage::GetPlane(&coverage, 0)->data +
        static_cast<size_t>(y + 1) * coverage.desc.BytPerLn);
    for (int32_t x = 0; x < in1.width; ++x) {
      cv::Vec3d lit;
      if (!rig->geometry().ProjectorPixelToSurface(kProjector, {x - 0.5, y - 0.5}, &lit)) continue;
      cv::Point2d other;
      const bool reaches = rig->geometry().SurfaceToProjector(0, lit, &other);
      const double inside = std::min({other.x + 0.5, other.y + 0.5, in0.width - 0.5 - other.x,
                                      in0.height - 0.5 - other.y});
      if (reaches && std::fabs(inside) < 1.5) continue;
      const bool truth = reaches && inside > 0;
      const bool seen = c[x + 1] > 0.5f;
      agree += truth == seen ? 1 : 0;
      covered += seen ? 1 : 0;
      ++compared;
    }
  }
  std::printf("[ figures  ] coverage of display 1's mesh in display 2's view: %d of %d pixels "
              "agree with the rig (%d covered)\n",
              agree, compared, covered);
  EXPECT_GT(covered, compared / 10) << "the views overlap";
  EXPECT_GE(agree, compared - compared / 1000);
  // A mesh the view does not see adds no plane.
  lw::SLWPoseRecord away = second;
  for (int k = 0; k < 3; ++k) away.vViewDir[k] = -away.vViewDir[k];
  input.pose = &away;
  EXPECT_EQ(AddCoveragePlane(input, margins, &K, &coverage, &plane, &error), 0);
  EXPECT_EQ(lw::SLWImage::PlaneCount(&coverage), 1);
}

// Through an observer (display 1's pose) the texture coordinates of display 2 are where the
// observer sees each model point: against where the rig's projector 1 sees the point that
// projector 2's pixel lights. The blank map of the rendering is written beside the base name.
TEST_F(ModelWarpRigTest, ThroughAnObserverEachPixelGetsWhereTheObserverSeesItsPoint) {
  lw::SLWModelMesh mesh;
  ScreenMesh(rig->model().screen, &mesh);
  const lw::SLWPoseRecord observer = ProjectorPose(rig->geometry(), 0);
  const lw::SLWPoseRecord pose = ProjectorPose(rig->geometry(), kProjector);
  const lwos::rig::Intrinsics& in = rig->model().projectors[kProjector].intrinsics;
  const lwos::rig::Intrinsics& seen = rig->model().projectors[0].intrinsics;
  const std::string base = (std::filesystem::temp_directory_path() /
                            ("model_warp_rig_test_observer_" + std::to_string(getpid())))
                               .string();
  SLWModelWarpInput input = WarpInput(mesh, pose, in);
  input.observer = &observer;
  input.blankMapBase = base.c_str();
  SLWModelWarp warp;
  int error = 0;
  ASSERT_EQ(WarpModelDisplay(input, &warp, &error), 1) << error;
  EXPECT_EQ(lw::SLWImage::PlaneCount(&warp.K), 1) << "positions only";
  EXPECT_TRUE(std::filesystem::exists(base + "_BlankMap.bmp"));
  std::filesystem::remove(base + "_BlankMap.bmp");
  for (const char* written : {"_BlankMap.Fixed.bmp", "_BlankMap.HolesMsk.bmp", "_BlankMap.Holes.bmp"})
    std::filesystem::remove(base + written);
  ASSERT_EQ(warp.T.desc.Width, in.width);
  double worst = 0;
  int32_t compared = 0;
  for (int32_t y = 0; y < in.height; ++y) {
    const auto* t = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&warp.T, 0)->data +
                                                   static_cast<size_t>(y) * warp.T.desc.BytPerLn);
    for (int32_t x = 0; x < in.width; ++x, t += 3) {
      cv::Vec3d lit;
      cv::Point2d q;
      // S, like P, samples the rendering at the pixel's corner.
      if (!rig->geometry().ProjectorPixelToSurface(kProjector, {x - 0.5, y - 0.5}, &lit) ||
          !rig->geometry().SurfaceToProjector(0, lit, &q) || q.x < 0 || q.y < 0 ||
          q.x > seen.width - 1 || q.y > seen.height - 1 || std::fabs(lit[0] - 1200) < 5) {
        continue;
      }
      ASSERT_EQ(t[2], 1.0f) << x << "," << y;
      worst = std::max({worst, std::fabs(t[0] - (q.x + 0.5) / seen.width),
                        std::fabs(t[1] - (q.y + 0.5) / seen.height)});
      ++compared;
    }
  }
  std::printf(
      "[ figures  ] observer texture coordinates of display 2 through display 1: %d "
      "pixels, %.5f max from the rig (%.2f observer pixels)\n",
      compared, worst, worst * seen.width);
  EXPECT_GT(compared, in.width * in.height / 10) << "the views overlap";
  EXPECT_LT(worst * seen.width, 0.5);
}

TEST_F(ModelWarpRigTest, AWarpWithoutRendererOrUsablePoseFails) {
  lw::SLWModelMesh mesh;
  ScreenMesh(rig->model().screen, &mesh);
  lw::SLWPoseRecord pose = ProjectorPose(rig->geometry(), kProjector);
  SLWModelWarpInput input;
  input.mesh = &mesh;
  input.pose = &pose;
  input.width = 480;
  input.height = 270;
  SLWModelWarp warp;
  int error = 0;
  EXPECT_EQ(WarpModelDisplay(input, &warp, &error), -1);
  EXPECT_EQ(error, kErrWarpNoRenderer);
  input.renderer = output;
  pose.vViewSize[0] = 0;
  EXPECT_EQ(WarpModelDisplay(input, &warp, &error), -1);
  EXPECT_EQ(error, 13);
  // A mesh the view does not see: the rendering is empty, so is every map.
  pose = ProjectorPose(rig->geometry(), kProjector);
  for (int k = 0; k < 3; ++k) pose.vViewDir[k] = -pose.vViewDir[k];
  input.timeout = kWait;
  ASSERT_EQ(WarpModelDisplay(input, &warp, &error), 1) << error;
  const auto* p = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&warp.P, 0)->data);
  EXPECT_EQ(p[3], 0.0f);
  lw::SLWModelMesh none;
  EXPECT_EQ(BuildDisplayMesh(warp.P, false, 0, &none, &error), 0);
  EXPECT_EQ(error, 21);
  EXPECT_EQ(BuildDisplayMesh(warp.P, true, 1000, &none, &error), 0);
  EXPECT_EQ(none.vertices.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
