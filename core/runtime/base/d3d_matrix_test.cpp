#include "core/runtime/base/d3d_matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lw::d3d {
namespace {

TEST(D3dMatrix, LeftHandedProjectionsInTheRowVectorConvention) {
  float m[16];
  ToFloats(OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, -0.01, 0.01), m);
  EXPECT_FLOAT_EQ(m[0], 2.0f);
  EXPECT_FLOAT_EQ(m[5], 2.0f);
  EXPECT_FLOAT_EQ(m[10], 50.0f);
  EXPECT_FLOAT_EQ(m[12], 0.0f);
  EXPECT_FLOAT_EQ(m[14], 0.5f);
  EXPECT_FLOAT_EQ(m[15], 1.0f);
  ToFloats(OrthoOffCenterLH(0, 4, 0, 2, 0, 1), m);
  EXPECT_FLOAT_EQ(m[12], -1.0f);  // translation in the fourth row
  EXPECT_FLOAT_EQ(m[13], -1.0f);
  // A corner maps onto the corner of the unit square.
  const glm::dvec3 corner = Vec3TransformCoord({4, 2, 1}, OrthoOffCenterLH(0, 4, 0, 2, 0, 1));
  EXPECT_DOUBLE_EQ(corner.x, 1.0);
  EXPECT_DOUBLE_EQ(corner.y, 1.0);
  EXPECT_DOUBLE_EQ(corner.z, 1.0);
  ToFloats(PerspectiveFovLH(M_PI / 2, 2.0, 1.0, 11.0), m);
  EXPECT_FLOAT_EQ(m[0], 0.5f);
  EXPECT_FLOAT_EQ(m[5], 1.0f);
  EXPECT_FLOAT_EQ(m[10], 1.1f);
  EXPECT_FLOAT_EQ(m[11], 1.0f);
  EXPECT_FLOAT_EQ(m[14], -1.1f);
  EXPECT_FLOAT_EQ(m[15], 0.0f);
}

}  // namespace
}  // namespace lw::d3d
