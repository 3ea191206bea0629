/*
 * Checks cropping and corner reduction by tagging each point with its original index, then reading
 * the tags back from the edited grid. That shows which points survived and in what order, while
 * the edge flags and header fields show what was recomputed, kept or reset. Refused calls are
 * checked on grids that are too small, not regular, null or inconsistent.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/imaging/grid/warp_grid.h"

namespace lw {
namespace {

// A regular grid whose points carry their index in the texture Z and a use word.
void MakeGrid(SLWWarpGrid* grid, uint32_t rows, uint32_t cols) {
  ASSERT_EQ(SLWWarpGrid::InitRegular(grid, 1.5f, kGridTopoRegular, 1, rows, cols), 1);
  for (int32_t i = 0; i < grid->points.count; ++i) {
    grid->points.data[i].Texture.Z = static_cast<float>(i);
    grid->points.data[i].fUse = 0x21;
  }
  // These three differ from what a reset leaves, so the tests can tell a kept header from a
  // cleared one.
  grid->prjRatio = 1.25f;
  grid->bKeepRatio = 1;
  grid->camModel.ICImgW = 640;
}

TEST(WarpGridEdit, CropKeepsInnerPointsWithFreshEdgeFlags) {
  SLWWarpGrid grid;
  MakeGrid(&grid, 5, 5);
  const SLWGridEntry* storage = grid.points.data;
  // The top margin of -3 counts as 0, which makes this a crop of nothing.
  EXPECT_EQ(SLWWarpGrid::Crop(&grid, 0, -3, 0, 0), 1);
  EXPECT_EQ(grid.points.data, storage) << "nothing to remove leaves the storage";
  // Columns 5 - 1 - 2 = 2 and rows 5 - 1 = 4 remain.
  ASSERT_EQ(SLWWarpGrid::Crop(&grid, 1, 1, 2, 0), 1);
  ASSERT_EQ(grid.qPtRows, 4u);
  ASSERT_EQ(grid.qPtCols, 2u);
  ASSERT_EQ(grid.points.count, 8);
  const int32_t kEdges[8] = {6, 10, 4, 8, 4, 8, 20, 24};
  for (int32_t i = 0; i < 8; ++i) {
    // Each new row holds two points, so i / 2 is the new row and i % 2 the new column. For i = 7
    // the old index is (1 + 3) * 5 + 1 + 1 = 22.
    const int32_t oldIndex = (1 + i / 2) * 5 + 1 + i % 2;
    EXPECT_EQ(grid.points.data[i].Texture.Z, static_cast<float>(oldIndex)) << i;
    EXPECT_EQ(grid.points.data[i].fPos, kEdges[i]) << i;
    EXPECT_EQ(grid.points.data[i].fUse, 0x21);
  }
  EXPECT_EQ(grid.tPtInterpolate, 1);
  EXPECT_EQ(grid.bKeepRatio, 1) << "the rest of the header stays";

  SLWWarpGrid three;
  MakeGrid(&three, 3, 3);
  // One row would remain, below the minimum of two, so the grid must stay as it was.
  EXPECT_EQ(SLWWarpGrid::Crop(&three, 0, 1, 0, 1), 0);
  EXPECT_EQ(three.qPtRows, 3u);
  ASSERT_EQ(SLWWarpGrid::Crop(&three, 0, 1, 0, 0), 1);
  EXPECT_EQ(three.qPtRows, 2u);
  EXPECT_EQ(three.qPtCols, 3u);
  EXPECT_EQ(three.points.data[0].fPos, 6);

  SLWWarpGrid list;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&list, 1.0f, kGridTopoPointList, 0, 0, 0), 1);
  EXPECT_EQ(SLWWarpGrid::Crop(&list, 0, 0, 0, 0), 0);
  EXPECT_EQ(SLWWarpGrid::ReduceToCorners(&list), 0);
  EXPECT_EQ(SLWWarpGrid::Crop(nullptr, 0, 0, 0, 0), 0);
  // A header that claims more points than there are is not cropped.
  grid.qPtRows = 40;
  // 40 rows x 2 columns claims 80 points where 8 are stored.
  EXPECT_EQ(SLWWarpGrid::Crop(&grid, 1, 0, 0, 0), 0);
}

TEST(WarpGridEdit, ReduceToCornersInRowMajorOrder) {
  SLWWarpGrid grid;
  MakeGrid(&grid, 5, 5);
  ASSERT_EQ(SLWWarpGrid::ReduceToCorners(&grid), 1);
  ASSERT_EQ(grid.points.count, 4);
  EXPECT_EQ(grid.qPtRows, 2u);
  EXPECT_EQ(grid.qPtCols, 2u);
  EXPECT_EQ(grid.tPtTopo, 2);
  EXPECT_EQ(grid.tPtInterpolate, 2);
  EXPECT_EQ(grid.tPtExtrapolate, 0);
  EXPECT_EQ(grid.viewRatio, 1.5f);
  EXPECT_EQ(grid.prjRatio, 1.25f);
  EXPECT_EQ(grid.bKeepRatio, 0);
  EXPECT_EQ(grid.bDummyVC, 0);
  EXPECT_EQ(grid.camModel.ICImgW, 0);
  // Corner indices of a 5 x 5 grid: 0 and 4 in the first row, 20 and 24 in the last.
  const float kIndex[4] = {0, 4, 20, 24};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(grid.points.data[i].Texture.Z, kIndex[i]);
    EXPECT_EQ(grid.points.data[i].fUse, 0x21) << "copied whole";
  }
  // A missing corner becomes a default point.
  SLWWarpGrid partial;
  MakeGrid(&partial, 3, 3);
  // Index 2 is the top right corner of a 3 x 3 grid; without its flag, nothing fills slot 1.
  partial.points.data[2].fPos = 0;
  ASSERT_EQ(SLWWarpGrid::ReduceToCorners(&partial), 1);
  EXPECT_EQ(partial.points.data[1].fUse, 0);
  EXPECT_EQ(partial.points.data[1].TangenteX.distance, 1.0f);
  EXPECT_EQ(partial.points.data[1].Texture.Z, 0.0f);
}

}  // namespace
}  // namespace lw
