#include "core/runtime/base/normal_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lw {
namespace {

constexpr float kPi = 3.14159265f;

// A 3 x 3 grid of upward normals; the test tilts single points.
struct Grid {
  std::vector<SLWNormalEntry> cells = std::vector<SLWNormalEntry>(9, {{0, 0, 1}, 1});
  const SLWNormalEntry* rows[3] = {&cells[0], &cells[3], &cells[6]};
  SLWNormalEntry& at(int r, int c) { return cells[r * 3 + c]; }
};

TEST(NeighbourNormalAngles, InteriorEdgeAndCornerNeighbours) {
  Grid g;
  g.at(0, 0) = {{1, 0, 0}, 1};   // 90 degrees to the centre
  g.at(2, 2) = {{0, 0, -1}, 1};  // 180 degrees
  float maximum = -1, mean = -1;
  NeighbourNormalAngles(2, &maximum, &mean, 1, 1, g.rows, 2);
  EXPECT_NEAR(maximum, kPi, 1e-3);
  EXPECT_NEAR(mean, (kPi / 2 + kPi) / 8, 1e-4);  // eight neighbours

  // A corner has three neighbours: (0, 1), (1, 0), (1, 1).
  NeighbourNormalAngles(2, &maximum, &mean, 0, 0, g.rows, 2);
  EXPECT_NEAR(maximum, kPi / 2, 1e-4);
  EXPECT_NEAR(mean, kPi / 2, 1e-4);

  // Invalid neighbours are skipped.
  g.at(2, 2).bValid = 0;
  NeighbourNormalAngles(2, &maximum, &mean, 1, 1, g.rows, 2);
  EXPECT_NEAR(maximum, kPi / 2, 1e-4);
  EXPECT_NEAR(mean, (kPi / 2) / 7, 1e-4);
}

TEST(NeighbourNormalAngles, NoNeighbourAndRoundingBeyondOne) {
  SLWNormalEntry single[1] = {{{0, 0, 1}, 1}};
  const SLWNormalEntry* rows[1] = {single};
  float maximum = -1, mean = -1;
  NeighbourNormalAngles(0, &maximum, &mean, 0, 0, rows, 0);
  EXPECT_EQ(maximum, 0.0f);
  EXPECT_EQ(mean, 0.0f);

  // Normals a little longer than 1 give a dot above 1: angle 0, not NaN.
  SLWNormalEntry pair[2] = {{{0, 0, 1.0001f}, 1}, {{0, 0, 1.0001f}, 1}};
  const SLWNormalEntry* line[1] = {pair};
  NeighbourNormalAngles(1, &maximum, &mean, 0, 0, line, 0);
  EXPECT_EQ(maximum, 0.0f);
  EXPECT_EQ(mean, 0.0f);

  // A point outside the grid gives 0.
  maximum = mean = -1;
  NeighbourNormalAngles(1, &maximum, &mean, 2, 0, line, 0);
  EXPECT_EQ(maximum, 0.0f);
  EXPECT_EQ(mean, 0.0f);
}

}  // namespace
}  // namespace lw
