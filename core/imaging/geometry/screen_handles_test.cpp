/*
 * Exercises screen handles from storage up to whole-set queries, using small grids whose pixel
 * positions can be worked out by hand. A helper fills a grid with a topology, positions and use
 * bits; the tests build a set from it and then read centres, corners and marks directly. Several
 * tests go on with the same set after a refusal or a second placement, so the order of calls
 * inside a test matters. The later tests append handles without a grid and cover only marks,
 * offsets and searches.
 */
#include "core/imaging/geometry/screen_handles.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "core/imaging/grid/warp_grid.h"

namespace lw {
namespace {

// A grid of the given topology holding the points (x, y), with fUse bit 0 on the points listed
// in `used`.
void MakeGrid(SLWWarpGrid* grid, int32_t topo, std::initializer_list<std::pair<float, float>> xy,
              std::initializer_list<int> used = {}) {
  // Clearing first lets a test refill the same grid; the extension then ends at exactly the number
  // of points given.
  SLWWarpGrid::Clear(grid);
  grid->tPtTopo = topo;
  ASSERT_EQ(grid->points.Extend(static_cast<int32_t>(xy.size())), 1);
  int i = 0;
  for (auto [x, y] : xy) {
    // Initialised before the position is written, so the remaining fields do not depend on what
    // the storage held.
    InitGridEntry(&grid->points.data[i]);
    grid->points.data[i].Position = {x, y, 0.0f};
    ++i;
  }
  // The indices in used must be below the number of points, as nothing here checks them.
  for (int u : used) grid->points.data[u].fUse = 1;
}

TEST(ScreenHandlesTest, SetConstructionAndStorage) {
  SLWHandleSet set;
  // Matches the static_assert on the handle's size, so the array steps from entry to entry by the
  // right distance.
  EXPECT_EQ(set.handles.elementSize, 40);
  EXPECT_EQ(set.handles.count, 0);
  EXPECT_EQ(set.handles.capacity, 5u);
  EXPECT_EQ(set.viewWidth, 0);

  SLWWarpGrid grid;
  MakeGrid(&grid, kGridTopoRegular, {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}});
  ASSERT_EQ(WarpGridToHandles(&grid, &set, 640, 480, 0), 1);
  SLWHandleSet copy;
  ASSERT_EQ(CopyHandleSet(&copy, &set), 1);
  EXPECT_EQ(copy.handles.count, 4);
  EXPECT_EQ(copy.viewWidth, 640);
  // The last point is x = 0.5, so (0.5 + 0.5) x 640 = 640, one past the last pixel column.
  EXPECT_EQ(copy.handles.data[3].centerX, 640);
  // The copy must own separate storage, because each set frees its array in its destructor.
  EXPECT_NE(copy.handles.data, set.handles.data);

