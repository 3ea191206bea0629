#pragma once
// Points beyond the border of a warp grid: the three extrapolation rules that the grid's
// extrapolate attribute selects (0 along the chord's normal, 1 mirrored, 2 along the chord),
// the continuation by a point's own tangent, the Catmull-Rom edge along a grid row with its outer
// points, and edge curves from lists of grid points.
//
// Work buffers: the 2 x 2 solves run in a two-row, 24-byte plane buffer (a cell's scratch block;
// see MakeSolveBuffer); without a usable one they count as failed.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/output/warp/warp_edge_curve.h"

namespace lw {

struct SLWImageBuffer;

inline constexpr int32_t kExtrapolateNormal = 0;
inline constexpr int32_t kExtrapolateMirror = 1;
inline constexpr int32_t kExtrapolateChord = 2;

// A two-row, 24-byte buffer for the solves; 1, 0 without memory.
int MakeSolveBuffer(SLWImageBuffer* work);
// The buffer is one MakeSolveBuffer made.
bool IsSolveBuffer(const SLWImageBuffer* work);

inline SLWCurvePoint PositionOf(const SLWVCPoint& p) {
  return {p.Position.X, p.Position.Y};
}

// Rule 0: A the farthest, O the middle, P the end beyond which the point is wanted. Never
// fails: a chord shorter than the threshold or a failed solve gives P. 1.
int ExtrapolateByNormal(SLWImageBuffer* work, SLWCurvePoint a, SLWCurvePoint p, SLWCurvePoint o,
                        SLWVCTangent tangent, SLWCurvePoint* out);
// Rule 1: A the middle, P the end, O the farthest. A failed first solve gives P. 1.
int ExtrapolateByMirror(SLWImageBuffer* work, SLWCurvePoint a, SLWCurvePoint p, SLWCurvePoint o,
                        SLWVCTangent tangent, SLWCurvePoint* out);
// Rule 2: b := b + factor x R(angle)(b - a). 1.
int ExtendAlongChord(SLWCurvePoint a, SLWCurvePoint* b, SLWVCTangent tangent, float factor);
// p's position, plus d R(angle)(p - a) when the tangent's distance d is above 0. 1.
int ExtendByTangent(SLWVCTangent tangent, const SLWVCPoint& a, const SLWVCPoint& p,
                    SLWCurvePoint* out);

// The outer point beyond `end` of the three consecutive points far, middle, end by the rule,
// with the tangent; rule 2 continues by the factor (the tangent's distance where it is above 0).
// 0 for an unknown rule.
int ExtrapolateByRule(int32_t rule, SLWImageBuffer* work, SLWCurvePoint far, SLWCurvePoint middle,
                      SLWCurvePoint end, SLWVCTangent tangent, float chordFactor,
                      SLWCurvePoint* out);

// Which neighbours of a grid row's entries may be read: the entries of one grid row from first to
// last (inclusive). A neighbour outside them counts as missing, whatever its flags say.
struct SLWGridRowSpan {
  const SLWGridEntry* first;
  const SLWGridEntry* last;
};

// The Catmull-Rom edge from start to the next entry of its row; the outer points are the real
// neighbours or, at the border, extrapolated by the rule with the points' X tangents. 1; 0 for an
// unknown rule, a missing end entry or no curve.
int BuildCubicEdge(SLWEdgeCurve* curve, SLWImageBuffer* work, const SLWGridEntry* start,
                   int32_t rule, const SLWGridRowSpan& row);

using SLWPointList = SLWArray<const SLWVCPoint*>;

// Kind 2 from entries 0 and 1; 0 with fewer than 2 (or a null one).
int LineFromFirstTwo(SLWEdgeCurve* curve, const SLWPointList* list);
// Entries: outer point before (may be null), start, end, outer point after (may be null); a
// missing outer point is extrapolated with the X (bX) or Y tangent: rule 0 from the three others
// when the far outer point exists, else by the point's tangent. 0 with fewer than 4 entries,
// missing inner points or a failed extrapolation.
int CubicFromNeighbours(const SLWPointList* list, SLWEdgeCurve* curve, SLWImageBuffer* work,
                        int32_t bX);
// From the first two non-null entries r and q: p1 = r, p2 = q, the outer points along the
// points' own tangents (a distance of 0 or less leaves them at p1, p2); kind 4 with the
// Catmull-Rom coefficients of the four points. 0 when fewer than two entries remain.
int CubicFromTangents(const SLWPointList* list, SLWEdgeCurve* curve, int32_t bX);
// Mode 0: CubicFromTangents; mode 1: CubicFromNeighbours with a prepared work buffer (else 0).
int CurveFromList(const SLWPointList* list, SLWImageBuffer* work, SLWEdgeCurve* curve, int32_t mode,
                  int32_t bX);
// Mode 0: LineFromFirstTwo; mode 1: CubicFromNeighbours with a prepared work buffer.
int LineOrCubicFromList(const SLWPointList* list, int32_t mode, SLWImageBuffer* work,
                        SLWEdgeCurve* curve, int32_t bX);

}  // namespace lw
