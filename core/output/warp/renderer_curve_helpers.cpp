/*
 * Checks pointers and curve kinds, then passes the work to the inline functions of SLWEdgeCurve
 * and SLWCellHomography, which read their arguments unchecked. The surface comparison and the
 * content mapping are computed here. No state is kept between calls, and a null argument gives 0
 * with the outputs untouched.
 */
#include "core/output/warp/renderer_curve_helpers.h"

#include <algorithm>

namespace lw {

int EvalCurvePoint(const SLWCurve2D* curve, SLWCurvePoint* out, const SLWCurveParam* param) {
  if (curve == nullptr || out == nullptr || param == nullptr ||
      (curve->tKind != kCurvePoint && curve->tKind != kCurveLine)) {
    return 0;
  }
  return SLWEdgeCurve::Eval(curve, param, out);
}

int EvalCurvePolynomial(const SLWCurve2D* curve, const SLWCurveParam* param, SLWCurvePoint* out) {
  if (curve == nullptr || out == nullptr || param == nullptr ||
      (curve->tKind != kCurvePoint && curve->tKind != kCurveLine && curve->tKind != kCurveCubic)) {
    // A cubic with a linear parameter passes this test and gets its 0 from Eval.
    return 0;
  }
  return SLWEdgeCurve::Eval(curve, param, out);
}

int SetCurveLine(SLWCurve2D* curve, const SLWCurveRect* rect) {
  if (curve == nullptr || rect == nullptr) return 0;
  SLWEdgeCurve::SetLine(curve, rect->start, rect->end);
  return 1;
}

int ProjectPixelCenter(const SLWCellHomography* map, float x, float y, SLWCurvePoint* out) {
  if (map == nullptr || out == nullptr) return 0;
  // Apply adds the half pixel itself, so whole indices go in: (3, 1) is mapped from (3.5, -0.5).
  return SLWCellHomography::Apply(map, {x, y}, out);
}

int IsSameSurfaceFormatAndSize(const SLWSurfaceDesc* a, const SLWSurfaceDesc* b) {
  if (a == nullptr || b == nullptr) return 0;
  return a->format == b->format && a->width == b->width && a->height == b->height ? 1 : 0;
}

int ComputeContentTexMapping(const SLWContentTexPlacement* placement, float* vDimCnt,
                             float* vRelTexPos) {
  if (placement == nullptr || vDimCnt == nullptr || vRelTexPos == nullptr) return 0;
  const SLWContentTexPlacement& p = *placement;
  vRelTexPos[0] = p.region[0];
  vRelTexPos[1] = p.region[1];
  vRelTexPos[2] = p.offsets[0][0] + p.offsets[1][0] + p.offsets[2][0];
  vRelTexPos[3] = p.offsets[0][1] + p.offsets[1][1] + p.offsets[2][1];
  // The region's size must be stored before the loop, which divides by it.
  vDimCnt[2] = p.region[2] - p.region[0];
  vDimCnt[3] = p.region[3] - p.region[1];
  for (int axis = 0; axis < 2; ++axis) {
    // A cut larger than the span gives 0, not a negative factor.
    float d = std::max(0.0f, p.span[axis] - p.spanCut[axis]);
    // An empty or inverted region skips the division. A span of 1 over 100..300 gives 1 / 200 =
    // 0.005.
    if (vDimCnt[2 + axis] > 0.0f) d /= vDimCnt[2 + axis];
    // A scale of zero or less counts as 1.
    if (p.scale[axis] > 0.0f) d *= p.scale[axis];
    vDimCnt[axis] = d;
  }
  return 1;
}

}  // namespace lw
