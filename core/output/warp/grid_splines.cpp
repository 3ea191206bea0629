/*
 * Fits and evaluates the curve pieces between neighbouring grid points. The two Fit functions pick
 * the control points, call ExtrapolateSplineEndPoint for an outer one that has no grid point, and
 * hand them to SLWEdgeCurve, whose coefficients EvaluateSplineSegment then reads. Extrapolation
 * works in double and narrows to float at the end.
 */
#include "core/output/warp/grid_splines.h"

#include <algorithm>
#include <cmath>

namespace lw {
namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct V {
  double x, y;
};
V Pt(const SLWVCPoint& p) {
  return {p.Position.X, p.Position.Y};
}
V operator-(V a, V b) {
  return {a.x - b.x, a.y - b.y};
}
V operator+(V a, V b) {
  return {a.x + b.x, a.y + b.y};
}
V operator*(double s, V a) {
  return {s * a.x, s * a.y};
}
SLWCurvePoint Out(V v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y)};
}

const SLWVCTangent& Handle(const SLWVCPoint& p, int32_t axis) {
  return axis == kSplineAxisRow ? p.TangenteX : p.TangenteY;
}

V Rotate(V v, double degrees) {
  const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

SLWCurvePoint CurvePoint(const SLWVCPoint& p) {
  return {p.Position.X, p.Position.Y};
}

}  // namespace

SLWCurvePoint ExtrapolateSplineEndPoint(const SLWVCPoint& p1, const SLWVCPoint& p2, int32_t axis) {
  const SLWVCTangent& t = Handle(p1, axis);
  // The negated test also sends a NaN distance to P1.
  if (!(t.distance > 0.0f)) return CurvePoint(p1);
  return Out(Pt(p1) + t.distance * Rotate(Pt(p1) - Pt(p2), t.degree));
}

SLWCurvePoint ExtrapolateSplineEndPoint(const SLWVCPoint& p1, const SLWVCPoint& p2,
                                        const SLWVCPoint& p3, int32_t axis) {
  const V a = Pt(p1), b = Pt(p2), c = Pt(p3);
  const V v = a - c;
  const double len2 = v.x * v.x + v.y * v.y;
  // P1 and P3 nearly coincide: v has no usable direction, and len2 is a divisor below.
  if (len2 < 1e-7) return CurvePoint(p1);
  const double len = std::sqrt(len2);
  const V n{v.y / len, -v.x / len};
  // P2 = P3 + s v - h n.
  const V d = b - c;
  const double s = (d.x * v.x + d.y * v.y) / len2;
  // l is at most 0.5, so Q lies no more than half of v beyond P1; on an even row at x = 1, 2, 3, s
  // is 0.5 and Q is at 0.
  const double l = s > 0.5 ? 1.0 - s : s;
  const V q = a + l * v;
  // Q + t n on the line through P2 and P1: cross(Q + t n - P1, P2 - P1) = 0.
  const V e = b - a, w = q - a;
  const double denom = n.x * e.y - n.y * e.x;
  double extent = 1000.0;
  // denom vanishes when P1 to P2 runs along n; extent then stays at 1000, the same limit the clamp
  // sets.
  if (std::abs(denom) > 1e-12) {
    const double t = -(w.x * e.y - w.y * e.x) / denom;
    extent = std::clamp(3.0 * t, -1000.0, 1000.0);
  }
  const SLWVCTangent& h = Handle(p1, axis);
  // Unlike in the two-point rule, the distance scales only the sideways part, so 0 still gives Q,
  // turned about P1.
  return Out(a + Rotate((q - a) + h.distance * extent * n, h.degree));
}

int FitGridSplineSegment(SLWEdgeCurve* segment, const SLWVCPoint* const points[4], int cubic,
                         int32_t axis) {
  if (segment == nullptr || points == nullptr) return 0;
  if (cubic == 0) {
    if (points[0] == nullptr || points[1] == nullptr) return 0;
    SLWEdgeCurve::SetLine(segment, CurvePoint(*points[0]), CurvePoint(*points[1]));
    return 1;
  }
  if (points[1] == nullptr || points[2] == nullptr) return 0;
  const auto end = [&](const SLWVCPoint* near, const SLWVCPoint* mid, const SLWVCPoint* far) {
    return far != nullptr ? ExtrapolateSplineEndPoint(*near, *mid, *far, axis)
                          : ExtrapolateSplineEndPoint(*near, *mid, axis);
  };
  // Both ends are extrapolated from the given points alone, not from each other's result; with
  // points[0] and points[3] both null, each uses the two-point rule.
  const SLWCurvePoint p0 =
      points[0] != nullptr ? CurvePoint(*points[0]) : end(points[1], points[2], points[3]);
  const SLWCurvePoint p3 =
      points[3] != nullptr ? CurvePoint(*points[3]) : end(points[2], points[1], points[0]);
  SLWEdgeCurve::SetCatmullRom(segment, p0, CurvePoint(*points[1]), CurvePoint(*points[2]), p3);
  return 1;
}

int FitGridSplineEnd(SLWEdgeCurve* segment, const SLWVCPoint* const points[4], int cubic,
                     int32_t axis) {
  if (segment == nullptr || points == nullptr) return 0;
  int first = 0;
  while (first < 4 && points[first] == nullptr) ++first;
  // The bound on first must be tested before the read, as it keeps first + 1 inside the four
  // pointers.
  if (first > 2 || points[first + 1] == nullptr) return 0;
  const SLWVCPoint& p1 = *points[first];
  const SLWVCPoint& p2 = *points[first + 1];
  const SLWCurvePoint p0 = ExtrapolateSplineEndPoint(p1, p2, axis);
  // The straight piece lies beyond the row, from P0 to P1, whereas the cubic one runs from P1 to
  // P2.
  if (cubic == 0) {
    SLWEdgeCurve::SetLine(segment, p0, CurvePoint(p1));
    return 1;
  }
  SLWEdgeCurve::SetCatmullRom(segment, p0, CurvePoint(p1), CurvePoint(p2),
                              ExtrapolateSplineEndPoint(p2, p1, axis));
  return 1;
}

int EvaluateSplineSegment(const SLWEdgeCurve* segment, SLWCurvePoint* out, float t, int cubic) {
  if (segment == nullptr || out == nullptr || segment->tKind == kCurveUnset) return 0;
  if (cubic != 0 && segment->tKind == kCurveCubic) {
    const float* a = segment->coef;
    const float* b = segment->coef + 4;
    out->x = a[0] + t * (a[1] + t * (a[2] + t * a[3]));
    out->y = b[0] + t * (b[1] + t * (b[2] + t * b[3]));
    return 1;
  }
  // A cubic segment also ends up here when cubic is 0.
  return EvalCurveAt(segment, out, t, 0);
}

}  // namespace lw
