// The grid spline segments: the Catmull-Rom segment and its ends replaced by the end rules, the
// straight segment, and the end points along a handle's length and angle.
#include <gtest/gtest.h>

#include "core/output/warp/grid_splines.h"

namespace lw {
namespace {

SLWVCPoint At(float x, float y, float length = 1.0f, float degrees = 0.0f) {
  SLWVCPoint p;
  p.Position = {x, y, 0.0f};
  p.TangenteX = {length, degrees};
  p.TangenteY = {length, degrees};
  return p;
}

TEST(GridSplines, SegmentsThroughFourPointsAndTheirEnds) {
  const SLWVCPoint p0 = At(0, 0), p1 = At(1, 1), p2 = At(2, 1), p3 = At(3, 0);
  const SLWVCPoint* four[4] = {&p0, &p1, &p2, &p3};
  SLWEdgeCurve segment{};
  ASSERT_EQ(FitGridSplineSegment(&segment, four, 1, kSplineAxisRow), 1);
  SLWCurvePoint out{};
  ASSERT_EQ(EvaluateSplineSegment(&segment, &out, 0.5f, 1), 1);
  EXPECT_FLOAT_EQ(out.x, 1.5f);
  EXPECT_FLOAT_EQ(out.y, 1.125f);  // the Catmull-Rom bulge above the chord
  ASSERT_EQ(EvaluateSplineSegment(&segment, &out, 1.0f, 1), 1);
  EXPECT_FLOAT_EQ(out.x, 2.0f);
  // A missing outer point comes from the three-point rule: on a straight, even row that is the
  // next point of the row, so the segment is the straight one.
  const SLWVCPoint q1 = At(1, 0), q2 = At(2, 0), q3 = At(3, 0);
  const SLWVCPoint* gap[4] = {nullptr, &q1, &q2, &q3};
  ASSERT_EQ(FitGridSplineSegment(&segment, gap, 1, kSplineAxisRow), 1);
  ASSERT_EQ(EvaluateSplineSegment(&segment, &out, 0.25f, 1), 1);
  EXPECT_NEAR(out.x, 1.25f, 1e-6);
  EXPECT_NEAR(out.y, 0.0f, 1e-6);
  // Straight: from the first to the second pointer.
  const SLWVCPoint* line[4] = {&q1, &q3, nullptr, nullptr};
  ASSERT_EQ(FitGridSplineSegment(&segment, line, 0, kSplineAxisRow), 1);
  ASSERT_EQ(EvaluateSplineSegment(&segment, &out, 0.5f, 0), 1);
  EXPECT_FLOAT_EQ(out.x, 2.0f);
  const SLWVCPoint* missing[4] = {&q1, nullptr, nullptr, nullptr};
  EXPECT_EQ(FitGridSplineSegment(&segment, missing, 0, kSplineAxisRow), 0);
  SLWEdgeCurve empty{};
  EXPECT_EQ(EvaluateSplineSegment(&empty, &out, 0.5f, 1), 0);
}

TEST(GridSplines, EndPointsFollowTheHandles) {
  // Two-point rule: P1 + len R(phi) (P1 - P2).
  SLWCurvePoint e = ExtrapolateSplineEndPoint(At(1, 0, 2.0f, 90.0f), At(2, 0), kSplineAxisRow);
  EXPECT_NEAR(e.x, 1.0f, 1e-6);
  EXPECT_NEAR(e.y, -2.0f, 1e-6);
  e = ExtrapolateSplineEndPoint(At(1, 0, 0.0f), At(2, 0), kSplineAxisRow);
  EXPECT_EQ(e.x, 1.0f);
  // Three-point rule on a bent row: beyond P1, bending on as the row does.
  e = ExtrapolateSplineEndPoint(At(1, 0), At(2, 0.2f), At(3, 0.6f), kSplineAxisRow);
  EXPECT_LT(e.x, 1.0f);
  EXPECT_GT(e.y, -0.5f);
  // The end segment skips leading gaps and needs two points.
  const SLWVCPoint a = At(0, 0), b = At(1, 0);
  const SLWVCPoint* lead[4] = {nullptr, &a, &b, nullptr};
  SLWEdgeCurve segment{};
  ASSERT_EQ(FitGridSplineEnd(&segment, lead, 0, kSplineAxisRow), 1);
  SLWCurvePoint out{};
  ASSERT_EQ(EvaluateSplineSegment(&segment, &out, 0.0f, 0), 1);
  EXPECT_FLOAT_EQ(out.x, -1.0f);  // the two-point end before the first point
  const SLWVCPoint* one[4] = {nullptr, nullptr, nullptr, &a};
  EXPECT_EQ(FitGridSplineEnd(&segment, one, 0, kSplineAxisRow), 0);
}

}  // namespace
}  // namespace lw
