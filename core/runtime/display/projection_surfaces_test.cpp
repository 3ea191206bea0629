#include "core/runtime/display/projection_surfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace lw {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2.0;

struct Point {
  float u, v;
  float x, y, z;
};

TEST(ProjectionSurfaces, CurvedPlaneAgainstHandComputedPoints) {
  float p[3];
  // Flat: the plane at depth z0.
  for (const Point& c :
       {Point{0.0f, 0.0f, -2.0f, -1.0f, 10.0f}, Point{1.0f, 1.0f, 2.0f, 1.0f, 10.0f},
        Point{0.75f, 0.25f, 1.0f, -0.5f, 10.0f}}) {
    ASSERT_EQ(ProjectCurvedPlane(c.u, c.v, 4.0f, 10.0f, 2.0f, 0.0f, 0.0f, p), 1);
    EXPECT_FLOAT_EQ(p[0], c.x);
    EXPECT_FLOAT_EQ(p[1], c.y);
    EXPECT_FLOAT_EQ(p[2], c.z);
  }
  // Bulged along x by 1 over a width of 4: an arc of radius 2.5, so at x = -1 the height is
  // sqrt(2.5^2 - 1) - 1.5 = 0.79129; the middle rises by the sagitta, the edges stay.
  for (const Point& c :
       {Point{0.5f, 0.3f, 0.0f, -0.4f, 11.0f}, Point{0.0f, 0.3f, -2.0f, -0.4f, 10.0f},
        Point{1.0f, 0.3f, 2.0f, -0.4f, 10.0f}, Point{0.25f, 0.3f, -1.0f, -0.4f, 10.791288f}}) {
    ASSERT_EQ(ProjectCurvedPlane(c.u, c.v, 4.0f, 10.0f, 2.0f, 1.0f, 0.0f, p), 1);
    EXPECT_FLOAT_EQ(p[0], c.x);
    EXPECT_FLOAT_EQ(p[1], c.y);
    EXPECT_NEAR(p[2], c.z, 1e-5) << c.u;
  }
  // Both bulges add: along y a sagitta of 0.5 over a height of 2 (radius 1.25) gives
  // sqrt(1.25^2 - 0.5^2) - 0.75 = 0.39564 at y = -0.5.
  ASSERT_EQ(ProjectCurvedPlane(0.5f, 0.25f, 4.0f, 10.0f, 2.0f, 1.0f, 0.5f, p), 1);
  EXPECT_NEAR(p[2], 10.0f + 1.0f + 0.395644f, 1e-5);
  ASSERT_EQ(ProjectCurvedPlane(0.5f, 0.5f, 4.0f, 10.0f, 2.0f, 1.0f, 0.5f, p), 1);
  EXPECT_NEAR(p[2], 11.5f, 1e-5);
}