  ClearHandleSet(&set);
  EXPECT_EQ(set.handles.count, 0);
  EXPECT_EQ(set.viewHeight, 0);
  // Clearing keeps the allocation for the next build, while freeing, below, drops pointer and
  // capacity.
  EXPECT_NE(set.handles.data, nullptr);
  FreeHandleSet(&copy);
  EXPECT_EQ(copy.handles.data, nullptr);
  EXPECT_EQ(copy.handles.capacity, 0u);
  EXPECT_EQ(copy.viewWidth, 0);
}

TEST(ScreenHandlesTest, GridPointsMapToViewPixels) {
  SLWWarpGrid grid;
  // The fourth point lies just left of the unit square, to show how small negative pixels are
  // rounded.
  MakeGrid(&grid, kGridTopoRegular, {{-0.5f, 0.5f}, {0.5f, -0.5f}, {0.0f, 0.0f}, {-0.5004f, 0.25f}},
           {1, 2});
  SLWHandleSet set;
  ASSERT_EQ(WarpGridToHandles(&grid, &set, 1920, 1080, 1), 1);
  ASSERT_EQ(set.handles.count, 4);
  EXPECT_EQ(set.viewWidth, 1920);
  EXPECT_EQ(set.viewHeight, 1080);
  const SLWScreenHandle& corner = set.handles.data[0];
  EXPECT_EQ(corner.centerX, 0);
  EXPECT_EQ(corner.centerY, 0);
  // 0 - (101 >> 1) = -50: boxes at the border reach outside the view and are not clipped.
  EXPECT_EQ(corner.left, -50);
  EXPECT_EQ(corner.top, -50);
  EXPECT_EQ(corner.width, 101);
  EXPECT_EQ(corner.height, 101);
  EXPECT_EQ(corner.tag, 0);
  EXPECT_EQ(corner.selected, 0);
  EXPECT_EQ(set.handles.data[1].centerX, 1920);
  EXPECT_EQ(set.handles.data[1].centerY, 1080);
  EXPECT_EQ(set.handles.data[1].selected, 1);
  EXPECT_EQ(set.handles.data[2].selected, 1);

  // Truncation toward zero: -0.0004 x 1000 gives 0, not -1.
  ASSERT_EQ(WarpGridToHandles(&grid, &set, 1000, 1000, 0), 1);
  EXPECT_EQ(set.handles.data[3].centerX, 0);
  // (0.5 - 0.25) x 1000 = 250; y is flipped because pixels grow downwards.
  EXPECT_EQ(set.handles.data[3].centerY, 250);
  // Point 1 still has its use bit, but a selectFlag of 0 makes the build ignore it.
  EXPECT_EQ(set.handles.data[1].selected, 0);
}

TEST(ScreenHandlesTest, WhichGridsGiveHandles) {
  SLWWarpGrid grid;
  SLWHandleSet set;
  MakeGrid(&grid, kGridTopoRegular, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  // Coinciding points are accepted; each of the four still gets a handle of its own.
  ASSERT_EQ(WarpGridToHandles(&grid, &set, 100, 100, 0), 1);
  // Refusals keep the set as it is.
  EXPECT_EQ(WarpGridToHandles(&grid, &set, 0, 100, 0), 0);
  EXPECT_EQ(WarpGridToHandles(&grid, &set, 100, -1, 0), 0);
  EXPECT_EQ(set.handles.count, 4);
  // Three points fail the common check before the set is touched, so the four handles from above
  // survive.
  MakeGrid(&grid, kGridTopoRegular, {{0, 0}, {0, 0}, {0, 0}});
  EXPECT_EQ(WarpGridToHandles(&grid, &set, 100, 100, 0), 0);
  EXPECT_EQ(set.handles.count, 4);

  // A point list of four points gives none (and empties the set), of six its first four.
  MakeGrid(&grid, kGridTopoPointList, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  EXPECT_EQ(WarpGridToHandles(&grid, &set, 100, 100, 0), 0);
  EXPECT_EQ(set.handles.count, 0);
  // The set is already empty here, and placing must not append handles for a grid that qualifies
  // no point.
  EXPECT_EQ(PlaceHandles(nullptr, &grid, &set, 100, 100), 0);
  MakeGrid(&grid, kGridTopoPointList, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0.5f, 0.5f}});
  EXPECT_EQ(WarpGridToHandles(&grid, &set, 100, 100, 0), 1);
  EXPECT_EQ(set.handles.count, 4);
}

TEST(ScreenHandlesTest, PlaceHandlesWithAndWithoutViewRectangle) {
  SLWWarpGrid grid;
  MakeGrid(&grid, kGridTopoRegular,
           {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.0f}}, {4});
  SLWHandleSet set;
  ASSERT_EQ(WarpGridToHandles(&grid, &set, 200, 100, 0), 1);
  // Marked by hand on a point without the use bit, to see whether placing leaves the mark alone.
  set.handles.data[0].selected = 1;

