// The camera pose of the 3D-model measurement on the virtual rig with a mesh screen: a box
// corner (a back wall and a side wall) read from a model file as the rig reads them, markers on
// both walls, and the handles placed where the rig's camera sees the markers, to a quarter of a
// pixel as the user places them with the arrow keys. The pose from the handles is held against
// the rig's camera: eye within 5 mm, viewing direction and image axes within 0.2 degree.
#include "core/steps/model/model_measure.h"
#include "core/steps/model/model_rig_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rig/rig_screen.h"
#include "platform/rig/rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

TEST(MarkerPoseRig, CameraPoseOnABoxCornerMatchesTheRig) {
  const auto started = std::chrono::steady_clock::now();
  const std::filesystem::path file = step_testing::WriteBoxCorner();
  lwos::rig::RigModel model = lwos::rig::DefaultRig();
  model.screen.kind = lwos::rig::ScreenKind::kMesh;
  model.screen.modelFile = file.string();
  std::string why;
  ASSERT_TRUE(lwos::rig::LoadMeshFile(model.screen.modelFile, &model.screen, &why)) << why;
  std::filesystem::remove(file);
  model.camera.pose.position = {-900, 350, 4300};
  model.camera.pose.target = {200, 0, 600};
  const std::shared_ptr<lwos::rig::VirtualRig> rig = lwos::rig::test::MakeRig(model);
  ASSERT_NE(rig, nullptr);
  const lwos::rig::RigGeometry& g = rig->geometry();
  const lwos::rig::Intrinsics& in = model.camera.intrinsics;

  // Markers on both walls, where the camera sees them.
  const std::vector<cv::Vec3d> markers = {
      {-1800, -900, 0}, {-600, -900, 0},   {600, -900, 0},   {-1800, 900, 0},    {-600, 900, 0},
      {600, 900, 0},    {1200, -800, 700}, {1200, 800, 700}, {1200, -800, 1600}, {1200, 800, 1600}};
  lw::SLWWarpGrid grid;
  ASSERT_EQ(grid.points.Resize(static_cast<int32_t>(markers.size())), 1);
  for (size_t i = 0; i < markers.size(); ++i) {
    cv::Point2d pixel;
    ASSERT_TRUE(g.SurfaceToCamera(markers[i], &pixel)) << i;
    // The handle on a quarter pixel.
    const double u = std::round(pixel.x * 4.0) / 4.0;
    const double v = std::round(pixel.y * 4.0) / 4.0;
    lw::SLWGridEntry& e = grid.points.data[i];
    lw::InitGridEntry(&e);
    e.fPos = static_cast<int32_t>(i + 1);
    e.Position = {static_cast<float>(u / in.width - 0.5), static_cast<float>(0.5 - v / in.height),
                  0.0f};
    e.Texture = {static_cast<float>(markers[i][0]), static_cast<float>(markers[i][1]),
                 static_cast<float>(markers[i][2])};
  }
  grid.tPtTopo = kGridTopoMarkers;

  const lw::SLWIntrinsicParameter lens = step_testing::CameraLens(in);
  lw::SLWPoseRecord pose{};
  int error = 0;
  ASSERT_EQ(ComputeMarkerPose(grid, in.width, in.height, &lens, nullptr, &pose, &error), 1)
      << error;
  ASSERT_TRUE(IsStorablePose(pose));

  const step_testing::CameraPoseErrors errors = step_testing::CameraPoseAgainstRig(pose, g);
  std::printf(
      "[ figures  ] camera pose from %zu markers on a box corner: eye %.2f mm from the rig's, "
      "view %.4f deg, image x %.4f deg, image y %.4f deg; reprojection max %.3f px; %.2f s\n",
      markers.size(), errors.eye, errors.view, errors.x, errors.y, pose.errorMax,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  step_testing::ExpectNearTheRigsCamera(errors);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
