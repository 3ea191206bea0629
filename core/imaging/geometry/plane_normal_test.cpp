#include "core/imaging/geometry/plane_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/imaging/images/image.h"
#include "core/runtime/records/option_records.h"

namespace lw {
namespace {

struct Scratch : SLWImageBuffer {
  ~Scratch() { SLWImageBuffer::Free(this); }
};

struct Vec {
  double x, y, z;
};

// Projection of a point through the pinhole the estimate assumes (fov 90: half width = near).
void Project(const Vec& p, double aspect, float out[2]) {
  const double half = 1.0;
  const double wn = 2.0 * half;
  const double hn = wn / aspect;
  const double x = p.x / p.z;  // on the near plane z = 1
  const double y = p.y / p.z;
  out[0] = static_cast<float>((x + half) / wn);
  out[1] = static_cast<float>((0.5 * hn - y) / hn);
}

TEST(PlaneNormal, IdenticalRectanglesFaceTheProjector) {
  const SLWGeometricCorrectionParam param;
  for (float u0 : {0.45f, 0.1f, 0.7f}) {
    for (float aspect : {1.0f, 1.6f}) {
      const float v0 = u0 * 0.5f + 0.1f;
      const float quad[4][2] = {
          {u0, v0}, {u0 + 0.1f, v0}, {u0, v0 + 0.08f}, {u0 + 0.1f, v0 + 0.08f}};
      Scratch scratch;
      float normal[3] = {9, 9, 9};
      ASSERT_EQ(EstimateQuadPlaneNormal(&param, &scratch, quad, quad, aspect, aspect, normal), 1)
          << u0 << " " << aspect;
      EXPECT_NEAR(normal[0], 0.0f, 1e-4);
      EXPECT_NEAR(normal[1], 0.0f, 1e-4);
      EXPECT_NEAR(normal[2], 1.0f, 1e-4);
    }
  }
}

// A square patch of a plane turned about the vertical and the horizontal axis, projected through
// the pinhole; its true shape (in the plane's own coordinates) is the camera quadrilateral.
TEST(PlaneNormal, TurnedPlaneGivesItsNormal) {
  const SLWGeometricCorrectionParam param;
  const double kTurn = 30.0 * 3.14159265358979323846 / 180.0;
  struct Case {
    double yaw, pitch, centreX;
  };
  for (const Case& c : {Case{kTurn, 0.0, 0.0}, Case{-kTurn, 0.0, 0.4}, Case{0.0, kTurn, -0.3},
                        Case{kTurn, 0.3, 0.2}}) {
    // Plane axes: e1 and e2 rotated from x and y.
    const Vec e1{std::cos(c.yaw), 0.0, -std::sin(c.yaw)};
    const Vec e2{-std::sin(c.pitch) * std::sin(c.yaw), std::cos(c.pitch),
                 -std::sin(c.pitch) * std::cos(c.yaw)};
    const Vec centre{c.centreX, 0.1, 6.0};
    const double camAspect = 1.5;
    const double prjAspect = 1.25;
    // Corners TL, TR, BL, BR in the plane's coordinates (s right, t up), side 0.8 x 0.6.
    const double kCorners[4][2] = {{-0.4, 0.3}, {0.4, 0.3}, {-0.4, -0.3}, {0.4, -0.3}};
    float prj[4][2];
    float cam[4][2];
    Vec world[4];
    for (int k = 0; k < 4; ++k) {
      const double s = kCorners[k][0];
      const double t = kCorners[k][1];
      world[k] = {centre.x + s * e1.x + t * e2.x, centre.y + s * e1.y + t * e2.y,
                  centre.z + s * e1.z + t * e2.z};
      Project(world[k], prjAspect, prj[k]);
      // Camera quadrilateral: the true shape, v downward, scaled to the far plane.
      cam[k][0] = static_cast<float>((s + 1.0) / 100.0);
      cam[k][1] = static_cast<float>((1.0 - t) * camAspect / 100.0);
    }
    // Expected: (A2 - A0) x (A1 - A0) of the true corners.
    const Vec d2{world[2].x - world[0].x, world[2].y - world[0].y, world[2].z - world[0].z};
    const Vec d1{world[1].x - world[0].x, world[1].y - world[0].y, world[1].z - world[0].z};
    Vec n{d2.y * d1.z - d2.z * d1.y, d2.z * d1.x - d2.x * d1.z, d2.x * d1.y - d2.y * d1.x};
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    Scratch scratch;
    float normal[3] = {};
    ASSERT_EQ(EstimateQuadPlaneNormal(&param, &scratch, prj, cam, static_cast<float>(prjAspect),
                                      static_cast<float>(camAspect), normal),
              1)
        << c.yaw << " " << c.pitch;
    EXPECT_NEAR(normal[0], n.x, 1e-3) << c.yaw << " " << c.pitch;
    EXPECT_NEAR(normal[1], n.y, 1e-3);
    EXPECT_NEAR(normal[2], n.z, 1e-3);
  }
}

TEST(PlaneNormal, RefusalsLeaveTheNormal) {
  const SLWGeometricCorrectionParam param;
  const float quad[4][2] = {{0.4f, 0.4f}, {0.6f, 0.4f}, {0.4f, 0.6f}, {0.6f, 0.6f}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float cam[4][2];
    float a, b;
  };
  const Case kCases[] = {
      {"two coincident corners", {{0.4f, 0.4f}, {0.4f, 0.4f}, {0.4f, 0.6f}, {0.6f, 0.6f}}, 1, 1},
      {"crossing at a diagonal's end",
       {{0.4f, 0.4f}, {0.6f, 0.4f}, {0.2f, 0.6f}, {0.6f, 0.4f + 1e-9f}},
       1,
       1},
      {"parallel diagonals", {{0.4f, 0.4f}, {0.6f, 0.4f}, {0.8f, 0.4f}, {0.5f, 0.4f}}, 1, 1},
      {"camera aspect 0", {{0.4f, 0.4f}, {0.6f, 0.4f}, {0.4f, 0.6f}, {0.6f, 0.6f}}, 1, 0},
      {"projector aspect 0", {{0.4f, 0.4f}, {0.6f, 0.4f}, {0.4f, 0.6f}, {0.6f, 0.6f}}, 0, 1},
      {"not a number", {{0.4f, 0.4f}, {0.6f, nan}, {0.4f, 0.6f}, {0.6f, 0.6f}}, 1, 1},
  };
  for (const Case& c : kCases) {
    Scratch scratch;
    float normal[3] = {7, 8, 9};
    EXPECT_EQ(EstimateQuadPlaneNormal(&param, &scratch, quad, c.cam, c.a, c.b, normal), 0)
        << c.what;
    EXPECT_EQ(normal[0], 7.0f);
    EXPECT_EQ(normal[2], 9.0f);
  }
  SLWGeometricCorrectionParam noFar;
  noFar.fFixedValues[2] = 0.0;
  Scratch scratch;
  float normal[3] = {7, 8, 9};
  EXPECT_EQ(EstimateQuadPlaneNormal(&noFar, &scratch, quad, quad, 1, 1, normal), 0);
  EXPECT_EQ(EstimateQuadPlaneNormal(&param, nullptr, quad, quad, 1, 1, normal), 0);
  EXPECT_EQ(normal[1], 8.0f);
}

}  // namespace
}  // namespace lw
