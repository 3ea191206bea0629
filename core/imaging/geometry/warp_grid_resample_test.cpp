#include <gtest/gtest.h>

#include <cmath>

#include "core/imaging/grid/warp_grid.h"

namespace lw {
namespace {

TEST(WarpGridResample, PositionSpaceOfAGeneratedGrid) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.5f, kGridTopoRegular, 2, 2, 2), 1);
  grid.prjRatio = 1.25f;
  grid.bKeepRatio = 1;
  ASSERT_EQ(SLWWarpGrid::ResamplePositionSpace(&grid, 5, 4), 1);
  ASSERT_EQ(grid.points.count, 20);
  EXPECT_EQ(grid.qPtRows, 5u);
  EXPECT_EQ(grid.qPtCols, 4u);
  EXPECT_EQ(grid.tPtInterpolate, 0);
  EXPECT_EQ(grid.viewRatio, 1.5f);
  EXPECT_EQ(grid.prjRatio, 1.25f);
  EXPECT_EQ(grid.bKeepRatio, 0);
  EXPECT_EQ(grid.bDummyVC, 0);
  for (uint32_t i = 0; i < 5; ++i) {
    for (uint32_t j = 0; j < 4; ++j) {
      const SLWGridEntry& p = grid.points.data[i * 4 + j];
      EXPECT_NEAR(p.Texture.X, j / 3.0, 1e-5) << i << ", " << j;
      EXPECT_NEAR(p.Texture.Y, i / 4.0, 1e-5);
      EXPECT_EQ(p.Texture.Z, 1.0f);
      EXPECT_NEAR(p.Position.X, j / 3.0 - 0.5, 1e-6);
      EXPECT_NEAR(p.Position.Y, 0.5 - i / 4.0, 1e-6);
      const int32_t edges = (i == 0 ? 2 : i == 4 ? 16 : 0) + (j == 0 ? 4 : j == 3 ? 8 : 0);
      EXPECT_EQ(p.fPos, edges);
      EXPECT_EQ(p.fUse, 0);
    }
  }
}

// A grid whose corners' textures are a perspective view: the texture-space form spaces the new
// points evenly in texture and maps them back to positions on the same homography.
TEST(WarpGridResample, TextureSpaceInvertsTheCornerMap) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, kGridTopoRegular, 0, 2, 2), 1);
  const float kTextures[4][2] = {{0.1f, 0.2f}, {0.8f, 0.1f}, {0.2f, 0.9f}, {0.9f, 0.7f}};
  for (int k = 0; k < 4; ++k) {
    grid.points.data[k].Texture.X = kTextures[k][0];
    grid.points.data[k].Texture.Y = kTextures[k][1];
  }
  SLWWarpGrid copy;
  ASSERT_EQ(SLWWarpGrid::CopyFrom(&copy, &grid), 1);
  ASSERT_EQ(SLWWarpGrid::ResampleTextureSpace(&grid, 3, 3), 1);
  ASSERT_EQ(grid.points.count, 9);
  // Texture spacing is the axis-aligned rectangle between TL and BR.
  EXPECT_NEAR(grid.points.data[4].Texture.X, 0.5, 1e-6);
  EXPECT_NEAR(grid.points.data[4].Texture.Y, 0.45, 1e-6);
  EXPECT_NEAR(grid.points.data[0].Position.X, -0.5, 1e-5);
  EXPECT_NEAR(grid.points.data[0].Position.Y, 0.5, 1e-5);
  EXPECT_NEAR(grid.points.data[8].Position.X, 0.5, 1e-5);
  EXPECT_NEAR(grid.points.data[8].Position.Y, -0.5, 1e-5);
  // Resampling the original in position space and comparing at the shared corners.
  ASSERT_EQ(SLWWarpGrid::ResamplePositionSpace(&copy, 0, 1), 1);
  ASSERT_EQ(copy.points.count, 4) << "rows 0 and columns 1 give 2 x 2";
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(copy.points.data[k].Texture.X, kTextures[k][0], 1e-5);
    EXPECT_NEAR(copy.points.data[k].Texture.Y, kTextures[k][1], 1e-5);
  }
}

TEST(WarpGridResample, RefusalsAndFailures) {
  // Not four corners: refused, grid unchanged.
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, kGridTopoRegular, 0, 3, 3), 1);
  grid.points.data[8].fPos = 16;
  EXPECT_EQ(SLWWarpGrid::ResamplePositionSpace(&grid, 4, 4), 0);
  EXPECT_EQ(SLWWarpGrid::ResampleTextureSpace(&grid, 4, 4), 0);
  EXPECT_EQ(grid.points.count, 9);
  grid.points.data[4].fPos = 6 + 24;  // a fifth point with row and column bits
  grid.points.data[8].fPos = 24;
  EXPECT_EQ(SLWWarpGrid::ResamplePositionSpace(&grid, 4, 4), 0);
  EXPECT_EQ(grid.qPtRows, 3u);
  SLWWarpGrid list;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&list, 1.0f, kGridTopoPointList, 0, 0, 0), 1);
  EXPECT_EQ(SLWWarpGrid::ResamplePositionSpace(&list, 4, 4), 0);
  EXPECT_EQ(SLWWarpGrid::ResamplePositionSpace(nullptr, 4, 4), 0);

  // Collinear corner textures: no homography, the grid is cleared.
  for (bool textureSpace : {false, true}) {
    SLWWarpGrid flat;
    ASSERT_EQ(SLWWarpGrid::InitRegular(&flat, 1.5f, kGridTopoRegular, 0, 2, 2), 1);
    for (int k = 0; k < 4; ++k) {
      flat.points.data[k].Texture = {0.25f * k, 0.25f * k, 1.0f};
    }
    const int result = textureSpace ? SLWWarpGrid::ResampleTextureSpace(&flat, 3, 3)
                                    : SLWWarpGrid::ResamplePositionSpace(&flat, 3, 3);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(flat.points.count, 0);
    EXPECT_EQ(flat.tPtTopo, kGridTopoEmpty);
    EXPECT_EQ(flat.viewRatio, 1.0f);
  }
  // A point count the storage cannot hold: cleared with -1.
  SLWWarpGrid big;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&big, 1.0f, kGridTopoRegular, 0, 2, 2), 1);
  EXPECT_EQ(SLWWarpGrid::ResamplePositionSpace(&big, 0x10000, 0x10000), -1);
  EXPECT_EQ(big.points.count, 0);
}

}  // namespace
}  // namespace lw
