// Warp grid records measured by the rig: the ideal warp as a grid lands within a hundredth of a
// content pixel, a grid whose points move by two projector pixels is measured as that shift.
#include "core/imaging/grid/rig_warp_grid.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace lw {
namespace {

TEST(RigWarpGrid, TheIdealGridLandsOnTheContentAndAMovedGridIsMeasuredAsMoved) {
  std::string error;
  std::shared_ptr<lwos::rig::VirtualRig> rig =
      lwos::rig::VirtualRig::Create(lwos::rig::DefaultRig(), &error);
  ASSERT_NE(rig, nullptr) << error;
  std::vector<lwos::rig::ContentWarp> warps;
  SLWWarpGrid grids[2];
  for (size_t p = 0; p < 2; ++p) {
    ASSERT_EQ(IdealWarpGrid(*rig, p, 19, 33, &grids[p]), 1);
    EXPECT_EQ(grids[p].points.count, 19 * 33);
    warps.push_back(ContentWarpFromGrid(grids[p], 1920, 1080, 129, 37));
  }
  const lwos::rig::CalibrationMeasures ideal = lwos::rig::MeasureGeometry(*rig, warps);
  std::printf("ideal warp grid: %.5f px RMS, %.5f px max\n", ideal.geometric.rmsPixels,
              ideal.geometric.maxPixels);
  ASSERT_GT(ideal.geometric.samples, 2000u);
  EXPECT_LT(ideal.geometric.maxPixels, 0.01);
  EXPECT_LT(ideal.misregistration.maxPixels, 0.01);

  // Every point of the first grid two projector pixels further right.
  for (int32_t i = 0; i < grids[0].points.count; ++i) {
    grids[0].points.data[i].Position.X += 2.0f / 1920.0f;
  }
  const std::vector<lwos::rig::ContentWarp> moved = {
      ContentWarpFromGrid(grids[0], 1920, 1080, 129, 37), lwos::rig::ContentWarp()};
  const lwos::rig::CalibrationMeasures m = lwos::rig::MeasureGeometry(*rig, moved);
  EXPECT_NEAR(m.geometric.rmsMm, 2 * 2000.0 / 1920.0, 0.01);

  SLWWarpGrid points;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&points, 1.0f, 1, 0, 2, 2), 1);  // the five-point list
  EXPECT_TRUE(ContentWarpFromGrid(points, 1920, 1080, 9, 9).pixels.empty());
}

}  // namespace
}  // namespace lw
