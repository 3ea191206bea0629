#pragma once
// The spline segments of warp-grid rows and columns: one segment between the two middle points
// of four (a Catmull-Rom cubic or a straight line, as the renderer's edge curves are), its
// evaluation, and the end points extrapolated beyond the last point of a row or column along its
// tangent (length and angle of the point's handle along the row for rows, the column for columns).
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/output/warp/warp_edge_curve.h"

namespace lw {

// The axis of a segment: 0 along a row (the X handle), 1 along a column (the Y handle).
inline constexpr int32_t kSplineAxisRow = 0;
inline constexpr int32_t kSplineAxisColumn = 1;

// Two-point rule: P0 = P1 + len R(phi) (P1 - P2), or P1 when len is not positive.
SLWCurvePoint ExtrapolateSplineEndPoint(const SLWVCPoint& p1, const SLWVCPoint& p2, int32_t axis);
// Three-point rule (P1, P2, P3 at increasing distance from the end).
SLWCurvePoint ExtrapolateSplineEndPoint(const SLWVCPoint& p1, const SLWVCPoint& p2,
                                        const SLWVCPoint& p3, int32_t axis);

// One segment between points[1] and points[2]. With cubic the Catmull-Rom segment, a missing
// points[0] (or points[3]) first replaced by the three-point (else two-point) end point from the
// other side; without it the straight segment from points[0] to points[1]. 1; 0 when a needed
// point is missing.
int FitGridSplineSegment(SLWEdgeCurve* segment, const SLWVCPoint* const points[4], int cubic,
                         int32_t axis);
// As FitGridSplineSegment, but leading null pointers are skipped and the first two points are
// P1 and P2, P0 and P3 by the two-point rule. 1; 0 with fewer than two points.
int FitGridSplineEnd(SLWEdgeCurve* segment, const SLWVCPoint* const points[4], int cubic,
                     int32_t axis);

// c0 + c1 t + c2 t^2 + c3 t^3 per coordinate of a cubic segment, P1 + t (P2 - P1) of a straight
// one. 1; 0 when the segment is empty.
int EvaluateSplineSegment(const SLWEdgeCurve* segment, SLWCurvePoint* out, float t, int cubic);

}  // namespace lw
