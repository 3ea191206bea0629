/*
 * Sets up line and cubic edge curves, fills parameter tables and measures how straight a cubic
 * segment is. The setters store coefficients in the layout that SLWEdgeCurve::Eval reads, and keep
 * the end points because Eval returns those unrounded at t = 1. The tables supply the parameters
 * for such evaluations, while EvalCurveAt builds a single one on the stack.
 */
#include "core/output/warp/warp_edge_curve.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace {

float Length(float x, float y) {
  return std::sqrt(x * x + y * y);
}

// |cos| of the angle between a and b; 1 when either is zero.
float AbsCosine(float ax, float ay, float bx, float by) {
  const float la = Length(ax, ay), lb = Length(bx, by);
  if (la == 0.0f || lb == 0.0f) return 1.0f;
  return std::fabs((ax * bx + ay * by) / (la * lb));
}

}  // namespace

void SLWEdgeCurve::SetCatmullRom(SLWEdgeCurve* curve, SLWCurvePoint p0, SLWCurvePoint p1,
                                 SLWCurvePoint p2, SLWCurvePoint p3) {
  curve->tKind = kCurveCubic;
  curve->p0 = p0, curve->p1 = p1, curve->p2 = p2, curve->p3 = p3;
  const float xs[4] = {p0.x, p1.x, p2.x, p3.x}, ys[4] = {p0.y, p1.y, p2.y, p3.y};
  for (int axis = 0; axis < 2; ++axis) {
    const float* q = axis == 0 ? xs : ys;
    // Eval reads x from coef 0..3 and y from coef 4..7.
    float* c = curve->coef + axis * 4;
    c[0] = q[1];
    // The start slope is half the step from p0 to p2. Values 0, 1, 3, 4 give c = 1, 1.5, 1.5, -1,
    // which is 1 at t = 0 and sums to 3 at t = 1.
    c[1] = (q[2] - q[0]) * 0.5f;
    c[2] = q[0] - 2.5f * q[1] + 2.0f * q[2] - 0.5f * q[3];
    c[3] = ((q[1] - q[2]) * 3.0f + q[3] - q[0]) * 0.5f;
  }
}

void SLWEdgeCurve::SetLine(SLWEdgeCurve* curve, SLWCurvePoint start, SLWCurvePoint end) {
  curve->tKind = kCurveLine;
  curve->p0 = start;
  curve->p1 = end;
  curve->coef[0] = end.x - start.x;
  curve->coef[1] = end.y - start.y;
}

namespace {

int BuildParams(SLWCurveParamTable* table, int32_t n, int32_t kind) {
  if (table == nullptr || n <= 0) return 0;
  // New entries go behind the existing ones, so the old count is taken before Extend.
  const int32_t first = table->count;
  if (table->Extend(n + 1) != 1) return 0;
  for (int32_t i = 0; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n);
    if (i == 0) t = 0.0f;
    // Eval compares with exactly 1 to return the stored end point, and the powers of 1 stay 1.
    if (i == n) t = 1.0f;
    SLWCurveParam& p = (*table)[first + i];
    p = SLWCurveParam{};
    p.tKind = kind;
    if (kind == kCurveParamLinear) {
      p.t0 = t;
    } else {
      p.t0 = 1.0f, p.t1 = t, p.t2 = t * t, p.t3 = t * t * t;
    }
  }
  return 1;
}

}  // namespace

int BuildLinearParams(SLWCurveParamTable* table, int32_t n) {
  return BuildParams(table, n, kCurveParamLinear);
}

int BuildCubicParams(SLWCurveParamTable* table, int32_t n) {
  return BuildParams(table, n, kCurveParamCubic);
}

SLWCurvePoint RotateByFraction(SLWCurvePoint v, float f) {
  // Only whole degrees count: f = 0.26 gives 23.4 and turns by 23, and f = 3 is capped at 90.
  // Positive f turns x towards y.
  const float degrees = std::min(std::trunc(std::fabs(f) * 90.0f), 90.0f);
  if (degrees == 0.0f) return v;
  const double angle = (f < 0.0f ? -degrees : degrees) * 0.017453292519943295;
  const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

int EvalCurveAt(const SLWEdgeCurve* curve, SLWCurvePoint* out, float x, int32_t mode) {
  if (out == nullptr || curve == nullptr || curve->tKind == kCurveUnset) return 0;
  SLWCurveParam p{};
  if (mode == 0) {
    if (curve->tKind != kCurvePoint && curve->tKind != kCurveLine) return 0;
    p.tKind = kCurveParamLinear;
    p.t0 = x;
  } else {
    p.tKind = kCurveParamCubic;
    p.t0 = 1.0f, p.t1 = x, p.t2 = x * x, p.t3 = x * x * x;
  }
  return SLWEdgeCurve::Eval(curve, &p, out);
}

// The arguments are not in curve order. The score falls with the larger angle between opposite
// chords and with uneven spacing. For p0..p3 = (0, 0), (1, 0), (2, 0), (2, 1) the larger angle is
// 45 degrees, giving 0.5, and the ratio is 2.236 / 3, so the result is about 0.37.
float CurveStraightness(SLWCurvePoint p3, SLWCurvePoint p2, SLWCurvePoint p0, SLWCurvePoint p1) {
  const float c1 = AbsCosine(p2.x - p0.x, p2.y - p0.y, p3.x - p1.x, p3.y - p1.y);
  const float c2 = AbsCosine(p3.x - p0.x, p3.y - p0.y, p2.x - p1.x, p2.y - p1.y);
  const float inner = 3.0f * Length(p2.x - p1.x, p2.y - p1.y);
  const float outer = Length(p3.x - p0.x, p3.y - p0.y);
  const float longer = std::max(inner, outer);
  const float ratio = longer == 0.0f ? 1.0f : std::min(inner, outer) / longer;
  // Rounding can lift a cosine just above 1, where acos gives NaN.
  const float c = std::min({c1, c2, 1.0f});
  return (1.0f - 2.0f * std::acos(c) / 3.14159265358979f) * ratio;
}

}  // namespace lw
