#pragma once
// Fixtures of the homography tests: grid entries from coordinate pairs and a reference mapping.
#include <gtest/gtest.h>

#include "core/imaging/grid/warp_grid.h"

namespace lw::homography_test {

inline void Add(SLWGridEntryArray* entries, float px, float py, float tx, float ty) {
  SLWGridEntry e;
  e.Position = {px, py, 0.0f};
  e.Texture = {tx, ty, 1.0f};
  ASSERT_EQ(entries->PushBack(e), 1);
}

// Maps (x, y) through a row-major 3 x 3 matrix in double precision.
inline void Apply(const double h[9], double x, double y, double* u, double* v) {
  const double w = h[6] * x + h[7] * y + h[8];
  *u = (h[0] * x + h[1] * y + h[2]) / w;
  *v = (h[3] * x + h[4] * y + h[5]) / w;
}

}  // namespace lw::homography_test
