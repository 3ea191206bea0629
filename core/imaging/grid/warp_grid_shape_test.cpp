#include "core/imaging/grid/warp_grid_shape.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace lw {
namespace {

// A grid made by hand: the given positions, row by row, with the given topology and shape.
void MakeGrid(SLWWarpGrid* grid, std::initializer_list<std::pair<float, float>> positions,
              int32_t topo = kGridTopoRegular, uint32_t rows = 0, uint32_t cols = 0) {
  InitWarpGrid(grid);
  grid->tPtTopo = topo;
  grid->qPtRows = rows;
  grid->qPtCols = cols;
  for (const auto& [x, y] : positions) {
    SLWGridEntry* entry = grid->points.AddNew();
    ASSERT_NE(entry, nullptr);
    InitGridEntry(entry);
    entry->fUse = 1;
    entry->Position = {x, y, 0.0f};
  }
}

void ExpectRect(const SLWBoundsRect& r, float left, float top, float right, float bottom) {
  EXPECT_FLOAT_EQ(r.left, left);
  EXPECT_FLOAT_EQ(r.top, top);
  EXPECT_FLOAT_EQ(r.right, right);
  EXPECT_FLOAT_EQ(r.bottom, bottom);
}

TEST(WarpGridShape, HasPointsNeedsMoreThanThree) {
  SLWWarpGrid grid;
  EXPECT_EQ(WarpGridHasPoints(nullptr), 0);
  EXPECT_EQ(WarpGridHasPoints(&grid), 0);
  MakeGrid(&grid, {{0, 0}, {1, 0}, {0, 1}}, kGridTopoPointList);
  EXPECT_EQ(WarpGridHasPoints(&grid), 0);
  MakeGrid(&grid, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, kGridTopoPointList);
  EXPECT_EQ(WarpGridHasPoints(&grid), 1);
}

TEST(WarpGridShape, FlagsAndShiftsTouchEveryPointAndRefuseEmptyGrids) {
  SLWWarpGrid grid;
  EXPECT_EQ(ClearPointFlags(&grid), 0);
  EXPECT_EQ(ShiftPoints(&grid, 1.0f, 1.0f, 1), 0);
  EXPECT_EQ(ClearPointFlags(nullptr), 0);
  EXPECT_EQ(ShiftPoints(nullptr, 1.0f, 1.0f, 0), 0);

  MakeGrid(&grid, {{0.0f, 0.25f}, {-0.5f, -0.125f}}, kGridTopoPointList);
  grid.points.data[1].fUse = 0x47;
  grid.points.data[1].fPos = 8;
  ASSERT_EQ(ClearPointFlags(&grid), 1);
  EXPECT_EQ(grid.points.data[0].fUse, 0);
  EXPECT_EQ(grid.points.data[1].fUse, 0);
  EXPECT_EQ(grid.points.data[1].fPos, 8) << "only the use flags";

  ASSERT_EQ(ShiftPoints(&grid, 0.5f, 1.0f, 1), 1);
  EXPECT_FLOAT_EQ(grid.points.data[0].Position.X, 0.5f);
  EXPECT_FLOAT_EQ(grid.points.data[0].Position.Y, 0.75f) << "mirrored: dy - y";
  EXPECT_FLOAT_EQ(grid.points.data[1].Position.X, 0.0f);
  EXPECT_FLOAT_EQ(grid.points.data[1].Position.Y, 1.125f);
  ASSERT_EQ(ShiftPoints(&grid, -0.5f, 0.25f, 0), 1);
  EXPECT_FLOAT_EQ(grid.points.data[0].Position.X, 0.0f);
  EXPECT_FLOAT_EQ(grid.points.data[0].Position.Y, 1.0f) << "plain: y + dy";
  EXPECT_FLOAT_EQ(grid.points.data[1].Position.Y, 1.375f);
  EXPECT_EQ(grid.points.data[0].Texture.X, 0.0f) << "textures stay";
}

TEST(WarpGridShape, BoundsOfTheValidPoints) {
  SLWBoundsRect r{9, 9, 9, 9};
  SLWWarpGrid grid;
  EXPECT_EQ(WarpGridBounds(&grid, &r), 0);
  ExpectRect(r, 0, 0, 1, 1);
  r = {9, 9, 9, 9};
  EXPECT_EQ(WarpGridBounds(nullptr, &r), 0);
  ExpectRect(r, 0, 0, 1, 1);
  EXPECT_EQ(WarpGridBounds(&grid, nullptr), 0);

  // x from -0.25 to 0.375, y from -0.5 to 0.125; the far-out point is flagged away.
  MakeGrid(&grid, {{-0.25f, 0.125f}, {0.375f, -0.5f}, {0.0f, 0.0f}, {5.0f, 5.0f}},
           kGridTopoPointList);
  grid.points.data[3].fUse = kPointOutOfBounds | 1;
  ASSERT_EQ(WarpGridBounds(&grid, &r), 1);
  ExpectRect(r, 0.25f, 0.375f, 0.875f, 1.0f);

  // A single valid point is its own rectangle.
  ASSERT_EQ(GetPointListBounds(1, grid.points.data + 2, &r), 1);
  ExpectRect(r, 0.5f, 0.5f, 0.5f, 0.5f);

  for (int32_t i = 0; i < grid.points.count; ++i) grid.points.data[i].fUse |= kPointOutOfBounds;
  r = {9, 9, 9, 9};
  EXPECT_EQ(WarpGridBounds(&grid, &r), 0);
  ExpectRect(r, 0, 0, 1, 1);
  EXPECT_EQ(GetPointListBounds(-1, grid.points.data, &r), 0);
  EXPECT_EQ(GetPointListBounds(4, nullptr, &r), 0);
}

TEST(WarpGridShape, AspectOfHandMadeRegularGrids) {
  SLWWarpGrid grid;
  float out = -1.0f;
  // 2 x 2: rows 2 long, columns 1 long.
  MakeGrid(&grid, {{-1, 0.5f}, {1, 0.5f}, {-1, -0.5f}, {1, -0.5f}}, kGridTopoRegular, 2, 2);
  ASSERT_EQ(WarpGridAspect(&grid, 1.0f, &out), 1);
  EXPECT_FLOAT_EQ(out, 2.0f);
  ASSERT_EQ(WarpGridAspect(&grid, 0.75f, &out), 1);
  EXPECT_FLOAT_EQ(out, 1.5f);

  // 2 x 3 with uneven rows (lengths 3 and 7, mean 5) and slanted columns: the column of the
  // first row's point c ends at the last row's point c (lengths 3, 5 and 5, mean 13/3).
  MakeGrid(&grid, {{0, 0}, {1, 0}, {3, 0}, {0, -3}, {5, -3}, {7, -3}}, kGridTopoRegular, 2, 3);
  ASSERT_EQ(WarpGridAspect(&grid, 1.0f, &out), 1);
  EXPECT_NEAR(out, 15.0 / 13.0, 1e-6);
  // 3 x 2: middle row ignored for columns, counted for rows.
  MakeGrid(&grid, {{0, 0}, {2, 0}, {0, -1}, {5, -1}, {0, -4}, {2, -4}}, kGridTopoRegular, 3, 2);
  ASSERT_EQ(WarpGridAspect(&grid, 2.0f, &out), 1);
  EXPECT_NEAR(out, 2.0 * 3.0 / 4.0, 1e-6);

  struct Refusal {
    const char* what;
    int32_t topo;
    uint32_t rows, cols;
    float ratio;
  };
  const Refusal kRefusals[] = {
      {"point list", kGridTopoPointList, 2, 2, 1.0f},
      {"rows x columns not the count", kGridTopoRegular, 2, 3, 1.0f},
      {"ratio 0", kGridTopoRegular, 2, 2, 0.0f},
      {"ratio at the threshold", kGridTopoRegular, 2, 2, 1e-7f},
      {"negative ratio", kGridTopoRegular, 2, 2, -1.0f},
  };
  for (const Refusal& c : kRefusals) {
    MakeGrid(&grid, {{-1, 0.5f}, {1, 0.5f}, {-1, -0.5f}, {1, -0.5f}}, c.topo, c.rows, c.cols);
    out = -1.0f;
    EXPECT_EQ(WarpGridAspect(&grid, c.ratio, &out), 0) << c.what;
    EXPECT_EQ(out, 0.0f) << c.what;
  }
  // Three points, even as a 1 x 3 regular grid.
  MakeGrid(&grid, {{0, 0}, {1, 0}, {2, 0}}, kGridTopoRegular, 1, 3);
  EXPECT_EQ(WarpGridAspect(&grid, 1.0f, &out), 0);
  // Rows of length 0, or columns of length 0 (a 1 x 4 grid), give 0.
  MakeGrid(&grid, {{0, 0}, {0, 0}, {0, -1}, {0, -1}}, kGridTopoRegular, 2, 2);
  out = -1.0f;
  EXPECT_EQ(WarpGridAspect(&grid, 1.0f, &out), 0);
  EXPECT_EQ(out, 0.0f);
  MakeGrid(&grid, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, kGridTopoRegular, 1, 4);
  EXPECT_EQ(WarpGridAspect(&grid, 1.0f, &out), 0);
  EXPECT_EQ(WarpGridAspect(nullptr, 1.0f, &out), 0);
  EXPECT_EQ(WarpGridAspect(&grid, 1.0f, nullptr), 0);
}

TEST(WarpGridShape, AspectOfAGeneratedGridFollowsItsViewRatio) {
  // A generated regular grid spans the whole view: rows and columns are 1 long each.
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.5f, kGridTopoRegular, 0, 4, 5), 1);
  float out = 0.0f;
  ASSERT_EQ(WarpGridAspect(&grid, 1.6f, &out), 1);
  EXPECT_NEAR(out, 1.6f, 1e-5);
}

}  // namespace
}  // namespace lw