  // The view shows the right half of the unit square: x from 0 to 0.5, y from 0.5 to -0.5.
  const SLWViewRect rect{0.0f, 0.5f, 0.5f, 1.0f};
  // The scales are 400 / 0.5 = 800 and 300 / 1 = 300 pixels per unit. Point 0 gives (-0.5 - 0) x
  // 800 = -400, point 3 gives y = (0.5 + 0.5) x 300 = 300.
  ASSERT_EQ(PlaceHandles(&rect, &grid, &set, 400, 300), 1);
  EXPECT_EQ(set.viewWidth, 400);
  EXPECT_EQ(set.viewHeight, 300);
  EXPECT_EQ(set.handles.data[0].centerX, -400);
  EXPECT_EQ(set.handles.data[0].centerY, 0);
  // -400 - 50: the box keeps the size it got from the build at 200 x 100, whatever the new view.
  EXPECT_EQ(set.handles.data[0].left, -450);
  EXPECT_EQ(set.handles.data[3].centerX, 400);
  EXPECT_EQ(set.handles.data[3].centerY, 300);
  EXPECT_EQ(set.handles.data[4].centerX, 0);
  EXPECT_EQ(set.handles.data[4].centerY, 150);
  // Selections are set from fUse, never cleared.
  EXPECT_EQ(set.handles.data[0].selected, 1);
  EXPECT_EQ(set.handles.data[4].selected, 1);
  EXPECT_EQ(set.handles.data[1].selected, 0);

  // A rectangle without size falls back to the unit square.
  const SLWViewRect flat{0.0f, 0.5f, 0.0f, 1.0f};
  // Width 0 is not above 1e-7, so the whole rectangle is dropped, its valid height included. Point
  // 4 then lands at (0 + 0.5) x 400 = 200 instead of 0.
  ASSERT_EQ(PlaceHandles(&flat, &grid, &set, 400, 300), 1);
  EXPECT_EQ(set.handles.data[3].centerX, 400);
  EXPECT_EQ(set.handles.data[4].centerX, 200);

  // Points beyond the set get zero-sized handles, which centring leaves at (0, 0); handles
  // beyond the grid's points stay.
  SLWHandleSet small;
  SLWWarpGrid four;
  MakeGrid(&four, kGridTopoRegular, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}});
  ASSERT_EQ(WarpGridToHandles(&four, &small, 10, 10, 0), 1);
  // Four handles meet five points, so the fifth is appended. Its use bit still selects it although
  // it has no size.
  ASSERT_EQ(PlaceHandles(nullptr, &grid, &small, 10, 10), 1);
  ASSERT_EQ(small.handles.count, 5);
  EXPECT_EQ(small.handles.data[4].width, 0);
  EXPECT_EQ(small.handles.data[4].centerX, 0);
  EXPECT_EQ(small.handles.data[4].selected, 1);
  EXPECT_EQ(small.handles.data[3].centerX, 10);
  // Four points meet five handles: the last one keeps y = 150 from the placement at 400 x 300.
  ASSERT_EQ(PlaceHandles(nullptr, &four, &set, 10, 10), 1);
  EXPECT_EQ(set.handles.count, 5);
  EXPECT_EQ(set.handles.data[4].centerY, 150);
}

