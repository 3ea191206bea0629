/*
 * Builds line and cubic edge curves from grid points and makes up the outer control points where a
 * neighbour is absent. BuildCubicEdge reads a grid row and picks a rule through ExtrapolateByRule,
 * while the list functions take point lists that may hold nulls. The normal and mirror rules solve
 * 2 x 2 systems in the caller's work buffer, which has to be made with MakeSolveBuffer first and
 * is overwritten by each solve. If their first solve fails, these rules return the end point
 * itself and still report 1.
 */
#include "core/output/warp/warp_extrapolation.h"

#include <algorithm>
#include <cmath>

#include "core/imaging/geometry/numerics.h"
#include "core/imaging/images/image.h"

namespace lw {

namespace {

SLWCurvePoint operator+(SLWCurvePoint a, SLWCurvePoint b) {
  return {a.x + b.x, a.y + b.y};
}
SLWCurvePoint operator-(SLWCurvePoint a, SLWCurvePoint b) {
  return {a.x - b.x, a.y - b.y};
}
SLWCurvePoint operator*(float k, SLWCurvePoint a) {
  return {k * a.x, k * a.y};
}
float Dot(SLWCurvePoint a, SLWCurvePoint b) {
  return a.x * b.x + a.y * b.y;
}

// Solves x0 * col0 + x1 * col1 = rhs in the work buffer.
bool Solve2(SLWImageBuffer* work, SLWCurvePoint col0, SLWCurvePoint col1, SLWCurvePoint rhs,
            float* x0, float* x1) {
  // On failure x0 and x1 stay as they were, so callers preset them or take a fallback.
  if (!IsSolveBuffer(work)) return false;
  float* r0 = reinterpret_cast<float*>(work->rows[0]);
  float* r1 = reinterpret_cast<float*>(work->rows[1]);
  // Each row holds one equation: the two coefficients, then the right side.
  r0[0] = col0.x, r0[1] = col1.x, r0[2] = rhs.x;
  r1[0] = col0.y, r1[1] = col1.y, r1[2] = rhs.y;
  float x[2];
  if (SolveLinearSystem(work, x) != 1) return false;
  *x0 = x[0];
  *x1 = x[1];
  return true;
}

SLWVCTangent TangentOf(const SLWVCPoint& p, int32_t bX) {
  return bX != 0 ? p.TangenteX : p.TangenteY;
}

}  // namespace

int MakeSolveBuffer(SLWImageBuffer* work) {
  // Two rows of three floats take 24 bytes. IsSolveBuffer tests for the same numbers, so they must
  // change together.
  return SLWImageBuffer::Alloc(work, 24, 2, 1);
}

bool IsSolveBuffer(const SLWImageBuffer* work) {
  return work != nullptr && work->data != nullptr && work->rows != nullptr && work->size == 24 &&
         work->rowCount == 2 && work->state >= 0;
}

// Continues the chord a to p beyond p by the shorter part that o's foot cuts off, then shifts
// along the normal by tangent.distance times e. With a = (0, 0), o = (1, 1), p = (4, 0) the foot
// is at mu = 0.25, v = (5, 0) and e = 1, so distance 0.5 without rotation gives (5, -0.5).
int ExtrapolateByNormal(SLWImageBuffer* work, SLWCurvePoint a, SLWCurvePoint p, SLWCurvePoint o,
                        SLWVCTangent tangent, SLWCurvePoint* out) {
  const SLWCurvePoint c = p - a;
  // The limit applies to the squared length, about 0.0003 in distance. Below it the chord gives no
  // usable normal.
  if (c.x * c.x + c.y * c.y < 1e-7f) {
    *out = p;
    return 1;
  }
  const float length = std::sqrt(c.x * c.x + c.y * c.y);
  const SLWCurvePoint n{c.y / length, -c.x / length};
  float lambda = 0.0f, mu = 0.0f;
  // Solves o + lambda n = a + mu c, so mu is the fraction of the chord at o's foot.
  if (!Solve2(work, n, -1.0f * c, a - o, &lambda, &mu)) {
    *out = p;
    return 1;
  }
  const float m = mu > 0.5f ? 1.0f - mu : mu;
  const SLWCurvePoint v = p + m * c;
  // e keeps this bound if the normal never meets the line from o through p.
  float lambda2 = 0.0f, mu2 = 0.0f, e = 1000.0f;
  // lambda2 is the signed distance from v, along n, to the line from o through p.
  if (Solve2(work, n, -1.0f * (p - o), p - v, &lambda2, &mu2)) {
    e = std::clamp(3.0f * lambda2, -1000.0f, 1000.0f);
  }
  *out = p + RotateByFraction(v - p + (tangent.distance * e) * n, tangent.degree);
  return 1;
}

// Mirrors o at the perpendicular bisector of a and p, then places the result relative to p. For o,
// a, p at x = 0, 1, 2 on a line, mu is 1.5 and q is at 3, so distance 1 continues the even
// spacing.
int ExtrapolateByMirror(SLWImageBuffer* work, SLWCurvePoint a, SLWCurvePoint p, SLWCurvePoint o,
                        SLWVCTangent tangent, SLWCurvePoint* out) {
  const SLWCurvePoint c = p - a;
  const SLWCurvePoint mid = a + 0.5f * c;
  float lambda = 0.0f, mu = 0.0f;
  // Solves o + mu c = mid + lambda perp: mu c takes o to the bisector and twice that to its mirror
  // image.
  if (!Solve2(work, {-c.y, c.x}, -1.0f * c, o - mid, &lambda, &mu)) {
    *out = p;
    return 1;
  }
  const float s = 2.0f * mu;
  SLWCurvePoint q = o + s * c;
  const SLWCurvePoint h = 0.5f * (p - o);
  const SLWCurvePoint nMid = o + h;
  const SLWCurvePoint perp{-h.y, h.x};
  // o lies on the bisector and is its own image, so the result falls on p.
  if (s == 0.0f) {
    q = p;
  } else if (s < 0.0f) {
    // o is on p's side of the bisector, so the image has moved backwards. The branches below bring
    // q to p's half of the segment from o to p, or keep it there.
    const SLWCurvePoint d = q - nMid;
    if (Dot(d, h) <= 0.0f) {
      // Reflects q through the midpoint of o and p.
      q = nMid - d;
    } else {
      float alpha = 0.0f, beta = 0.0f;
      // Mirrors q at the line through o and p; beta is the negated part of d along perp.
      if (Solve2(work, h, {h.y, -h.x}, d, &alpha, &beta)) q = q + (2.0f * beta) * perp;
    }
  } else if (Dot(q - nMid, h) < 0.0f) {
    // Q + beta h = N + alpha perp.
    float beta = 0.0f, alpha = 0.0f;
    // Mirrors q at the perpendicular bisector of o and p, which moves it to p's side.
    if (Solve2(work, h, -1.0f * perp, nMid - q, &beta, &alpha)) q = q + (2.0f * beta) * h;
  }
  *out = p + tangent.distance * RotateByFraction(q - p, tangent.degree);
  return 1;
}

// b is both input and result: a = (0, 0), b = (2, 0) and factor 0.5 without rotation move b to (3,
// 0).
int ExtendAlongChord(SLWCurvePoint a, SLWCurvePoint* b, SLWVCTangent tangent, float factor) {
  *b = *b + factor * RotateByFraction(*b - a, tangent.degree);
  return 1;
}

int ExtendByTangent(SLWVCTangent tangent, const SLWVCPoint& a, const SLWVCPoint& p,
                    SLWCurvePoint* out) {
  *out = PositionOf(p);
  // Without a positive distance the outer point coincides with p.
  if (tangent.distance > 0.0f) {
    *out =
        *out + tangent.distance * RotateByFraction(PositionOf(p) - PositionOf(a), tangent.degree);
  }
  return 1;
}

int ExtrapolateByRule(int32_t rule, SLWImageBuffer* work, SLWCurvePoint far, SLWCurvePoint middle,
                      SLWCurvePoint end, SLWVCTangent tangent, float chordFactor,
                      SLWCurvePoint* out) {
  switch (rule) {
    // The two rules take their points in different roles: the normal rule's chord starts at the
    // far point, the mirror rule's at the middle one.
    case kExtrapolateNormal:
      return ExtrapolateByNormal(work, far, end, middle, tangent, out);
    case kExtrapolateMirror:
      return ExtrapolateByMirror(work, middle, end, far, tangent, out);
    case kExtrapolateChord:
      *out = end;
      if (chordFactor > 0.0f) ExtendAlongChord(middle, out, tangent, chordFactor);
      return 1;
    default:
      // out is not written for an unknown rule.
      return 0;
  }
}

int BuildCubicEdge(SLWEdgeCurve* curve, SLWImageBuffer* work, const SLWGridEntry* start,
                   int32_t rule, const SLWGridRowSpan& row) {
  // row.last is the last valid entry, not one past it, so start + 1 may equal it.
  if (curve == nullptr || start == nullptr || start < row.first || start + 1 > row.last) return 0;
  // Tested up front, so a bad rule also fails for inner edges that extrapolate nothing.
  if (rule < kExtrapolateNormal || rule > kExtrapolateChord) return 0;
  const SLWGridEntry& s = start[0];
  const SLWGridEntry& e = start[1];
  // An edge flag ends the curve even if the row has further entries, so the neighbour is then not
  // read.
  const bool hasBefore = (s.fPos & kGridEdgeLeft) == 0 && start > row.first;
  const bool hasAfter = (e.fPos & kGridEdgeRight) == 0 && start + 2 <= row.last;
  const SLWCurvePoint p1 = PositionOf(s), p2 = PositionOf(e);
  SLWCurvePoint p0{}, p3{};
  if (hasBefore) {
    p0 = PositionOf(start[-1]);
  } else if (!hasAfter) {
    // The edge stands alone, with too few points for a rule, so it is extended from its own other
    // end.
    ExtendByTangent(s.TangenteX, e, s, &p0);
  } else if (ExtrapolateByRule(rule, work, PositionOf(start[2]), p2, p1, s.TangenteX,
                               s.TangenteX.distance, &p0) != 1) {
    return 0;
  }
  if (hasAfter) {
    p3 = PositionOf(start[2]);
  } else if (!hasBefore) {
    ExtendByTangent(e.TangenteX, s, e, &p3);
  } else if (ExtrapolateByRule(rule, work, PositionOf(start[-1]), p1, p2, e.TangenteX,
                               e.TangenteX.distance, &p3) != 1) {
    return 0;
  }
  SLWEdgeCurve::SetCatmullRom(curve, p0, p1, p2, p3);
  return 1;
}

int LineFromFirstTwo(SLWEdgeCurve* curve, const SLWPointList* list) {
  if (curve == nullptr || list == nullptr || list->count < 2) return 0;
  if ((*list)[0] == nullptr || (*list)[1] == nullptr) return 0;
  SLWEdgeCurve::SetLine(curve, PositionOf(*(*list)[0]), PositionOf(*(*list)[1]));
  return 1;
}

// The slots are before, start, end and after. Only the outer two may be null, and the curve runs
// from slot 1 to slot 2.
int CubicFromNeighbours(const SLWPointList* list, SLWEdgeCurve* curve, SLWImageBuffer* work,
                        int32_t bX) {
  if (curve == nullptr || list == nullptr || list->count < 4) return 0;
  const SLWVCPoint* before = (*list)[0];
  const SLWVCPoint* start = (*list)[1];
  const SLWVCPoint* end = (*list)[2];
  const SLWVCPoint* after = (*list)[3];
  if (start == nullptr || end == nullptr) return 0;
  SLWCurvePoint p0{}, p3{};
  if (before != nullptr) {
    p0 = PositionOf(*before);
  } else if (after != nullptr) {
    // The result needs no test, as ExtrapolateByNormal writes p0 and returns 1 on every path.
    ExtrapolateByNormal(work, PositionOf(*after), PositionOf(*start), PositionOf(*end),
                        TangentOf(*start, bX), &p0);
  } else {
    ExtendByTangent(TangentOf(*start, bX), *end, *start, &p0);
  }
  if (after != nullptr) {
    p3 = PositionOf(*after);
  } else if (before != nullptr) {
    ExtrapolateByNormal(work, PositionOf(*before), PositionOf(*end), PositionOf(*start),
                        TangentOf(*end, bX), &p3);
  } else {
    ExtendByTangent(TangentOf(*end, bX), *start, *end, &p3);
  }
  SLWEdgeCurve::SetCatmullRom(curve, p0, PositionOf(*start), PositionOf(*end), p3);
  return 1;
}

// Takes the first two non-null entries wherever they stand, so null, A, null, B gives a curve from
// A to B. Later entries are ignored.
int CubicFromTangents(const SLWPointList* list, SLWEdgeCurve* curve, int32_t bX) {
  if (curve == nullptr || list == nullptr) return 0;
  const SLWVCPoint* found[2] = {nullptr, nullptr};
  int n = 0;
  for (int32_t i = 0; i < list->count && n < 2; ++i) {
    if ((*list)[i] != nullptr) found[n++] = (*list)[i];
  }
  if (n < 2) return 0;
  const SLWCurvePoint p1 = PositionOf(*found[0]), p2 = PositionOf(*found[1]);
  const SLWVCTangent tr = TangentOf(*found[0], bX), tq = TangentOf(*found[1], bX);
  // A tangent without a positive distance leaves the outer point on its end point.
  SLWCurvePoint p0 = p1, p3 = p2;
  if (tr.distance > 0.0f) {
    const SLWCurvePoint turn = RotateByFraction({p1.x - p2.x, p1.y - p2.y}, tr.degree);
    // With p1 = (0, 0), p2 = (4, 0), distance 0.5 and no rotation, p0 becomes (-2, 0).
    p0 = {p1.x + tr.distance * turn.x, p1.y + tr.distance * turn.y};
  }
  if (tq.distance > 0.0f) {
    const SLWCurvePoint turn = RotateByFraction({p2.x - p1.x, p2.y - p1.y}, tq.degree);
    p3 = {p2.x + tq.distance * turn.x, p2.y + tq.distance * turn.y};
  }
  SLWEdgeCurve::SetCatmullRom(curve, p0, p1, p2, p3);
  return 1;
}

int CurveFromList(const SLWPointList* list, SLWImageBuffer* work, SLWEdgeCurve* curve, int32_t mode,
                  int32_t bX) {
  // The tangent form solves no system, so mode 0 works without a work buffer.
  if (mode == 0) return CubicFromTangents(list, curve, bX);
  if (mode == 1 && IsSolveBuffer(work)) return CubicFromNeighbours(list, curve, work, bX);
  return 0;
}

// The modes expect different list layouts: mode 0 joins slots 0 and 1, mode 1 needs four slots and
// joins 1 and 2.
int LineOrCubicFromList(const SLWPointList* list, int32_t mode, SLWImageBuffer* work,
                        SLWEdgeCurve* curve, int32_t bX) {
  if (mode == 0) return LineFromFirstTwo(curve, list);
  if (mode == 1 && IsSolveBuffer(work)) return CubicFromNeighbours(list, curve, work, bX);
  return 0;
}

}  // namespace lw
