// The outer edges of border cells and the point queries of a cell.
#include <cmath>

#include "core/output/warp/warp_mesh_cell.h"

namespace lw {

namespace {

bool Built(const SLWWarpMeshCell* cell) {
  // The public queries pass through this test, so curves of an empty cell are not read.
  return cell != nullptr && cell->state >= kCellBuilt && cell->state <= kCellSubdivided;
}

const SLWEdgeCurve* CurveAt(int32_t i, const SLWWarpMeshCell* cell) {
  switch (i) {
    case 0:
      return &cell->curveA;
    case 1:
      return &cell->curveB;
    case 2:
      return &cell->curveC;
    case 3:
      return &cell->curveD;
    default:
      return nullptr;
  }
}

// A Catmull-Rom curve passes from its second to its third control point, so its ends are p1 and
// p2; p0 and p3 merely shape it. A point curve starts and ends at p0.
bool StartOf(const SLWEdgeCurve& c, SLWCurvePoint* out) {
  if (c.tKind == kCurvePoint || c.tKind == kCurveLine) {
    *out = c.p0;
  } else if (c.tKind == kCurveCubic) {
    *out = c.p1;
  } else {
    return false;
  }
  return true;
}

bool EndOf(const SLWEdgeCurve& c, SLWCurvePoint* out) {
  switch (c.tKind) {
    case kCurvePoint:
      *out = c.p0;
      return true;
    case kCurveLine:
      *out = c.p1;
      return true;
    case kCurveCubic:
      *out = c.p2;
      return true;
    default:
      return false;
  }
}

const SLWEdgeCurve& TopEdge(const SLWWarpMeshCell* c) {
  return c->tInterp == kInterpCubic ? c->curveB : c->curveA;
}
const SLWEdgeCurve& BottomEdge(const SLWWarpMeshCell* c) {
  return c->tInterp == kInterpCubic ? c->curveC : c->curveB;
}

// end + d R(angle)(end - from).
SLWCurvePoint Displace(SLWCurvePoint end, SLWCurvePoint from, SLWVCTangent t) {
  // The distance is a factor on the length of the edge, not an absolute length. From (0, 0) to (0,
  // 1), a distance of 0.5 without a turn gives (0, 1.5).
  const SLWCurvePoint turn = RotateByFraction({end.x - from.x, end.y - from.y}, t.degree);
  return {end.x + t.distance * turn.x, end.y + t.distance * turn.y};
}

int CornerPoint(const SLWWarpMeshCell* cell, SLWVCPoint* out, const SLWWarpCorner& corner,
                const SLWEdgeCurve& edge, bool end) {
  if (!Built(cell) || out == nullptr) return 0;
  SLWCurvePoint p{};
  // The edge's end is found before the target is written, so a curve of unknown kind leaves the
  // target unchanged.
  if (!(end ? EndOf(edge, &p) : StartOf(edge, &p))) return 0;
  SLWWarpCorner::ToPoint(out, &corner);
  out->Position = {p.x, p.y, 0.0f};
  return 1;
}

// A point between two corners at t: position on the curve, texture linear between the corners
// (the perspective map for perspective cells), default tangents and the given flags.
int InnerPoint(const SLWWarpMeshCell* cell, const SLWEdgeCurve& curve, float t,
               const SLWWarpCorner& from, const SLWWarpCorner& to, int32_t flags, SLWVCPoint* out) {
  SLWCurvePoint p{};
  if (EvalCurveAt(&curve, &p, t, curve.tKind == kCurveCubic ? 1 : 0) != 1) return 0;
  *out = SLWVCPoint{};
  out->fPos = flags;
  out->Position = {p.x, p.y, 0.0f};
  // With textures of 0.2 and 0.6 at the two corners, t = 0.25 gives 0.3.
  out->Texture = {from.texture.X + t * (to.texture.X - from.texture.X),
                  from.texture.Y + t * (to.texture.Y - from.texture.Y),
                  from.texture.Z + t * (to.texture.Z - from.texture.Z)};
  // Under perspective, texture does not advance evenly along an edge, so X and Y come from the map
  // at the point itself; Z stays linear. If the map fails, the target has already been
  // overwritten.
  if (cell->tInterp == kInterpPerspective) {
    SLWCurvePoint tex{};
    if (SLWCellHomography::Apply(&cell->homography, p, &tex) != 1) return 0;
    out->Texture.X = tex.x;
    out->Texture.Y = tex.y;
  }
  return 1;
}

int SideCurve(SLWWarpMeshCell* cell, bool left) {
  if (!Built(cell)) return 0;
  const SLWEdgeCurve& top = TopEdge(cell);
  const SLWEdgeCurve& bottom = BottomEdge(cell);
  if (cell->tInterp != kInterpCubic) {
    SLWCurvePoint a{}, b{};
    // Left joins the starts of the top and bottom edges, right joins their ends.
    if (!(left ? StartOf(top, &a) && StartOf(bottom, &b) : EndOf(top, &a) && EndOf(bottom, &b))) {
      return 0;
    }
    SLWEdgeCurve::SetLine(&cell->work, a, b);
    return 1;
  }
  SLWCurvePoint p[4];
  for (int i = 0; i < 4; ++i) {
    if (EvalCurveAt(CurveAt(i, cell), &p[i], left ? 0.0f : 1.0f, 1) != 1) return 0;
  }
  // The side passes through the corners p[1] and p[2], while the points on the outer rows
  // determine how it bends there.
  SLWEdgeCurve::SetCatmullRom(&cell->work, p[0], p[1], p[2], p[3]);
  return 1;
}

}  // namespace

int SLWWarpMeshCell::BuildOuterEdge(int32_t rule, SLWWarpMeshCell* cell, int32_t top,
                                    const SLWGridEntry* c0, const SLWGridEntry* c1,
                                    const SLWGridEntry* f0, const SLWGridEntry* f1) {
  if (cell == nullptr || c0 == nullptr || c1 == nullptr || f0 == nullptr || f1 == nullptr) {
    return 0;
  }
  SLWCurvePoint tl{}, tr{}, bl{}, br{};
  // The corner positions are taken from B and C, so both curves must exist before this call.
  if (!StartOf(cell->curveB, &tl) || !EndOf(cell->curveB, &tr) || !StartOf(cell->curveC, &bl) ||
      !EndOf(cell->curveC, &br)) {
    return 0;
  }
  // The edge's point is `end`, continued away from `middle` (the other edge's point).
  const SLWCurvePoint end0 = top != 0 ? tl : bl, middle0 = top != 0 ? bl : tl;
  const SLWCurvePoint end1 = top != 0 ? tr : br, middle1 = top != 0 ? br : tr;
  SLWCurvePoint start{}, end{};
  // The three samples run towards the border: two rows away, the opposite edge, then the edge
  // itself. For the top edge they climb from f0 through the bottom-left to the top-left corner,
  // and the result lies above the cell.
  if (ExtrapolateByRule(rule, &cell->scratch, PositionOf(*f0), middle0, end0, c0->TangenteY,
                        c0->TangenteY.distance, &start) != 1 ||
      ExtrapolateByRule(rule, &cell->scratch, PositionOf(*f1), middle1, end1, c1->TangenteY,
                        c1->TangenteY.distance, &end) != 1) {
    return 0;
  }
  // One cell knows only two points of the outer row, hence a straight line. CurveOuterRow can bend
  // it once the neighbours are linked through prev and next.
  SLWEdgeCurve::SetLine(top != 0 ? &cell->curveA : &cell->curveD, start, end);
  return 1;
}

int SLWWarpMeshCell::CurveOuterRow(SLWWarpMeshCell* cell, int32_t top, int32_t rule) {
  if (!Built(cell) || cell->tInterp != kInterpCubic) return 0;
  SLWEdgeCurve* outer = top != 0 ? &cell->curveA : &cell->curveD;
  // A row that is already curved is left alone, so calling this again is harmless.
  if (outer->tKind != kCurveLine) return 1;
  const int32_t index = top != 0 ? 0 : 3;
  // Neighbours in the list are neighbours in the row only when no hole lies between them.
  const SLWWarpMeshCell* left = cell->prev != nullptr && cell->prev->cellRow == cell->cellRow &&
                                        cell->prev->cellCol == cell->cellCol - 1
                                    ? cell->prev
                                    : nullptr;
  const SLWWarpMeshCell* right = cell->next != nullptr && cell->next->cellRow == cell->cellRow &&
                                         cell->next->cellCol == cell->cellCol + 1
                                     ? cell->next
                                     : nullptr;
  if (left == nullptr && right == nullptr) return 1;
  // For a cell in column 3, p0 to p3 stand for the grid columns 2 to 5: the left neighbour's
  // start, this row's two ends and the right neighbour's end.
  SLWCurvePoint p0{}, p1 = outer->p0, p2 = outer->p1, p3{};
  // The start and end points are the same whether a neighbour's row is still a line or already
  // curved, so the cells can be handled in any order.
  if (left != nullptr && CurveStartPoint(index, &p0, left) != 1) return 0;
  if (right != nullptr && CurveEndPoint(index, &p3, right) != 1) return 0;
  const SLWVCTangent unit{1.0f, 0.0f};
  // At least one neighbour exists here, so three of the four points are known and the missing one
  // is extrapolated from them. The second call passes them in reverse order to extend the row to
  // the left.
  if (right == nullptr &&
      ExtrapolateByRule(rule, &cell->scratch, p0, p1, p2, unit, 1.0f, &p3) != 1) {
    return 0;
  }
  if (left == nullptr &&
      ExtrapolateByRule(rule, &cell->scratch, p3, p2, p1, unit, 1.0f, &p0) != 1) {
    return 0;
  }
  SLWEdgeCurve::SetCatmullRom(outer, p0, p1, p2, p3);
  return 1;
}

int BuildMirroredEdge(SLWWarpMeshCell* cell, int32_t bTop, const SLWGridEntry* point) {
  if (cell == nullptr || point == nullptr) return 0;
  const SLWEdgeCurve& near = bTop != 0 ? cell->curveB : cell->curveC;
  const SLWEdgeCurve& far = bTop != 0 ? cell->curveC : cell->curveB;
  SLWCurvePoint ns{}, ne{}, fs{}, fe{};
  if (!StartOf(near, &ns) || !EndOf(near, &ne) || !StartOf(far, &fs) || !EndOf(far, &fe)) return 0;
  // Each end moves on from the far edge through the near one. With the near edge at y = 0.5, the
  // far one at -0.5, a distance of 1 and no turn, the new point is at y = 1.5.
  SLWEdgeCurve::SetLine(bTop != 0 ? &cell->curveA : &cell->curveD,
                        Displace(ns, fs, point[0].TangenteY), Displace(ne, fe, point[1].TangenteY));
  return 1;
}

int CurveStartPoint(int32_t i, SLWCurvePoint* out, const SLWWarpMeshCell* cell) {
  if (!Built(cell) || out == nullptr || CurveAt(i, cell) == nullptr) return 0;
  return StartOf(*CurveAt(i, cell), out) ? 1 : 0;
}

int CurveEndPoint(int32_t i, SLWCurvePoint* out, const SLWWarpMeshCell* cell) {
  if (!Built(cell) || out == nullptr || CurveAt(i, cell) == nullptr) return 0;
  return EndOf(*CurveAt(i, cell), out) ? 1 : 0;
}

int CornerPointTL(const SLWWarpMeshCell* cell, SLWVCPoint* out) {
  // Built is tested here as well as in CornerPoint because TopEdge reads the cell while the
  // arguments are being evaluated, which a null cell would not survive.
  return Built(cell) ? CornerPoint(cell, out, cell->cornerTL, TopEdge(cell), false) : 0;
}
int CornerPointTR(const SLWWarpMeshCell* cell, SLWVCPoint* out) {
  return Built(cell) ? CornerPoint(cell, out, cell->cornerTR, TopEdge(cell), true) : 0;
}
int CornerPointBL(const SLWWarpMeshCell* cell, SLWVCPoint* out) {
  return Built(cell) ? CornerPoint(cell, out, cell->cornerBL, BottomEdge(cell), false) : 0;
}
int CornerPointBR(const SLWWarpMeshCell* cell, SLWVCPoint* out) {
  return Built(cell) ? CornerPoint(cell, out, cell->cornerBR, BottomEdge(cell), true) : 0;
}

int EdgePointTop(const SLWWarpMeshCell* cell, float t, SLWVCPoint* out) {
  if (!Built(cell) || out == nullptr) return 0;
  // At the ends the stored corner is returned, with its own tangents and flags instead of the
  // defaults an inner point gets. This also covers values of t outside 0 to 1.
  if (t < 1e-7f) return CornerPointTL(cell, out);
  if (t > 0.9999999f) return CornerPointTR(cell, out);
  // Only the top border bit is passed on; the corner's other flags, such as a left border, don't
  // hold along the edge.
  return InnerPoint(cell, TopEdge(cell), t, cell->cornerTL, cell->cornerTR,
                    cell->cornerTL.fFlags & kGridEdgeTop, out);
}

int EdgePointBottom(const SLWWarpMeshCell* cell, float t, SLWVCPoint* out) {
  if (!Built(cell) || out == nullptr) return 0;
  if (t < 1e-7f) return CornerPointBL(cell, out);
  if (t > 0.9999999f) return CornerPointBR(cell, out);
  return InnerPoint(cell, BottomEdge(cell), t, cell->cornerBL, cell->cornerBR,
                    cell->cornerBL.fFlags & kGridEdgeBottom, out);
}

int SLWWarpMeshCell::BuildLeftSide(SLWWarpMeshCell* cell) {
  return SideCurve(cell, true);
}
int SLWWarpMeshCell::BuildRightSide(SLWWarpMeshCell* cell) {
  return SideCurve(cell, false);
}

int EdgePointSide(const SLWWarpMeshCell* cell, SLWVCPoint* out, float t, int32_t bLeft) {
  if (!Built(cell) || out == nullptr) return 0;
  const bool left = bLeft != 0;
  if (t < 1e-7f) return left ? CornerPointTL(cell, out) : CornerPointTR(cell, out);
  if (t > 0.9999999f) return left ? CornerPointBL(cell, out) : CornerPointBR(cell, out);
  const SLWWarpCorner& from = left ? cell->cornerTL : cell->cornerTR;
  const SLWWarpCorner& to = left ? cell->cornerBL : cell->cornerBR;
  // The border bit is taken from the upper corner of the chosen side.
  const int32_t flags =
      left ? (cell->cornerTL.fFlags & kGridEdgeLeft) : (cell->cornerTR.fFlags & kGridEdgeRight);
  // Nothing records which side work holds, so bLeft must match the last Build call, and no column
  // may be evaluated in between.
  return InnerPoint(cell, cell->work, t, from, to, flags, out);
}

}  // namespace lw
