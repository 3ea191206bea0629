/*
 * Checks that the tail functions touch the tail block and leave its neighbours in the header
 * alone, and that the corner builder fills exactly four entries. Distinct numbers or a byte
 * pattern are written beforehand, so that a skipped, misplaced or surplus write shows up.
 */
#include "core/imaging/grid/warp_grid_tail.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

// Gives the 20 floats of the tail the consecutive values base to base + 19, so a shifted copy
// can't pass.
void FillTail(SLWWarpGrid* grid, float base) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) grid->camModel.ICPolarParam[r][c] = base + r * 4 + c;
  }
  grid->camModel.ICPolarRadius = base + 16;
  for (int i = 0; i < 3; ++i) grid->camModel.ICPolarObserver[i] = base + 17 + i;
}

TEST(GridTail, CopyMovesOnlyTheTail) {
  SLWWarpGrid source, destination;
  FillTail(&source, 1.0f);
  source.camModel.ICTangential1 = 9.0f;  // before the tail
  source.tPtTopo = 2;
  CopyGridTail(&source, &destination);
  EXPECT_EQ(std::memcmp(destination.camModel.ICPolarParam, source.camModel.ICPolarParam, 80), 0);
  EXPECT_EQ(destination.camModel.ICTangential1, 0.0f);
  EXPECT_EQ(destination.tPtTopo, kGridTopoEmpty);
  EXPECT_EQ(destination.headerSize, 180);  // the word after the tail stays
}

TEST(GridTail, InitClearsSetsRadiusThenCopies) {
  SLWWarpGrid source, destination;
  // Starts from a dirty tail; otherwise the zeros checked below could be left over from
  // construction.
  FillTail(&destination, 50.0f);
  EXPECT_EQ(InitGridTail(&destination, nullptr), 1);
  for (const auto& row : destination.camModel.ICPolarParam) {
    for (float v : row) EXPECT_EQ(v, 0.0f);
  }
  EXPECT_EQ(destination.camModel.ICPolarRadius, 1.0f);
  for (float v : destination.camModel.ICPolarObserver) EXPECT_EQ(v, 0.0f);

  FillTail(&source, 1.0f);
  EXPECT_EQ(InitGridTail(&destination, &source), 1);
  // The source's radius, 1 + 16 = 17, replaces the default 1.0, which shows that the copy comes
  // after the default.
  EXPECT_EQ(destination.camModel.ICPolarRadius, 17.0f);
  EXPECT_EQ(destination.camModel.ICPolarObserver[2], 20.0f);
  EXPECT_EQ(InitGridTail(nullptr, &source), 0);
}

TEST(CornerGrid, FourCornersOfARectangle) {
  // The fifth entry is a guard behind the four that get written.
  SLWGridEntry points[5];
  std::memset(static_cast<void*>(points), 0x5A, sizeof points);
  BuildCornerGrid(points, 0.25f, 0.5f, 0.5f, 0.25f);
  struct Expected {
    int32_t edges;
    float x, y, u, v;
  } expected[4] = {
      {6, -0.25f, 0.0f, 0, 0},
      {10, 0.25f, 0.0f, 1, 0},
      {20, -0.25f, -0.25f, 0, 1},
      {24, 0.25f, -0.25f, 1, 1},
  };
  for (int i = 0; i < 4; ++i) {
    const SLWGridEntry& p = points[i];
    EXPECT_EQ(p.fPos, expected[i].edges) << i;
    EXPECT_EQ(p.fUse, 0) << i;
    EXPECT_FLOAT_EQ(p.Position.X, expected[i].x) << i;
    EXPECT_FLOAT_EQ(p.Position.Y, expected[i].y) << i;
    EXPECT_EQ(p.Position.Z, 0.0f);
    EXPECT_EQ(p.Texture.X, expected[i].u) << i;
    EXPECT_EQ(p.Texture.Y, expected[i].v) << i;
    EXPECT_EQ(p.Texture.Z, 1.0f);
    EXPECT_EQ(p.TangenteX.distance, 1.0f);
    EXPECT_EQ(p.TangenteX.degree, 0.0f);
    EXPECT_EQ(p.TangenteY.distance, 1.0f);
    EXPECT_EQ(p.TangenteY.degree, 0.0f);
    EXPECT_EQ(p.reserved, 0.0f);
  }
  EXPECT_EQ(points[4].fPos, 0x5A5A5A5A);  // exactly four entries written
}

}  // namespace
}  // namespace lw
