/*
 * Checks the renderer's curve, projection, surface and content mapping helpers against values
 * worked out by hand. Scalar and Power build the two parameter forms for the same t, so one curve
 * can be evaluated through both. Refused kinds, a zero divisor and an oversized cut are covered
 * next to the normal results.
 */
#include "core/output/warp/renderer_curve_helpers.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

SLWCurveParam Scalar(float t) {
  SLWCurveParam p{};
  p.tKind = kCurveParamLinear;
  p.t0 = t;
  return p;
}
SLWCurveParam Power(float t) {
  SLWCurveParam p{};
  p.tKind = kCurveParamCubic;
  // The powers must agree with t, as a cubic reads all four fields while a line reads t1 alone.
  p.t0 = 1.0f, p.t1 = t, p.t2 = t * t, p.t3 = t * t * t;
  return p;
}

TEST(RendererCurveHelpers, LinesAndCubicsAtAParameter) {
  SLWCurve2D line{};
  const SLWCurveRect rect{{0, 0}, {10, 4}};
  ASSERT_EQ(SetCurveLine(&line, &rect), 1);
  EXPECT_EQ(line.tKind, kCurveLine);
  // A line takes t from t0 of the linear form and from t1 of the cubic form, so both must give the
  // midpoint (5, 2).
  for (const SLWCurveParam& p : {Scalar(0.5f), Power(0.5f)}) {
    SLWCurvePoint out{};
    ASSERT_EQ(EvalCurvePoint(&line, &out, &p), 1);
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
  }
  SLWCurve2D cubic{};
  cubic.tKind = kCurveCubic;
  // The first four are x, the last four y: x = 1 + 2t = 2 and y = t³ = 0.125 at t = 0.5.
  const float coef[8] = {1, 2, 0, 0, 0, 0, 0, 1};
  std::copy(coef, coef + 8, cubic.coef);
  SLWCurvePoint out{};
  const SLWCurveParam half = Power(0.5f);
  ASSERT_EQ(EvalCurvePolynomial(&cubic, &half, &out), 1);
  EXPECT_FLOAT_EQ(out.x, 2.0f);
  EXPECT_FLOAT_EQ(out.y, 0.125f);
  EXPECT_EQ(EvalCurvePoint(&cubic, &out, &half), 0);  // the point form takes no cubic
  SLWCurve2D other{};
  // A kind that none of the curve constants uses.
  other.tKind = 3;
  EXPECT_EQ(EvalCurvePoint(&other, &out, &half), 0);
  EXPECT_EQ(EvalCurvePolynomial(&other, &half, &out), 0);
}

TEST(RendererCurveHelpers, PixelCentresThroughTheIdentityAndAZeroDivisor) {
  SLWCellHomography map{};
  map.m(0, 0) = map.m(1, 1) = map.m(2, 2) = 1.0f;
  SLWCurvePoint out{};
  ASSERT_EQ(ProjectPixelCenter(&map, 0, 0, &out), 1);
  EXPECT_FLOAT_EQ(out.x, 0.5f);
  EXPECT_FLOAT_EQ(out.y, 0.5f);
  ASSERT_EQ(ProjectPixelCenter(&map, 3, 1, &out), 1);
  EXPECT_FLOAT_EQ(out.x, 3.5f);
  EXPECT_FLOAT_EQ(out.y, -0.5f);
  // The bottom row is now all zero, so W is 0 for every position.
  map.m(2, 2) = 0.0f;
  EXPECT_EQ(ProjectPixelCenter(&map, 3, 1, &out), 0);
  EXPECT_FLOAT_EQ(out.x, 3.5f);  // undivided
}

TEST(RendererCurveHelpers, SurfacesAndTheContentMapping) {
  const SLWSurfaceDesc a{21, 1920, 1080}, b{21, 1920, 1080}, c{22, 1920, 1080};
  EXPECT_EQ(IsSameSurfaceFormatAndSize(&a, &b), 1);
  EXPECT_EQ(IsSameSurfaceFormatAndSize(&a, &c), 0);

  SLWContentTexPlacement p{};
  p.region[0] = 100, p.region[1] = 50, p.region[2] = 300, p.region[3] = 150;
  // The scale stays 0 and so leaves the factors alone: 1 / 200 = 0.005 and 1 / 100 = 0.01.
  p.span[0] = p.span[1] = 1.0f;
  float dim[4], rel[4];
  ASSERT_EQ(ComputeContentTexMapping(&p, dim, rel), 1);
  EXPECT_FLOAT_EQ(rel[0], 100.0f);
  EXPECT_FLOAT_EQ(rel[1], 50.0f);
  EXPECT_EQ(rel[2], 0.0f);
  EXPECT_FLOAT_EQ(dim[0], 0.005f);
  EXPECT_FLOAT_EQ(dim[1], 0.01f);
  EXPECT_FLOAT_EQ(dim[2], 200.0f);
  EXPECT_FLOAT_EQ(dim[3], 100.0f);
  p.spanCut[1] = 2.0f;  // a cut larger than the span
  ASSERT_EQ(ComputeContentTexMapping(&p, dim, rel), 1);
  EXPECT_EQ(dim[1], 0.0f);
  EXPECT_EQ(ComputeContentTexMapping(nullptr, dim, rel), 0);
}

}  // namespace
}  // namespace lw