TEST(ScreenHandlesTest, SingleHandleOperations) {
  SLWScreenHandle handle{};
  // A zeroed handle has no size, so centring is refused and its centre stays.
  EXPECT_EQ(CenterHandle(&handle, 10, 20), 0);
  EXPECT_EQ(handle.centerX, 0);
  handle.width = 100;
  handle.height = 101;
  ASSERT_EQ(CenterHandle(&handle, 10, 20), 1);
  // Halves are 100 >> 1 = 50 and 101 >> 1 = 50, giving 10 - 50 = -40 and 20 - 50 = -30.
  EXPECT_EQ(handle.left, -40);
  EXPECT_EQ(handle.top, -30);
  ASSERT_EQ(OffsetHandle(&handle, 5, -5), 1);
  EXPECT_EQ(handle.centerX, 15);
  EXPECT_EQ(handle.left, -35);
  EXPECT_EQ(handle.centerY, 15);
  EXPECT_EQ(handle.top, -35);

  SLWHandleSet set;
  EXPECT_EQ(SelectHandle(&set, 0, 1, 7), 0);
  // The entries are not filled in here, so the checks for 0 further down also rely on new entries
  // starting with clear marks.
  ASSERT_NE(set.handles.AddNew(), nullptr);
  ASSERT_NE(set.handles.AddNew(), nullptr);
  // Index 2 equals the count and is the first one refused.
  EXPECT_EQ(SelectHandle(&set, 2, 1, 7), 0);
  // With the flag at 0 the 7 must not be stored, and the handle is selected without becoming
  // active.
  ASSERT_EQ(SelectHandle(&set, 1, 0, 7), 1);
  EXPECT_EQ(set.handles.data[1].active, 0);
  ASSERT_EQ(SelectHandle(&set, 1, 1, 7), 1);
  EXPECT_EQ(set.handles.data[1].activationValue, 7);
  ASSERT_EQ(DeactivateHandle(&set, 1), 1);
  EXPECT_EQ(set.handles.data[1].selected, 1);
  EXPECT_EQ(set.handles.data[1].active, 0);
  EXPECT_EQ(set.handles.data[1].activationValue, 0);
  ASSERT_EQ(ActivateHandle(&set, 0, 3), 1);
  EXPECT_EQ(set.handles.data[0].selected, 0);
  EXPECT_EQ(set.handles.data[0].active, 1);
  ASSERT_EQ(ClearHandleState(&set, 1), 1);
  EXPECT_EQ(set.handles.data[1].selected, 0);
  EXPECT_EQ(ClearHandleState(&set, 5), 0);
}

TEST(ScreenHandlesTest, WholeSetOperations) {
  SLWHandleSet set;
  // 99 is a marker no call here would produce, so a changed or kept index can be told apart.
  int32_t index = 99;
  EXPECT_EQ(FindNearestHandle(&set, &index, 0, 0), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(ActivateAllHandles(&set, 1), 0);

  for (auto [x, y] : {std::pair{10, 10}, std::pair{30, 10}, std::pair{20, 40}}) {
    // The pointer is used only until the next append, which may move the storage.
    SLWScreenHandle* handle = set.handles.AddNew();
    ASSERT_NE(handle, nullptr);
    handle->centerX = x;
    handle->centerY = y;
  }
  // (20, 10) is 10 from both of the first two: the lower index wins.
  ASSERT_EQ(FindNearestHandle(&set, &index, 20, 10), 1);
  EXPECT_EQ(index, 0);
  // One pixel to the right breaks the tie: squared distances are 11 x 11 = 121 and 9 x 9 = 81.
  ASSERT_EQ(FindNearestHandle(&set, &index, 21, 10), 1);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(FindNearestHandle(&set, &index, 20, 35), 1);
  EXPECT_EQ(index, 2);

  index = 99;
  EXPECT_EQ(CountSelectedHandles(&set, &index), 0);
  // Unlike the nearest search, which writes -1, the counters leave the index alone when nothing is
  // found.
  EXPECT_EQ(index, 99);
  set.handles.data[1].selected = 1;
  set.handles.data[2].selected = 1;
  EXPECT_EQ(CountSelectedHandles(&set), 2);
  EXPECT_EQ(CountSelectedHandles(&set, &index), 2);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(ActivateHandle(&set, 2, 4), 1);
  // Handles 1 and 2 are selected but only 2 is active, so the two counters must read different
  // fields.
  EXPECT_EQ(CountActiveHandles(&set, &index), 1);
  EXPECT_EQ(index, 2);

  ASSERT_EQ(ActivateAllHandles(&set, 9), 1);
  // Handle 2 was active already and is counted once; its value 4 is replaced like the others.
  EXPECT_EQ(CountActiveHandles(&set), 3);
  EXPECT_EQ(set.handles.data[0].activationValue, 9);
  ClearHandleStates(&set);
  EXPECT_EQ(CountActiveHandles(&set), 0);
  EXPECT_EQ(CountSelectedHandles(&set), 0);
  EXPECT_EQ(set.handles.data[0].activationValue, 0);
}

}  // namespace
}  // namespace lw
