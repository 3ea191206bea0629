#pragma once
// The edge curves of warp-mesh cells: single points, straight lines, Catmull-Rom cubics and the
// cell's perspective map in the same record, their parameter tables and evaluation, and the
// straightness measure that drives a cubic cell's subdivision.
//
// Positions are output coordinates (origin in the centre, x right, y up, visible -0.5..0.5);
// texture-style coordinates are (x + 0.5, 0.5 - y).
#include <cstdint>

#include "core/runtime/base/array.h"

namespace lw {

struct SLWCurvePoint {
  float x;
  float y;
};

inline constexpr int32_t kCurveParamLinear = 1;
inline constexpr int32_t kCurveParamCubic = 4;

// One entry of a parameter table (32 bytes): kind 1 holds t in t0, kind 4 holds 1, t, t², t³.
struct SLWCurveParam {
  int32_t tKind;
  float t0, t1, t2, t3;
  float tex;  // the texture coordinate that belongs to the parameter
  int32_t reserved[2];
};
static_assert(sizeof(SLWCurveParam) == 32);

using SLWCurveParamTable = SLWArray<SLWCurveParam>;

inline constexpr int32_t kCurveUnset = 0;
inline constexpr int32_t kCurvePoint = 1;
inline constexpr int32_t kCurveLine = 2;
inline constexpr int32_t kCurveCubic = 4;

struct SLWEdgeCurve {
  int32_t tKind;  // 0 unset, 1 point (p0), 2 line (p0 start, p1 end), 4 cubic (p1 -> p2)
  SLWCurvePoint p0, p1, p2, p3;
  float coef[12];  // line: dx, dy; cubic: a0..a3 (x), b0..b3 (y)

  // kind 1: p0; kind 2: p0 + t (dx, dy) with t0 of a kind-1 or t1 of a kind-4 parameter; kind 4
  // (kind-4 parameters only): the cubic in single precision. At t = 1 both give their end point
  // exactly. 1, or 0 for an unset curve or a cubic with a linear parameter.
  static int Eval(const SLWEdgeCurve* curve, const SLWCurveParam* param, SLWCurvePoint* out);
  // Kind 4 through p0..p3 from p1 to p2 with the Catmull-Rom coefficients.
  static void SetCatmullRom(SLWEdgeCurve* curve, SLWCurvePoint p0, SLWCurvePoint p1,
                            SLWCurvePoint p2, SLWCurvePoint p3);
  // Kind 2 from start to end.
  static void SetLine(SLWEdgeCurve* curve, SLWCurvePoint start, SLWCurvePoint end);
};
static_assert(sizeof(SLWEdgeCurve) == 84);

// The 3 x 3 perspective map of a cell in an edge-curve record (rows in coef 0..2, 4..6, 8..10),
// from texture-style positions to texture coordinates.
struct SLWCellHomography : SLWEdgeCurve {
  float& m(int row, int col) { return coef[row * 4 + col]; }
  float m(int row, int col) const { return coef[row * 4 + col]; }
  // (X / W, Y / W) of the position (x, y) taken as (x + 0.5, 0.5 - y); 0 when W is exactly 0,
  // with X and Y left undivided.
  static int Apply(const SLWCellHomography* map, SLWCurvePoint position, SLWCurvePoint* out);
};

// Evaluation and mapping run once per mesh vertex: defined here to be inlined.
inline int SLWEdgeCurve::Eval(const SLWEdgeCurve* curve, const SLWCurveParam* param,
                              SLWCurvePoint* out) {
  switch (curve->tKind) {
    case kCurvePoint:
      *out = curve->p0;
      return 1;
    case kCurveLine: {
      const float t = param->tKind == kCurveParamCubic ? param->t1 : param->t0;
      // The end itself, not start + (end - start) rounded: neighbouring cells meet there.
      if (t == 1.0f) {
        *out = curve->p1;
        return 1;
      }
      out->x = curve->p0.x + t * curve->coef[0];
      out->y = curve->p0.y + t * curve->coef[1];
      return 1;
    }
    case kCurveCubic: {
      if (param->tKind != kCurveParamCubic) return 0;
      if (param->t1 == 1.0f && param->t2 == 1.0f && param->t3 == 1.0f) {
        *out = curve->p2;  // the end exactly, as the neighbouring cell's start a0 is
        return 1;
      }
      const float* a = curve->coef;
      const float* b = curve->coef + 4;
      float x = a[0] * param->t0;
      x = x + a[1] * param->t1;
      x = x + a[2] * param->t2;
      x = x + a[3] * param->t3;
      float y = b[0] * param->t0;
      y = y + b[1] * param->t1;
      y = y + b[2] * param->t2;
      y = y + b[3] * param->t3;
      out->x = x;
      out->y = y;
      return 1;
    }
    default:
      return 0;
  }
}

inline int SLWCellHomography::Apply(const SLWCellHomography* map, SLWCurvePoint position,
                                    SLWCurvePoint* out) {
  const float a = 0.5f - position.y, b = position.x + 0.5f;
  const float w = map->m(2, 0) * b + map->m(2, 1) * a + map->m(2, 2);
  out->x = map->m(0, 0) * b + map->m(0, 1) * a + map->m(0, 2);
  out->y = map->m(1, 0) * b + map->m(1, 1) * a + map->m(1, 2);
  if (w == 0.0f) return 0;
  out->x /= w;
  out->y /= w;
  return 1;
}

// Appends n + 1 linear entries t = i / n (the last exactly 1); 1, 0 for n 0 or no memory.
int BuildLinearParams(SLWCurveParamTable* table, int32_t n);
// Appends n + 1 cubic entries (1, t, t², t³); the last exactly (1, 1, 1, 1).
int BuildCubicParams(SLWCurveParamTable* table, int32_t n);

// v rotated by trunc(|f| x 90) degrees (at most 90) with the sign of f.
SLWCurvePoint RotateByFraction(SLWCurvePoint v, float f);

// Mode 0: the curve at the linear parameter x (kinds 1 and 2); mode 1: at the cubic parameter
// (1, x, x², x³). 0 for a null output or an unset curve, else the evaluation's result.
int EvalCurveAt(const SLWEdgeCurve* curve, SLWCurvePoint* out, float x, int32_t mode);

// 0..1: how straight the cubic segment from p1 to p2 with outer points p0, p3 is (1 straight
// and evenly spaced).
float CurveStraightness(SLWCurvePoint p3, SLWCurvePoint p2, SLWCurvePoint p0, SLWCurvePoint p1);

}  // namespace lw