TEST(ProjectionSurfaces, DomeAgainstHandComputedPoints) {
  const double rim = 0.0;
  const double r = 5.0;
  const double s = r * std::sqrt(0.5);
  float p[3];
  // Centre: the zenith; right edge: azimuth 0 on the rim; top edge (v = 1): azimuth 90 degrees;
  // half-way up: elevation 45 degrees.
  for (const Point& c : {Point{0.5f, 0.5f, 0.0f, 0.0f, 5.0f}, Point{1.0f, 0.5f, 5.0f, 0.0f, 0.0f},
                         Point{0.5f, 1.0f, 0.0f, 5.0f, 0.0f},
                         Point{0.5f, 0.75f, 0.0f, static_cast<float>(s), static_cast<float>(s)},
                         Point{0.0f, 0.5f, -5.0f, 0.0f, 0.0f}}) {
    ASSERT_EQ(ProjectDome(c.u, c.v, -kPi, kPi, rim, kHalfPi, r, p), 1) << c.u << " " << c.v;
    EXPECT_NEAR(p[0], c.x, 1e-5) << c.u << " " << c.v;
    EXPECT_NEAR(p[1], c.y, 1e-5) << c.u << " " << c.v;
    EXPECT_NEAR(p[2], c.z, 1e-5) << c.u << " " << c.v;
  }
  // A rim elevation of 30 degrees lifts the edge point.
  ASSERT_EQ(ProjectDome(1.0f, 0.5f, -kPi, kPi, kPi / 6.0, kHalfPi, r, p), 1);
  EXPECT_NEAR(p[0], r * std::cos(kPi / 6.0), 1e-5);
  EXPECT_NEAR(p[2], r * 0.5, 1e-5);
  // Outside the inscribed circle: the corners.
  for (const Point& c :
       {Point{0.0f, 0.0f}, Point{1.0f, 1.0f}, Point{0.0f, 1.0f}, Point{0.9f, 0.9f}}) {
    p[0] = p[1] = p[2] = 7.0f;
    EXPECT_EQ(ProjectDome(c.u, c.v, -kPi, kPi, rim, kHalfPi, r, p), 0) << c.u << " " << c.v;
    EXPECT_EQ(p[2], 7.0f);
  }
  EXPECT_EQ(ProjectDome(0.5f, 0.5f, -kPi, kPi, rim, kHalfPi, r, nullptr), 0);
}

TEST(ProjectionSurfaces, CylinderAgainstHandComputedPoints) {
  const double r = 2.0;
  struct Case {
    float u, v;
    float x, y, z;
    float tu, tv;
  };
  // Top edge (v = 0): azimuth 0 on the rim, height 0; right edge: azimuth 90 degrees; half-way
  // down: azimuth 180 degrees at elevation 45 degrees (height factor 1).
  for (const Case& c : {Case{0.5f, 0.0f, 0.0f, -2.0f, 0.0f, 0.5f, 0.0f},
                        Case{1.0f, 0.5f, 2.0f, 0.0f, 0.0f, 0.75f, 0.0f},
                        Case{0.5f, 0.75f, 0.0f, 2.0f, 2.0f, 1.0f, 2.0f / 3.0f},
                        Case{0.0f, 0.5f, -2.0f, 0.0f, 0.0f, 0.25f, 0.0f}}) {
    float p[3];
    float t[2];
    ASSERT_EQ(ProjectCylinder(c.u, c.v, -kPi, kPi, 0.0, kHalfPi, r, p, t), 1) << c.u << " " << c.v;
    EXPECT_NEAR(p[0], c.x, 1e-5) << c.u << " " << c.v;
    EXPECT_NEAR(p[1], c.y, 1e-5) << c.u << " " << c.v;
    EXPECT_NEAR(p[2], c.z, 1e-5) << c.u << " " << c.v;
    EXPECT_NEAR(t[0], c.tu, 1e-6) << c.u << " " << c.v;
    EXPECT_NEAR(t[1], c.tv, 1e-6) << c.u << " " << c.v;
  }
  // The corners lie outside, the centre (and anything closer than 0.01) is refused.
  for (const Point& c :
       {Point{0.0f, 0.0f}, Point{1.0f, 0.0f}, Point{0.5f, 0.5f}, Point{0.504f, 0.5f}}) {
    float p[3] = {7.0f, 7.0f, 7.0f};
    float t[2] = {7.0f, 7.0f};
    EXPECT_EQ(ProjectCylinder(c.u, c.v, -kPi, kPi, 0.0, kHalfPi, r, p, t), 0) << c.u << " " << c.v;
    EXPECT_EQ(p[0], 7.0f);
    EXPECT_EQ(t[0], 7.0f);
  }
  float p[3];
  float t[2];
  EXPECT_EQ(ProjectCylinder(0.506f, 0.5f, -kPi, kPi, 0.0, kHalfPi, r, p, t), 1);
  EXPECT_EQ(ProjectCylinder(0.5f, 0.0f, -kPi, kPi, 0.0, kHalfPi, r, p, nullptr), 0);
}

}  // namespace
}  // namespace lw
