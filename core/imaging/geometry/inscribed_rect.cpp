/*
 * Finds the axis-aligned rectangle inside the quadrilateral of a four-corner warp grid and returns
 * it as integers or as a 2 x 2 grid. Construct does the shared work: it checks the grid, looks up
 * the corners, picks the main axis, takes the innermost corner of each side and applies the aspect
 * ratio. The two public functions then test the corner order and write their own output. Construct
 * reports only its own refusals, so its callers must still call InOrder before they use the
 * corners.
 */
#include "core/imaging/geometry/inscribed_rect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/imaging/geometry/numerics.h"
#include "core/imaging/images/image.h"

namespace lw {
namespace {

// FindCorners compares fPos with these values as a whole, not bit by bit, and the 2 x 2 output
// grid carries the same four.
constexpr int32_t kTL = 6, kTR = 10, kBL = 20, kBR = 24;

struct V2 {
  double x = 0, y = 0;
};
V2 operator-(V2 a, V2 b) {
  return {a.x - b.x, a.y - b.y};
}
V2 operator+(V2 a, V2 b) {
  return {a.x + b.x, a.y + b.y};
}

struct Corners {
  V2 tl, tr, bl, br;
  V2 Centre() const { return {(tl.x + tr.x + bl.x + br.x) / 4, (tl.y + tr.y + bl.y + br.y) / 4}; }
  // The comparisons are strict, so a rectangle without width or height is out of order too. NaN
  // coordinates also fail.
  bool InOrder() const { return tl.x < tr.x && bl.x < br.x && tr.y < br.y && tl.y < bl.y; }
};

// The 2 x 3 working matrix of the solves, freed with the construction.
struct Solver {
  SLWImageBuffer matrix;
  // 48 bytes are two rows of three doubles. Construct must check ok before the first Solve, which
  // writes through the row table.
  bool ok = SLWImageBuffer::Alloc(&matrix, 48, 2, 1) == 1;
  ~Solver() { SLWImageBuffer::Free(&matrix); }
  // s and t of d = s a + t b.
  bool Solve(V2 a, V2 b, V2 d, double* s, double* t) {
    auto** rows = reinterpret_cast<double**>(matrix.rows);
    rows[0][0] = a.x;
    rows[0][1] = b.x;
    rows[0][2] = d.x;
    rows[1][0] = a.y;
    rows[1][1] = b.y;
    rows[1][2] = d.y;
    double x[2];
    // Fails when a and b are parallel, as no unique s and t exist then.
    if (SolveLinearSystemD(&matrix, x) != 1) return false;
    *s = x[0];
    *t = x[1];
    return true;
  }
  // The size of p's component along w, with the part along u removed. A failed solve counts as
  // distance 0.
  double Across(V2 u, V2 w, V2 p) {
    double s = 0, t = 0;
    return Solve(u, w, p, &s, &t) ? std::abs(t) : 0.0;
  }
};

// The first entry with a matching flag wins and later duplicates are ignored. One missing corner
// fails the whole search.
bool FindCorners(const SLWWarpGrid& grid, Corners* c) {
  bool found[4] = {};
  V2* slots[4] = {&c->tl, &c->tr, &c->bl, &c->br};
  const int32_t flags[4] = {kTL, kTR, kBL, kBR};
  for (int k = 0; k < 4; ++k) {
    for (int32_t i = 0; i < grid.points.count && !found[k]; ++i) {
      const SLWGridEntry& e = grid.points.data[i];
      if (e.fPos != flags[k]) continue;
      *slots[k] = {double(e.Position.X), double(e.Position.Y)};
      found[k] = true;
    }
    if (!found[k]) return false;
  }
  return true;
}

// The construction both operations share; false refuses.
bool Construct(const SLWWarpGrid* grid, bool fit, double aspect, Corners* out) {
  // The ratio tests are written as !(x > limit) so that NaN is refused as well.
  if (grid == nullptr || grid->points.count <= 3 || grid->tPtTopo != kGridTopoFourCorners ||
      !(grid->viewRatio > 1e-7f) || !(grid->prjRatio > 1e-7f)) {
    return false;
  }
  Solver solver;
  Corners c;
  if (!solver.ok || !FindCorners(*grid, &c)) return false;
  const V2 centre = c.Centre();
  // The mean of the bottom and top edges, both taken from left to right.
  const V2 e{((c.br - c.bl).x + (c.tr - c.tl).x) / 2, ((c.br - c.bl).y + (c.tr - c.tl).y) / 2};
  const double length = std::hypot(e.x, e.y);
  if (length < 1e-7) return false;
  // 0.7071 is the cosine of 45 degrees: a mean edge closer to horizontal selects the x axis, a
  // steeper one the y axis.
  const V2 u = std::abs(e.x) / length >= 0.707106781 ? V2{1, 0} : V2{0, 1};
  const V2 w{u.y, -u.x};
  if (!fit) {
    *out = c;
    return true;
  }
  // The innermost corner of each side: across u for top and bottom, along u for left and right.
  const auto across = [&](V2 p) { return solver.Across(u, w, p - centre); };
  // For u = (1, 0) these are (0, 1) and (-1, 0), so the component measured by along is the
  // horizontal distance from the centre.
  const V2 along1{-u.y, u.x}, along2{-u.x, -u.y};
  const auto along = [&](V2 p) { return solver.Across(along1, along2, p - centre); };
  // The smaller distance from the centre is the inner one. For corners (10, 0), (90, 0), (0, 100),
  // (100, 100) the centre is (50, 50); the top-left lies 40 away sideways and the bottom-left 50,
  // so the left side is at x = 10.
  const V2 top = across(c.tr) <= across(c.tl) ? c.tr : c.tl;
  const V2 bottom = across(c.br) <= across(c.bl) ? c.br : c.bl;
  const V2 left = along(c.bl) <= along(c.tl) ? c.bl : c.tl;
  const V2 right = along(c.br) <= along(c.tr) ? c.br : c.tr;
  const auto corner = [&](V2 base, V2 target, V2 old) {
    double s = 0, t = 0;
    if (!solver.Solve(u, w, target - base, &s, &t)) return old;
    // Slides base along u until it is level with target. With u = (1, 0) the result is (target.x,
    // base.y).
    return base + V2{s * u.x, s * u.y};
  };
  Corners n{corner(top, left, c.tl), corner(top, right, c.tr), corner(bottom, left, c.bl),
            corner(bottom, right, c.br)};
  const V2 mid = n.Centre();
  if (aspect >= 1e-7 && u.x == 1.0) {
    // d is the half height that fits the half width. With a half width of 50, both ratios 1 and
    // aspect 2 it is 25; if that exceeds the available half height, the width shrinks instead.
    const double d = (right.x - mid.x) * grid->prjRatio / (grid->viewRatio * aspect);
    if (d <= bottom.y - mid.y) {
      n.tl.y = n.tr.y = mid.y - d;
      n.bl.y = n.br.y = mid.y + d;
    } else {
      const double h = (bottom.y - mid.y) * grid->viewRatio * aspect / grid->prjRatio;
      n.tl.x = n.bl.x = mid.x - h;
      n.tr.x = n.br.x = mid.x + h;
    }
  }
  *out = n;
  return true;
}

int32_t Truncated(double v) {
  // Converting a double that does not fit into int32_t is undefined, so non-finite values become 0
  // and large ones are clamped first.
  if (!std::isfinite(v)) return 0;
  return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
}

}  // namespace

int FitInscribedRect(const SLWWarpGrid* grid, int32_t* rect, double aspect) {
  Corners c;
  if (rect == nullptr || !Construct(grid, true, aspect, &c)) return 0;
  if (!c.InOrder()) {
    std::memset(rect, 0, 4 * sizeof(int32_t));
    return 0;
  }
  rect[0] = Truncated(c.tl.x);
  rect[1] = Truncated(c.tl.y);
  // The size is truncated from the exact difference, not from the rounded edges: 0.6 to 10.4 gives
  // width 9, although the truncated edges lie 10 apart.
  rect[2] = std::max(0, Truncated(c.br.x - c.tl.x));
  rect[3] = std::max(0, Truncated(c.br.y - c.tl.y));
  return 1;
}

int FitInscribedRectWarpGrid(const SLWWarpGrid* grid, SLWWarpGrid* out, int32_t interpolate,
                             int fit, double aspect) {
  Corners c;
  if (out == nullptr || !Construct(grid, fit != 0, aspect, &c) || !c.InOrder()) return 0;
  // Read before Clear, as are the corners in c, so the result still comes out right when out is
  // the same object as grid.
  const float viewRatio = grid->viewRatio;
  SLWWarpGrid::Clear(out);
  out->viewRatio = viewRatio;
  out->prjRatio = 1.0f;
  if (out->points.Resize(4) != 1) {
    SLWWarpGrid::Clear(out);
    return 0;
  }
  out->tPtTopo = kGridTopoRegular;
  out->tPtInterpolate = interpolate;
  out->qPtRows = 2;
  out->qPtCols = 2;
  const struct {
    V2 p;
    int32_t flags;
    float u, v;
  } points[4] = {{c.tl, kTL, 0, 0}, {c.tr, kTR, 1, 0}, {c.bl, kBL, 0, 1}, {c.br, kBR, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    SLWGridEntry& e = out->points.data[i];
    InitGridEntry(&e);
    e.fUse = 0;
    e.fPos = points[i].flags;
    e.Position = {float(points[i].p.x), float(points[i].p.y), 0.0f};
    e.Texture = {points[i].u, points[i].v, 1.0f};
  }
  return 1;
}

}  // namespace lw
