/*
 * Checks both in-place edits on small generated grids, whose points are stored row by row, so that
 * point r * cols + c is row r, column c. Refusals are tested by breaking one precondition at a
 * time.
 */
#include "core/imaging/grid/grid_scaling.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

// Uses EXPECT because a gtest ASSERT can only be used in a function returning void.
SLWWarpGrid* Regular(SLWWarpGrid* grid, uint32_t rows, uint32_t cols, uint32_t interpolate = 0) {
  EXPECT_EQ(SLWWarpGrid::InitRegular(grid, 1.0f, kGridTopoRegular, interpolate, rows, cols), 1);
  return grid;
}

TEST(GridScaling, PositionsAreDividedByTheFactors) {
  SLWWarpGrid grid;
  Regular(&grid, 2, 2);
  const float x = grid.points.data[1].Position.X, y = grid.points.data[1].Position.Y;
  const float tx = grid.points.data[1].Texture.X;
  ASSERT_EQ(ScaleGridPositions(&grid, 0.5f, 2.0f), 1);
  EXPECT_FLOAT_EQ(grid.points.data[1].Position.X, 2 * x);
  EXPECT_FLOAT_EQ(grid.points.data[1].Position.Y, y / 2);
  EXPECT_FLOAT_EQ(grid.points.data[1].Texture.X, tx);
  // 5e-8 lies below the 1e-7 limit, so one bad factor is enough for a refusal.
  EXPECT_EQ(ScaleGridPositions(&grid, 1.0f, 0.00000005f), 0);
  SLWWarpGrid empty;
  EXPECT_EQ(ScaleGridPositions(&empty, 1.0f, 1.0f), 0);
}

TEST(GridScaling, TheLatticeSpreadsTexturesOverTheRectangle) {
  SLWWarpGrid grid;
  Regular(&grid, 2, 2);
  const SLWContentRect unit{1, 0.0f, 0.0f, 1.0f, 1.0f};
  ASSERT_EQ(SetGridTextureLattice(&grid, &unit), 1);
  const float expected[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grid.points.data[i].Texture.X, expected[i][0]) << i;
    EXPECT_EQ(grid.points.data[i].Texture.Y, expected[i][1]) << i;
  }
  SLWWarpGrid larger;
  Regular(&larger, 3, 5);
  const SLWContentRect part{1, 0.2f, 0.1f, 0.6f, 0.5f};
  ASSERT_EQ(SetGridTextureLattice(&larger, &part), 1);
  // Column 2 of 5: 0.2 + 2 * (0.6 - 0.2) / 4 = 0.4.
  EXPECT_FLOAT_EQ(larger.points.data[2].Texture.X, 0.4f);
  // Index 9 is row 1 of 3 in the last column: 0.1 + (0.5 - 0.1) / 2 = 0.3.
  EXPECT_FLOAT_EQ(larger.points.data[5 + 4].Texture.Y, 0.3f);
  // Exact equality holds because the last column is a copy of right, not a computed sum.
  EXPECT_EQ(larger.points.data[14].Texture.X, 0.6f);
}

TEST(GridScaling, GridsTheLatticeDoesNotFitStayAsTheyAre) {
  const SLWContentRect unit{1, 0.0f, 0.0f, 1.0f, 1.0f};
  SLWWarpGrid corner;
  Regular(&corner, 2, 2);
  corner.points.data[3].fPos = kGridEdgeBottom;  // not the bottom-right corner
  const float before = corner.points.data[3].Texture.X;
  EXPECT_EQ(SetGridTextureLattice(&corner, &unit), 0);
  EXPECT_EQ(corner.points.data[3].Texture.X, before);
  SLWWarpGrid cubic;
  // The shape and corner flags would fit here; interpolation mode 2 alone causes the refusal.
  Regular(&cubic, 2, 2, 2);
  EXPECT_EQ(SetGridTextureLattice(&cubic, &unit), 0);
  SLWWarpGrid plain;
  Regular(&plain, 2, 2);
  const SLWContentRect invalid{0, 0.0f, 0.0f, 1.0f, 1.0f};
  EXPECT_EQ(SetGridTextureLattice(&plain, &invalid), 0);
}

}  // namespace
}  // namespace lw
