/*
 * Fits an ellipse to interleaved x, y points by least squares. The points are shifted to their
 * mean and scaled, the conic A*u*u + B*u*v + C*v*v + D*u + E*v = 1 is solved through its normal
 * equations, and the result is turned back into centre, half-axes and an angle in degrees from 0
 * up to 180. It returns false for fewer than five points, coinciding points or a conic that is no
 * ellipse.
 */
#include "core/imaging/geometry/ellipse_fit.h"

#include <cmath>

#include <opencv2/core.hpp>

namespace lw {

bool FitEllipseToPoints(const int32_t* points, int32_t n, SLWEllipse* out) {
  if (points == nullptr || out == nullptr || n < 5) return false;
  double mx = 0, my = 0;
  for (int32_t i = 0; i < n; ++i) {
    mx += points[2 * i];
    my += points[2 * i + 1];
  }
  mx /= n;
  my /= n;
  double spread = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double dx = points[2 * i] - mx, dy = points[2 * i + 1] - my;
    spread += dx * dx + dy * dy;
  }
  if (!(spread > 1e-12)) return false;
  const double s = 1.0 / std::sqrt(spread / n);
  cv::Matx<double, 5, 5> normal = cv::Matx<double, 5, 5>::zeros();
  cv::Vec<double, 5> rhs = cv::Vec<double, 5>::all(0);
  for (int32_t i = 0; i < n; ++i) {
    const double u = (points[2 * i] - mx) * s, v = (points[2 * i + 1] - my) * s;
    const double row[5] = {u * u, u * v, v * v, u, v};
    for (int r = 0; r < 5; ++r) {
      rhs[r] += row[r];
      for (int c = r; c < 5; ++c) normal(r, c) += row[r] * row[c];
    }
  }
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < r; ++c) normal(r, c) = normal(c, r);
  }
  cv::Vec<double, 5> p;
  // Headers over the fixed-size values: nothing is allocated.
  const cv::Mat lhs(5, 5, CV_64F, normal.val), right(5, 1, CV_64F, rhs.val);
  cv::Mat solution(5, 1, CV_64F, p.val);
  // Also checks that the solver wrote into p itself; had it allocated another matrix, p would hold
  // no solution.
  if (!cv::solve(lhs, right, solution, cv::DECOMP_LU) || solution.ptr<double>() != p.val) {
    return false;
  }
  const double A = p[0], B = p[1], C = p[2], D = p[3], E = p[4];
  const double det = 4 * A * C - B * B;
  if (!(det > 1e-12)) return false;
  // The centre, where the conic's gradient vanishes.
  const double u0 = (B * E - 2 * C * D) / det, v0 = (B * D - 2 * A * E) / det;
  const double f = A * u0 * u0 + B * u0 * v0 + C * v0 * v0 + D * u0 + E * v0 - 1.0;
  // This direction gives the quadratic form its largest value, l1. With A = 1, B = 0, C = 0.25 and
  // f = -1, theta is 0, a is 1/s and b is 2/s, so a need not be the longer axis.
  const double theta = 0.5 * std::atan2(B, A - C);
  const double ct = std::cos(theta), st = std::sin(theta);
  const double l1 = A * ct * ct + B * st * ct + C * st * st;
  const double l2 = A * st * st - B * st * ct + C * ct * ct;
  if (!(-f / l1 > 0) || !(-f / l2 > 0)) return false;
  out->cx = mx + u0 / s;
  out->cy = my + v0 / s;
  out->a = std::sqrt(-f / l1) / s;
  out->b = std::sqrt(-f / l2) / s;
  double degrees = theta * 180.0 / 3.14159265358979323846;
  if (degrees < 0) degrees += 180.0;
  // Needed when a tiny negative angle rounds to exactly 180 after the addition.
  if (degrees >= 180.0) degrees -= 180.0;
  out->angle = degrees;
  return std::isfinite(out->cx) && std::isfinite(out->cy) && std::isfinite(out->a) &&
         std::isfinite(out->b);
}

}  // namespace lw
