#include "core/output/warp/warp_extrapolation.h"

#include <gtest/gtest.h>

#include "core/imaging/images/image.h"

namespace lw {
namespace {

struct WorkBuffer {
  SLWImageBuffer buffer;
  WorkBuffer() { MakeSolveBuffer(&buffer); }
  ~WorkBuffer() { SLWImageBuffer::Free(&buffer); }
};

void ExpectPoint(SLWCurvePoint p, float x, float y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-5f) << what;
  EXPECT_NEAR(p.y, y, 1e-5f) << what;
}

SLWGridEntry Entry(float x, float y, int32_t flags = 0) {
  SLWGridEntry e;
  e.Position = {x, y, 0.0f};
  e.fPos = flags;
  return e;
}

constexpr SLWVCTangent kUnit{1.0f, 0.0f};

TEST(ExtrapolationRules, ContinueEvenlySpacedLines) {
  WorkBuffer work;
  // Far, middle, end on a line: every rule continues by the last step.
  const SLWCurvePoint far{0, 0}, middle{1, 0.5f}, end{2, 1};
  for (int32_t rule = 0; rule <= 2; ++rule) {
    SLWCurvePoint out{};
    ASSERT_EQ(ExtrapolateByRule(rule, &work.buffer, far, middle, end, kUnit, 1.0f, &out), 1);
    ExpectPoint(out, 3, 1.5f, "rule");
  }
  SLWCurvePoint out{};
  EXPECT_EQ(ExtrapolateByRule(3, &work.buffer, far, middle, end, kUnit, 1.0f, &out), 0);
}

TEST(ExtrapolationRules, DegenerateInputGivesTheEndPoint) {
  WorkBuffer work;
  SLWCurvePoint out{};
  // Rule 0 with A = P: the chord vanishes.
  ASSERT_EQ(ExtrapolateByNormal(&work.buffer, {1, 1}, {1, 1}, {5, 2}, kUnit, &out), 1);
  ExpectPoint(out, 1, 1, "A = P");
  // Without a usable work buffer the solves fail.
  ASSERT_EQ(ExtrapolateByNormal(nullptr, {0, 0}, {2, 0}, {1, 0}, kUnit, &out), 1);
  ExpectPoint(out, 2, 0, "no work buffer");
  ASSERT_EQ(ExtrapolateByMirror(&work.buffer, {2, 0}, {2, 0}, {1, 0}, kUnit, &out), 1);
  ExpectPoint(out, 2, 0, "mirror without chord");
}

TEST(ExtrapolationRules, NormalRuleFollowsTheBend) {
  WorkBuffer work;
  SLWCurvePoint out{};
  // A bent row: A (0, 0), O (1, 0.25), P (2, 0). O's foot is at mu 0.5 on the chord, V = (3, 0);
  // the second solve gives lambda2 0.25, E 0.75: the new point bends on, below the chord.
  ASSERT_EQ(ExtrapolateByNormal(&work.buffer, {0, 0}, {2, 0}, {1, 0.25f}, kUnit, &out), 1);
  ExpectPoint(out, 3, -0.75f, "bent");
  // A quarter turn of the tangent turns the continuation.
  SLWCurvePoint turned{};
  ASSERT_EQ(ExtrapolateByNormal(&work.buffer, {0, 0}, {2, 0}, {1, 0}, {1.0f, 1.0f}, &turned), 1);
  ExpectPoint(turned, 2, 1, "turned by 90 degrees");
}

TEST(ExtrapolationRules, ChordAndTangentContinuation) {
  SLWCurvePoint b{2, 1};
  ASSERT_EQ(ExtendAlongChord({1, 1}, &b, kUnit, 0.5f), 1);
  ExpectPoint(b, 2.5f, 1, "half a step");
  const SLWGridEntry a = Entry(0, 0), p = Entry(1, 0);
  SLWCurvePoint out{};
  ASSERT_EQ(ExtendByTangent({2.0f, 0.0f}, a, p, &out), 1);
  ExpectPoint(out, 3, 0, "two steps");
  ASSERT_EQ(ExtendByTangent({0.0f, 0.0f}, a, p, &out), 1);
  ExpectPoint(out, 1, 0, "no distance");
}

// One grid row of four points, the first flagged left and the last right.
struct Row {
  SLWGridEntry e[4];
  Row(float bend = 0.0f) {
    for (int i = 0; i < 4; ++i) e[i] = Entry(static_cast<float>(i), i == 1 ? bend : 0.0f);
    e[0].fPos = kGridEdgeLeft;
    e[3].fPos = kGridEdgeRight;
  }
  SLWGridRowSpan Span() const { return {&e[0], &e[3]}; }
};

TEST(BuildCubicEdge, NeighboursRulesAndBorders) {
  WorkBuffer work;
  Row row;
  SLWEdgeCurve curve{};
  // Interior edge 1 -> 2: both outer points are real neighbours.
  ASSERT_EQ(BuildCubicEdge(&curve, &work.buffer, &row.e[1], 0, row.Span()), 1);
  EXPECT_EQ(curve.tKind, kCurveCubic);
  ExpectPoint(curve.p0, 0, 0, "p0 neighbour");
  ExpectPoint(curve.p3, 3, 0, "p3 neighbour");
  // Edge 0 -> 1: the start has no left neighbour, the end has one: the rule for p0, the real
  // point for p3.
  for (int32_t rule = 0; rule <= 2; ++rule) {
    ASSERT_EQ(BuildCubicEdge(&curve, &work.buffer, &row.e[0], rule, row.Span()), 1);
    ExpectPoint(curve.p0, -1, 0, "p0 by rule");
    ExpectPoint(curve.p3, 2, 0, "p3 neighbour");
  }
  EXPECT_EQ(BuildCubicEdge(&curve, &work.buffer, &row.e[0], 5, row.Span()), 0);
  // Both ends border points: both outer points from the points' own X tangents.
  SLWGridEntry pair[2] = {Entry(0, 0, kGridEdgeLeft), Entry(1, 0, kGridEdgeRight)};
  pair[0].TangenteX = {2.0f, 0.0f};
  pair[1].TangenteX = {1.0f, 1.0f};  // turned a quarter
  ASSERT_EQ(BuildCubicEdge(&curve, &work.buffer, &pair[0], 0, {&pair[0], &pair[1]}), 1);
  ExpectPoint(curve.p0, -2, 0, "own tangent");
  ExpectPoint(curve.p3, 1, 1, "own tangent, turned");
  // Flags that claim a neighbour outside the row are not followed.
  Row unflagged;
  unflagged.e[0].fPos = 0;
  ASSERT_EQ(BuildCubicEdge(&curve, &work.buffer, &unflagged.e[0], 2, unflagged.Span()), 1);
  ExpectPoint(curve.p0, -1, 0, "span bound");
  EXPECT_EQ(BuildCubicEdge(&curve, &work.buffer, &unflagged.e[3], 2, unflagged.Span()), 0);
}

TEST(CurvesFromLists, LinesNeighboursAndTangents) {
  WorkBuffer work;
  SLWGridEntry e[4] = {Entry(0, 0), Entry(1, 0), Entry(2, 0), Entry(3, 0)};
  SLWPointList list;
  list.Init();
  SLWEdgeCurve curve{};
  list.PushBack(&e[1]);
  EXPECT_EQ(LineFromFirstTwo(&curve, &list), 0);
  list.PushBack(&e[2]);
  ASSERT_EQ(LineOrCubicFromList(&list, 0, nullptr, &curve, 1), 1);
  EXPECT_EQ(curve.tKind, kCurveLine);
  EXPECT_FLOAT_EQ(curve.coef[0], 1.0f);

  // Tangents: from the first two non-null entries.
  list.count = 0;
  list.PushBack(nullptr);
  list.PushBack(&e[1]);
  list.PushBack(&e[2]);
  ASSERT_EQ(CurveFromList(&list, nullptr, &curve, 0, 1), 1);
  ExpectPoint(curve.p0, 0, 0, "tangent before");
  ExpectPoint(curve.p3, 3, 0, "tangent after");

  // Neighbours: a missing outer point is extrapolated (rule 0 from the three others).
  list.count = 0;
  list.PushBack(nullptr);
  list.PushBack(&e[1]);
  list.PushBack(&e[2]);
  list.PushBack(&e[3]);
  EXPECT_EQ(CurveFromList(&list, nullptr, &curve, 1, 1), 0);  // needs a prepared work buffer
  ASSERT_EQ(CurveFromList(&list, &work.buffer, &curve, 1, 1), 1);
  ExpectPoint(curve.p0, 0, 0, "extrapolated before");
  ExpectPoint(curve.p3, 3, 0, "neighbour after");
  list.count = 3;
  EXPECT_EQ(LineOrCubicFromList(&list, 1, &work.buffer, &curve, 1), 0);
}

}  // namespace
}  // namespace lw
