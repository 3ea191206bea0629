#include "core/output/warp/warp_edge_curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/imaging/images/image.h"
#include "core/output/warp/warp_extrapolation.h"

namespace lw {
namespace {

SLWCurveParam Linear(float t) {
  return {kCurveParamLinear, t, 0, 0, 0, 0, {0, 0}};
}
SLWCurveParam Cubic(float t) {
  return {kCurveParamCubic, 1, t, t * t, t * t * t, 0, {0, 0}};
}

TEST(SLWEdgeCurve, EvaluatesEachKind) {
  SLWEdgeCurve curve{};
  SLWCurvePoint p{};
  const SLWCurveParam half = Linear(0.5f), cubicHalf = Cubic(0.5f);
  EXPECT_EQ(SLWEdgeCurve::Eval(&curve, &half, &p), 0);  // unset

  curve.tKind = kCurvePoint;
  curve.p0 = {3, 4};
  ASSERT_EQ(SLWEdgeCurve::Eval(&curve, &cubicHalf, &p), 1);
  EXPECT_EQ(p.x, 3.0f);

  SLWEdgeCurve::SetLine(&curve, {0, 0}, {2, -4});
  ASSERT_EQ(SLWEdgeCurve::Eval(&curve, &half, &p), 1);  // the line takes both parameter kinds
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, -2.0f);
  const SLWCurveParam quarter = Cubic(0.25f);
  ASSERT_EQ(SLWEdgeCurve::Eval(&curve, &quarter, &p), 1);
  EXPECT_FLOAT_EQ(p.x, 0.5f);

  // Catmull-Rom through four points of a parabola: it runs from p1 to p2.
  SLWEdgeCurve::SetCatmullRom(&curve, {-1, 1}, {0, 0}, {1, 1}, {2, 4});
  const SLWCurveParam ends[2] = {Cubic(0.0f), Cubic(1.0f)};
  ASSERT_EQ(SLWEdgeCurve::Eval(&curve, &ends[0], &p), 1);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  ASSERT_EQ(SLWEdgeCurve::Eval(&curve, &ends[1], &p), 1);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, 1.0f);
  // a = (0, 1, 0, 0), b = (0, 0, 1, 0): the parabola itself.
  ASSERT_EQ(SLWEdgeCurve::Eval(&curve, &cubicHalf, &p), 1);
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, 0.25f);
  EXPECT_EQ(SLWEdgeCurve::Eval(&curve, &half, &p), 0);  // a cubic needs a cubic parameter

  EXPECT_EQ(EvalCurveAt(&curve, &p, 0.5f, 0), 0);
  ASSERT_EQ(EvalCurveAt(&curve, &p, 0.5f, 1), 1);
  EXPECT_FLOAT_EQ(p.y, 0.25f);
  EXPECT_EQ(EvalCurveAt(&curve, nullptr, 0.5f, 1), 0);
}

TEST(SLWEdgeCurve, ParameterTables) {
  SLWCurveParamTable table;
  table.Init();
  ASSERT_EQ(BuildLinearParams(&table, 3), 1);
  ASSERT_EQ(table.count, 4);
  EXPECT_EQ(table[0].t0, 0.0f);
  EXPECT_FLOAT_EQ(table[1].t0, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(table[2].t0, 2.0f / 3.0f);
  EXPECT_EQ(table[3].t0, 1.0f);
  EXPECT_EQ(table[3].tKind, kCurveParamLinear);
  table.count = 0;
  ASSERT_EQ(BuildCubicParams(&table, 7), 1);
  ASSERT_EQ(table.count, 8);
  EXPECT_EQ(table[0].t0, 1.0f);
  EXPECT_EQ(table[0].t1, 0.0f);
  EXPECT_EQ(table[7].t1, 1.0f);
  EXPECT_EQ(table[7].t3, 1.0f);
  EXPECT_FLOAT_EQ(table[2].t2, (2.0f / 7.0f) * (2.0f / 7.0f));
  EXPECT_EQ(BuildLinearParams(&table, 0), 0);
  EXPECT_EQ(table.count, 8);
}

TEST(RotateByFraction, WholeDegreesUpToNinety) {
  struct Case {
    float f, x, y;
  };
  const Case cases[] = {{0.0f, 1, 0},
                        {1.0f, 0, 1},
                        {-1.0f, 0, -1},
                        {3.0f, 0, 1},
                        {0.0105f, 1, 0},  // trunc(0.945) = 0 degrees
                        {0.5f, std::sqrt(0.5f), std::sqrt(0.5f)}};
  for (const Case& c : cases) {
    const SLWCurvePoint r = RotateByFraction({1, 0}, c.f);
    EXPECT_NEAR(r.x, c.x, 1e-6f) << c.f;
    EXPECT_NEAR(r.y, c.y, 1e-6f) << c.f;
  }
}

TEST(CurveStraightness, StraightEvenAndBentSegments) {
  // Evenly spaced on a line: straight, no extra subdivisions.
  EXPECT_FLOAT_EQ(CurveStraightness({3, 0}, {2, 0}, {0, 0}, {1, 0}), 1.0f);
  // Unevenly spaced on a line: the ratio of 3 |p2 - p1| = 3 to |p3 - p0| = 10.
  EXPECT_NEAR(CurveStraightness({9, 0}, {2, 0}, {-1, 0}, {1, 0}), 0.3f, 1e-6f);
  // A right-angle bend scores lower than a slight one.
  const float slight = CurveStraightness({3, 0.2f}, {2, 0}, {0, 0}, {1, 0});
  const float sharp = CurveStraightness({2, 1}, {2, 0}, {0, 0}, {1, 0});
  EXPECT_LT(sharp, slight);
  EXPECT_LT(slight, 1.0f);
  EXPECT_GE(sharp, 0.0f);
  // All four points equal: every measure is its neutral value.
  EXPECT_FLOAT_EQ(CurveStraightness({1, 1}, {1, 1}, {1, 1}, {1, 1}), 1.0f);
}

TEST(SLWCellHomography, AppliesInTextureStyleCoordinates) {
  SLWCellHomography map{};
  // Identity on texture-style coordinates: (x, y) -> (x + 0.5, 0.5 - y).
  map.m(0, 0) = map.m(1, 1) = map.m(2, 2) = 1.0f;
  SLWCurvePoint out{};
  ASSERT_EQ(SLWCellHomography::Apply(&map, {0.25f, 0.25f}, &out), 1);
  EXPECT_FLOAT_EQ(out.x, 0.75f);
  EXPECT_FLOAT_EQ(out.y, 0.25f);
  map.m(2, 2) = 0.0f;  // W = 0 at b = 0 (x = -0.5)
  EXPECT_EQ(SLWCellHomography::Apply(&map, {-0.5f, 0.0f}, &out), 0);
}

}  // namespace
}  // namespace lw
