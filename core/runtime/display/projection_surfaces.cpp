/*
 * Maps projector image coordinates onto a bulged plane, a dome or a cylinder, each call working
 * from its arguments alone. The two round surfaces treat the image as polar: distance from the
 * centre sets the elevation, and the angle around it sets the azimuth. Outputs are written only
 * after every check has passed, so a refused point leaves the caller's arrays untouched.
 */
#include "core/runtime/display/projection_surfaces.h"

#include <cmath>
#include <numbers>

namespace lw {

namespace {

// Height above the chord of a circular arc with the given chord and sagitta, at distance x from
// the chord's middle.
float ArcHeight(float chord, float sagitta, float x) {
  const float s2 = 4.0f * sagitta * sagitta;
  const float c2 = chord * chord;
  const float outer = s2 + c2;
  // Needs a nonzero sagitta, which the caller checks; a negative one dips below the chord. The
  // root stays real while |x| is at most half the chord. Chord 4, sagitta 1: x = 0 gives (20 + 4 -
  // 16) / 8 = 1, x = 2 gives (12 + 4 - 16) / 8 = 0.
  return (std::sqrt(outer * outer - 64.0f * sagitta * sagitta * x * x) + s2 - c2) /
         (8.0f * sagitta);
}

// The azimuth of a polar angle in -pi..pi, spread over azimuth0..azimuth1.
double SpreadAzimuth(double angle, double azimuth0, double azimuth1) {
  return azimuth0 + (angle / std::numbers::pi * 0.5 + 0.5) * (azimuth1 - azimuth0);
}

}  // namespace

int ProjectCurvedPlane(float u, float v, float width, float z0, float height, float bulgeX,
                       float bulgeY, float point[3]) {
  if (point == nullptr) return 0;
  const float x = (u - 0.5f) * width;
  const float y = (v - 0.5f) * height;
  float z = z0;
  if (bulgeX != 0.0f) z += ArcHeight(width, bulgeX, x);
  if (bulgeY != 0.0f) z += ArcHeight(height, bulgeY, y);
  point[0] = x;
  point[1] = y;
  point[2] = z;
  return 1;
}

int ProjectDome(float u, float v, double azimuth0, double azimuth1, double rimElevation,
                double centreElevation, double radius, float point[3]) {
  if (point == nullptr) return 0;
  const double f = static_cast<double>(v) - 0.5;
  const double g = static_cast<double>(u) - 0.5;
  // Doubled so that the inscribed circle has r = 1.
  const double r = 2.0 * std::sqrt(f * f + g * g);
  if (r > 1.0) return 0;
  const double elevation = (1.0 - r) * centreElevation + r * rimElevation;
  const double azimuth = SpreadAzimuth(std::atan2(f, g), azimuth0, azimuth1);
  point[0] = static_cast<float>(radius * std::cos(azimuth) * std::cos(elevation));
  point[1] = static_cast<float>(radius * std::cos(elevation) * std::sin(azimuth));
  point[2] = static_cast<float>(radius * std::sin(elevation));
  return 1;
}

int ProjectCylinder(float u, float v, double azimuth0, double azimuth1, double rimElevation,
                    double centreElevation, double radius, float point[3], float texture[2]) {
  if (point == nullptr || texture == nullptr) return 0;
  const double f = static_cast<double>(u) - 0.5;
  const double g = static_cast<double>(v) - 0.5;
  const double r = 2.0 * std::sqrt(f * f + g * g);
  if (r > 1.0 || r < 0.01) return 0;
  const double t = std::tan((1.0 - r) * centreElevation + r * rimElevation);
  // Angle 0 points to v = 0 and the seam between azimuth0 and azimuth1 lies towards v = 1.
  const double azimuth = SpreadAzimuth(std::atan2(f, -g), azimuth0, azimuth1);
  point[0] = static_cast<float>(radius * std::sin(azimuth));
  point[1] = static_cast<float>(-radius * std::cos(azimuth));
  point[2] = static_cast<float>(radius * t);
  texture[0] = static_cast<float>(azimuth / std::numbers::pi * 0.5 + 0.5);
  // Not clamped: a tangent above 1.5 gives a coordinate above 1.
  texture[1] = static_cast<float>(t) * 2.0f / 3.0f;
  return 1;
}

}  // namespace lw
