/*
 * Checks the inscribed rectangle in both output forms on hand-made quadrilaterals. FourCorners
 * builds the input grid and leaves the ratios as Clear sets them, and the tests then alter single
 * fields to reach a refusal or a particular branch. Sentinel values in the result tell a zeroed
 * rectangle from an untouched one.
 */
#include "core/imaging/geometry/inscribed_rect.h"

#include <gtest/gtest.h>

#include <array>

namespace lw {
namespace {

// A four-corner grid with the corners TL, TR, BL, BR (x, y), y downward.
void FourCorners(SLWWarpGrid* grid, std::array<float, 8> xy) {
  SLWWarpGrid::Clear(grid);
  grid->tPtTopo = kGridTopoFourCorners;
  const int32_t flags[4] = {6, 10, 20, 24};
  for (int i = 0; i < 4; ++i) {
    SLWGridEntry* e = grid->points.AddNew();
    InitGridEntry(e);
    e->fPos = flags[i];
    e->Position = {xy[2 * i], xy[2 * i + 1], 0.0f};
  }
}

TEST(FitInscribedRect, RectanglesOfTheEdgeCases) {
  struct Case {
    const char* what;
    std::array<float, 8> corners;
    double aspect;
    int32_t rect[4];
  };
  // The square has a half width of 50. Aspect 2 asks for a half height of 50 / 2 = 25, so y runs
  // from 25 to 75; aspect 0.5 would need 100, more than the 50 available, so the width is cut to
  // 50 instead.
  const Case cases[] = {
      {"square", {0, 0, 100, 0, 0, 100, 100, 100}, 0.0, {0, 0, 100, 100}},
      {"trapezoid", {10, 0, 90, 0, 0, 100, 100, 100}, 0.0, {10, 0, 80, 100}},
      {"aspect 2 cuts the height", {0, 0, 100, 0, 0, 100, 100, 100}, 2.0, {0, 25, 100, 50}},
      {"aspect 0.5 cuts the width", {0, 0, 100, 0, 0, 100, 100, 100}, 0.5, {25, 0, 50, 100}},
  };
  for (const Case& c : cases) {
    SLWWarpGrid grid;
    FourCorners(&grid, c.corners);
    int32_t rect[4] = {-1, -1, -1, -1};
    ASSERT_EQ(FitInscribedRect(&grid, rect, c.aspect), 1) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rect[i], c.rect[i]) << c.what << " " << i;
  }
}

TEST(FitInscribedRect, QuadrilateralsTurnedOnTheirSideAreRefused) {
  SLWWarpGrid grid;
  // Rotated by 90 degrees: the "top" corners lie one above the other.
  FourCorners(&grid, {100, 0, 100, 100, 0, 0, 0, 100});
  int32_t rect[4] = {7, 7, 7, 7};
  EXPECT_EQ(FitInscribedRect(&grid, rect, 0.0), 0);
  // The OR is zero only if all four values are, so one check covers the whole rectangle.
  EXPECT_EQ(rect[0] | rect[1] | rect[2] | rect[3], 0);
  SLWWarpGrid out;
  EXPECT_EQ(FitInscribedRectWarpGrid(&grid, &out, 1, 1, 0.0), 0);
  EXPECT_EQ(out.tPtTopo, kGridTopoEmpty);

  // The topology is tested before any corner is looked up, so this refusal takes the early path.
  grid.tPtTopo = kGridTopoRegular;
  rect[0] = 7;
  EXPECT_EQ(FitInscribedRect(&grid, rect, 0.0), 0);
  EXPECT_EQ(rect[0], 7);  // refused before the fit: untouched
}

TEST(FitInscribedRectWarpGrid, TheCornersBecomeARegularTwoByTwoGrid) {
  SLWWarpGrid grid;
  FourCorners(&grid, {10, 0, 90, 5, 0, 100, 100, 95});
  grid.viewRatio = 1.5f;
  // The point lies well inside the quadrilateral, so taking it instead of the first top-left would
  // change the expected X of 10.
  SLWGridEntry* twin = grid.points.AddNew();  // a second top-left after the first
  InitGridEntry(twin);
  twin->fPos = 6;
  twin->Position = {50, 50, 0};
  SLWWarpGrid out;
  ASSERT_EQ(FitInscribedRectWarpGrid(&grid, &out, 2, 0, 0.0), 1);
  EXPECT_EQ(out.tPtTopo, kGridTopoRegular);
  EXPECT_EQ(out.tPtInterpolate, 2);
  EXPECT_EQ(out.qPtRows, 2u);
  EXPECT_EQ(out.viewRatio, 1.5f);
  EXPECT_EQ(out.prjRatio, 1.0f);
  ASSERT_EQ(out.points.count, 4);
  EXPECT_EQ(out.points.data[0].Position.X, 10.0f);  // the first corner marked 6, unchanged
  EXPECT_EQ(out.points.data[1].Position.Y, 5.0f);
  EXPECT_EQ(out.points.data[3].fPos, 24);
  EXPECT_EQ(out.points.data[3].Texture.X, 1.0f);
  EXPECT_EQ(out.points.data[3].Texture.Z, 1.0f);

  // The centre is (50, 50). The bottom corners lie 50 and 45 below it, so the inner bottom is y =
  // 95, from the bottom-right corner.
  ASSERT_EQ(FitInscribedRectWarpGrid(&grid, &out, 0, 1, 0.0), 1);
  EXPECT_EQ(out.points.data[0].Position.X, 10.0f);  // inner left: the top-left corner
  EXPECT_EQ(out.points.data[0].Position.Y, 5.0f);   // inner top: the top-right corner
  EXPECT_EQ(out.points.data[3].Position.Y, 95.0f);
}

}  // namespace
}  // namespace lw
