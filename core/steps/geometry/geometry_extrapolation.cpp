/*
 * Turns a grid of detected projector dots, some of them absent, into a warp grid with one more
 * ring of nodes around it and camera positions estimated for the nodes without a dot.
 * BuildExtrapolatedWarpGrid picks a variant; each loads the dots into a WorkGrid, estimates nodes
 * from neighbours, lines or a homography, and hands the result to StoreWorkGrid. Estimates are
 * written back into the working grid, so later ones build on earlier ones and the order of filling
 * affects the result. The gap-filling and homography variants deliver a complete grid or fail,
 * while the chain and curve variants can succeed with nodes still marked missing. On failure the
 * target is cleared and 0 returned.
 */
#include "core/steps/geometry/geometry_extrapolation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/geometry/grid_completion.h"
#include "core/imaging/geometry/grid_hole_filling.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/output/warp/grid_splines.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

// Present means anything but kMissing, so filled nodes support further estimates. The line between
// detected and filled matters where only measurements may count: the homography pairs, its
// residuals and DetectedNear.
enum NodeState : uint8_t { kMissing = 0, kDetected = 1, kFilled = 2 };

// The working grid: the dot grid's nodes at the same row and column, an outer ring at row and
// column 0 and at the last row and column.
struct WorkGrid {
  int32_t rows = 0, cols = 0;
  // nodes and state are parallel arrays in row-major order and must keep the same size: with cols
  // = 12, node (2, 3) is element 27 of both.
  std::vector<SLWGridEntry> nodes;
  std::vector<uint8_t> state;

  SLWGridEntry& At(int32_t r, int32_t c) { return nodes[static_cast<size_t>(r) * cols + c]; }
  const SLWGridEntry& At(int32_t r, int32_t c) const {
    return nodes[static_cast<size_t>(r) * cols + c];
  }
  uint8_t& State(int32_t r, int32_t c) { return state[static_cast<size_t>(r) * cols + c]; }
  uint8_t State(int32_t r, int32_t c) const { return state[static_cast<size_t>(r) * cols + c]; }
  bool Present(int32_t r, int32_t c) const { return State(r, c) != kMissing; }
  // True for nodes that can hold a dot, false on the ring and outside the grid, so it also serves
  // as the bounds check in GapFiller's walks.
  bool Inner(int32_t r, int32_t c) const {
    return r >= 1 && c >= 1 && r < rows - 1 && c < cols - 1;
  }
};

SLWGridEntry FreshEntry() {
  SLWGridEntry e;
  InitGridEntry(&e);
  return e;
}

// centred: position (camera x - 0.5, 0.5 - camera y); else the normalised camera position.
bool LoadWorkGrid(const SLWImage* dotGrid, bool centred, WorkGrid* w) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(dotGrid, 0);
  if (plane == nullptr || plane->rows == nullptr || dotGrid->desc.tImage != 34 ||
      dotGrid->desc.Width < 2 || dotGrid->desc.Height < 2) {
    return false;
  }
  // Row 0 and column 0 of the dot image are not read, so Height - 1 rows of dots plus two ring
  // rows make Height + 1. A height of 5 gives rows 0 to 5, with dots in 1 to 4 and the ring at 0
  // and 5.
  w->rows = dotGrid->desc.Height + 1;
  w->cols = dotGrid->desc.Width + 1;
  w->nodes.assign(static_cast<size_t>(w->rows) * w->cols, FreshEntry());
  w->state.assign(w->nodes.size(), kMissing);
  for (int32_t r = 1; r < w->rows - 1; ++r) {
    const auto* row = reinterpret_cast<const SLWGridEntry*>(plane->rows[r]);
    for (int32_t c = 1; c < w->cols - 1; ++c) {
      const SLWGridEntry& n = row[c];
      SLWGridEntry& e = w->At(r, c);
      // Set before the detection test, so a missing inner node still knows its projector position.
      // The homography variant needs it to predict where the camera would see the node.
      e.Texture = {n.Position.X, n.Position.Y, 1.0f};
      // A dot counts as detected only with use bit 0 set and a finite camera position; a NaN let
      // in here would spread through every fit that touches the node.
      if ((n.fUse & 1) == 0 || !std::isfinite(n.Texture.X) || !std::isfinite(n.Texture.Y)) {
        continue;
      }
      // The roles swap on loading: the dot image holds the camera position in Texture and the
      // projector position in Position, the working grid the other way round. Centred, camera
      // (0.75, 0.25) becomes (0.25, 0.25), with y pointing up.
      e.Position = centred ? SLWVCVector{n.Texture.X - 0.5f, 0.5f - n.Texture.Y, 0.0f}
                           : SLWVCVector{n.Texture.X, n.Texture.Y, 0.0f};
      w->State(r, c) = kDetected;
    }
  }
  return true;
}

// The final grid: use word and edge flags as the variant marks them.
int StoreWorkGrid(const WorkGrid& w, SLWWarpGrid* target, bool neighbourFlags, int32_t use,
                  bool centre) {
  // neighbourFlags is for grids that may keep missing nodes. Without it a missing node would be
  // stored like any other, so those callers must have filled every node first. centre is for grids
  // loaded uncentred; setting it for a centred grid would shift the positions twice.
  SLWWarpGrid::Clear(target);
  if (target->points.Resize(static_cast<int32_t>(w.nodes.size())) != 1) {
    SLWWarpGrid::Clear(target);
    return 0;
  }
  target->tPtTopo = kGridTopoRegular;
  target->qPtRows = static_cast<uint32_t>(w.rows);
  target->qPtCols = static_cast<uint32_t>(w.cols);
  for (int32_t r = 0; r < w.rows; ++r) {
    for (int32_t c = 0; c < w.cols; ++c) {
      SLWGridEntry e = FreshEntry();
      const SLWGridEntry& n = w.At(r, c);
      e.fUse = use;
      const bool missing = !w.Present(r, c);
      if (missing && neighbourFlags) {
        e.fPos = 128;
      } else {
        const SLWVCVector p = n.Position;
        e.Position = centre ? SLWVCVector{p.X - 0.5f, 0.5f - p.Y, 0.0f} : SLWVCVector{p.X, p.Y, 0};
        e.Texture = {n.Texture.X, n.Texture.Y, 1.0f};
        // A neighbour outside the grid is always gone; a missing one inside counts only with
        // neighbourFlags, so holes then get edges around them too. In a full grid node (0, 0) gets
        // the top and left flags and an inner node none.
        const auto gone = [&](int32_t rr, int32_t cc) {
          return rr < 0 || cc < 0 || rr >= w.rows || cc >= w.cols ||
                 (neighbourFlags && !w.Present(rr, cc));
        };
        e.fPos = (gone(r - 1, c) ? kGridEdgeTop : 0) | (gone(r + 1, c) ? kGridEdgeBottom : 0) |
                 (gone(r, c - 1) ? kGridEdgeLeft : 0) | (gone(r, c + 1) ? kGridEdgeRight : 0);
      }
      target->points.data[static_cast<size_t>(r) * w.cols + c] = e;
    }
  }
  return 1;
}

// Leaves no partly built grid behind; target must not be null, which is why the callers test it
// first.
int Fail(SLWWarpGrid* target) {
  SLWWarpGrid::Clear(target);
  return 0;
}

// Least-squares polynomial coefficients over x scaled to about -1..1 (x' = (x - shift) / scale).
struct Poly {
  std::vector<double> c;
  double shift = 0, scale = 1;
  double At(double x) const {
    const double u = (x - shift) / scale;
    double v = 0;
    // Horner's scheme from the highest power down; c[i] belongs to the power i of the scaled x,
    // not of x itself.
    for (size_t i = c.size(); i-- > 0;) v = v * u + c[i];
    return v;
  }
};

bool FitPoly(const double* xs, const double* ys, int n, int order, Poly* out) {
  // Fewer points than coefficients leave the fit undetermined. The test also guarantees at least
  // one point, which the read of xs[0] below relies on.
  if (order < 0 || n < order + 1) return false;
  double lo = xs[0], hi = xs[0];
  for (int i = 1; i < n; ++i) {
    lo = std::min(lo, xs[i]);
    hi = std::max(hi, xs[i]);
  }
  // Scaling keeps the powers in the matrix of similar size and so the solve well conditioned. For
  // x = 1..6 the shift is 3.5 and the scale 2.5, which puts u between -1 and 1. When all x
  // coincide the scale stays 1 to avoid dividing by zero.
  out->shift = 0.5 * (lo + hi);
  out->scale = hi - lo > 1e-12 ? 0.5 * (hi - lo) : 1.0;
  cv::Mat a(n, order + 1, CV_64F), b(n, 1, CV_64F), x;
  for (int i = 0; i < n; ++i) {
    const double u = (xs[i] - out->shift) / out->scale;
    double p = 1;
    for (int k = 0; k <= order; ++k, p *= u) a.at<double>(i, k) = p;
    b.at<double>(i) = ys[i];
  }
  if (!cv::solve(a, b, x, cv::DECOMP_QR)) return false;
  out->c.assign(x.begin<double>(), x.end<double>());
  for (double v : out->c) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

struct P {
  double x = 0, y = 0;
};

P PosOf(const WorkGrid& w, int32_t r, int32_t c) {
  return {w.At(r, c).Position.X, w.At(r, c).Position.Y};
}

void SetPos(WorkGrid* w, int32_t r, int32_t c, P p) {
  w->At(r, c).Position = {static_cast<float>(p.x), static_cast<float>(p.y), 0.0f};
}

bool InGrid(const WorkGrid& w, int32_t r, int32_t c) {
  return r >= 0 && c >= 0 && r < w.rows && c < w.cols;
}

bool PresentAt(const WorkGrid& w, int32_t r, int32_t c) {
  return InGrid(w, r, c) && w.Present(r, c);
}

// The texture 2 a - b from the node next to (r, c) that way and the one after it (a alone when
// that one is missing).
void ExtendTexture(WorkGrid* w, int32_t r, int32_t c, int32_t dr, int32_t dc) {
  const SLWVCVector a = w->At(r + dr, c + dc).Texture;
  SLWVCVector t = a;
  // The test is on the grid's bounds, not on the node's state, since missing inner nodes carry a
  // texture from loading. With a = 0.1 and b = 0.2 the node gets 0.0, one step further out.
  if (InGrid(*w, r + 2 * dr, c + 2 * dc)) {
    const SLWVCVector b = w->At(r + 2 * dr, c + 2 * dc).Texture;
    t = {2 * a.X - b.X, 2 * a.Y - b.Y, 1.0f};
  }
  w->At(r, c).Texture = {t.X, t.Y, 1.0f};
}

// One-sided estimate at (r, c) from the nodes at distances 1.. of direction (dr, dc): with the
// polynomial switch the least-squares polynomials of order d over n nodes, else the spline end
// rule over d + 1 nodes.
bool OneSided(const WorkGrid& w, int32_t r, int32_t c, int32_t dr, int32_t dc, int32_t d, int32_t n,
              bool polynomial, P* out) {
  // All the needed nodes must be present without a gap; the estimate is refused rather than made
  // from fewer.
  const int32_t needed = polynomial ? n : d + 1;
  for (int32_t k = 1; k <= needed; ++k) {
    if (!PresentAt(w, r + k * dr, c + k * dc)) return false;
  }
  if (polynomial) {
    std::vector<double> xs(needed), px(needed), py(needed);
    for (int32_t k = 1; k <= needed; ++k) {
      xs[k - 1] = k;
      const P p = PosOf(w, r + k * dr, c + k * dc);
      px[k - 1] = p.x;
      py[k - 1] = p.y;
    }
    // The nodes sit at x = 1..n and the wanted one at 0, so this always extrapolates one step
    // beyond the nearest node. x and y are fitted separately against that distance.
    return PolynomialAtZero(xs.data(), px.data(), needed, d, &out->x) &&
           PolynomialAtZero(xs.data(), py.data(), needed, d, &out->y);
  }
  const int32_t axis = dr != 0 ? kSplineAxisColumn : kSplineAxisRow;
  const SLWVCPoint& p1 = w.At(r + dr, c + dc);
  const SLWVCPoint& p2 = w.At(r + 2 * dr, c + 2 * dc);
  const SLWCurvePoint e =
      d == 1 ? ExtrapolateSplineEndPoint(p1, p2, axis)
             : ExtrapolateSplineEndPoint(p1, p2, w.At(r + 3 * dr, c + 3 * dc), axis);
  *out = {e.x, e.y};
  return std::isfinite(out->x) && std::isfinite(out->y);
}

struct Side {
  int32_t dist = 0;  // to the nearest present inner node; 0 when none
  int32_t run = 0;   // present nodes from it on
  bool bridge = false, oneSided = false;
};

struct GapFiller {
  WorkGrid* w;
  int32_t d = 2, n = 3;
  bool polynomial = true;

  // Opposite directions are two indices apart, which Sides and Bridge use to find the other side
  // of a gap. Reordering the tables would break both, and also the row and column meaning of p in
  // Estimate.
  static constexpr int32_t kDr[4] = {0, -1, 0, 1};  // previous column, previous row, next ...
  static constexpr int32_t kDc[4] = {-1, 0, 1, 0};

  Side Look(int32_t r, int32_t c, int32_t dr, int32_t dc) const {
    Side s;
    // Skips missing inner nodes, then counts the unbroken run behind them. The walk ends at the
    // ring, so ring nodes never support an inner one.
    int32_t k = 1;
    while (w->Inner(r + k * dr, c + k * dc) && !w->Present(r + k * dr, c + k * dc)) ++k;
    if (!w->Inner(r + k * dr, c + k * dc)) return s;
    s.dist = k;
    for (; w->Inner(r + k * dr, c + k * dc) && w->Present(r + k * dr, c + k * dc); ++k) ++s.run;
    return s;
  }
  void Sides(int32_t r, int32_t c, Side s[4]) const {
    for (int i = 0; i < 4; ++i) s[i] = Look(r, c, kDr[i], kDc[i]);
    for (int i = 0; i < 4; ++i) {
      const Side& o = s[(i + 2) % 4];
      // With s[i].dist == 1, o.dist + 1 is the gap g between the two present ends. The quadratic
      // bridge also reads nodes a further g beyond each end, so each run needs at least g + 1
      // nodes: two missing nodes give g = 3 and runs of 4 or more. With d = 1 the need is 0 and
      // one node on each side is enough.
      const int32_t need = (o.dist + 1) * (d - 1);
      s[i].bridge = s[i].dist == 1 && o.dist > 0 && need < s[i].run && need < o.run;
      s[i].oneSided = s[i].dist == 1 && s[i].run >= n;
    }
  }
  // The bridge across the gap of the axis (prev side index p, next side p + 2).
  bool Bridge(int32_t r, int32_t c, int p, const Side s[4], P* out, double* weight) const {
    // a and b are the steps to the nearest present node on either side, and g is the spacing of
    // the segment's ends. The caller enters with a bridge flag set on one of the sides, so both
    // distances are above zero and the division by g is sound.
    const int32_t a = s[p].dist, b = s[p + 2].dist, g = a + b;
    const int32_t dr = kDr[p + 2], dc = kDc[p + 2];  // towards the next side
    const auto node = [&](int32_t k) -> const SLWVCPoint* {
      return PresentAt(*w, r + k * dr, c + k * dc) ? &w->At(r + k * dr, c + k * dc) : nullptr;
    };
    SLWEdgeCurve segment{};
    const int32_t axis = dr != 0 ? kSplineAxisColumn : kSplineAxisRow;
    // The node's fraction along the segment, measured from the previous side: with a = 1 and b = 3
    // it is 0.25.
    const float t = static_cast<float>(a) / g;
    if (d == 2) {
      // Four nodes spaced g apart, the middle two being the ends of the gap. For a = 1, b = 2 they
      // lie at offsets -4, -1, 2 and 5 from the node.
      const SLWVCPoint* pts[4] = {node(-a - g), node(-a), node(b), node(b + g)};
      if (pts[0] == nullptr || pts[3] == nullptr ||
          FitGridSplineSegment(&segment, pts, 1, axis) != 1) {
        return false;
      }
    } else {
      const SLWVCPoint* pts[4] = {node(-a), node(b), nullptr, nullptr};
      if (FitGridSplineSegment(&segment, pts, 0, axis) != 1) return false;
    }
    SLWCurvePoint e{};
    if (EvaluateSplineSegment(&segment, &e, t, d == 2 ? 1 : 0) != 1) return false;
    *out = {e.x, e.y};
    *weight = 1.0 / g;
    return true;
  }
  // The node's estimate, written into the grid. false when no estimate could be made.
  bool Estimate(int32_t r, int32_t c) {
    // The sides are looked up again rather than taken from the candidate list, because nodes
    // filled earlier in the same round may have changed the distances and runs.
    Side s[4];
    Sides(r, c, s);
    P bridged, single;
    double bridgeWeight = 0;
    int32_t singles = 0;
    // Each axis adds at most one estimate, and a bridge on an axis takes precedence over its
    // one-sided rule. An estimate that fails ends the whole node, even if the other axis could
    // have given one.
    for (int p : {1, 0}) {  // along the column first, then along the row
      if (s[p].bridge || s[p + 2].bridge) {
        P e;
        double weight = 0;
        if (!Bridge(r, c, p, s, &e, &weight)) return false;
        bridged.x += weight * e.x;
        bridged.y += weight * e.y;
        bridgeWeight += weight;
      } else if (s[p].oneSided || s[p + 2].oneSided) {
        // When both sides qualify, the previous row or column is used and the other ignored.
        const int q = s[p].oneSided ? p : p + 2;
        P e;
        if (!OneSided(*w, r, c, kDr[q], kDc[q], d, n, polynomial, &e)) return false;
        single.x += e.x;
        single.y += e.y;
        ++singles;
      }
    }
    // Interpolation beats extrapolation: one bridge on either axis discards the one-sided
    // estimates. Bridges are weighted by 1 / g, so gaps of g = 2 and g = 4 weigh 0.5 and 0.25 and
    // count for two thirds and one third.
    if (bridgeWeight > 0) {
      SetPos(w, r, c, {bridged.x / bridgeWeight, bridged.y / bridgeWeight});
    } else if (singles > 0) {
      SetPos(w, r, c, {single.x / singles, single.y / singles});
    } else {
      return false;
    }
    // The projector position comes from the first usable side in table order, replacing the one
    // loaded with the grid.
    for (int i = 0; i < 4; ++i) {
      if (s[i].bridge || s[i].oneSided) {
        ExtendTexture(w, r, c, kDr[i], kDc[i]);
        break;
      }
    }
    w->State(r, c) = kFilled;
    return true;
  }
};

// A missing node with the number of its sides that can bridge and that can extrapolate. The curve
// variant reuses bridges for its count of supporting directions.
struct Candidate {
  int32_t r, c, bridges, singles;
};

// Picks nodes greedily so that no two share a row or column. Estimate reads only the node's own
// row and column, so the estimates of one round do not depend on each other.
std::vector<Candidate> ChooseOneByOne(const std::vector<Candidate>& listed) {
  std::vector<Candidate> chosen;
  const auto pick = [&](auto count) {
    for (;;) {
      const Candidate* best = nullptr;
      for (const Candidate& k : listed) {
        if (count(k) == 0) continue;
        bool shares = false;
        // A chosen node shares its row with itself, so it cannot be picked again and the loop
        // ends. On equal counts the strict comparison keeps the first listed node.
        for (const Candidate& x : chosen) shares = shares || x.r == k.r || x.c == k.c;
        if (!shares && (best == nullptr || count(k) > count(*best))) best = &k;
      }
      if (best == nullptr) return;
      chosen.push_back(*best);
    }
  };
  pick([](const Candidate& k) { return k.bridges; });
  // Nodes with only one-sided support wait until no listed node can be bridged.
  if (chosen.empty()) pick([](const Candidate& k) { return k.singles; });
  std::sort(chosen.begin(), chosen.end(), [](const Candidate& a, const Candidate& b) {
    return a.r != b.r ? a.r < b.r : a.c < b.c;
  });
  return chosen;
}

// The outer ring by the one-sided rule from the nodes inward.
bool FillRing(WorkGrid* w, const GapFiller& f) {
  const auto fill = [&](int32_t r, int32_t c, int32_t dr, int32_t dc) {
    P e;
    if (!OneSided(*w, r, c, dr, dc, f.d, f.n, f.polynomial, &e)) return false;
    SetPos(w, r, c, e);
    ExtendTexture(w, r, c, dr, dc);
    w->State(r, c) = kFilled;
    return true;
  };
  // The order matters: the top and bottom rows are filled without corners, then the side columns
  // over all rows. The corners extrapolate along row 0 and the last row, which must already be
  // filled by then.
  const int32_t lastR = w->rows - 1, lastC = w->cols - 1;
  for (int32_t c = 1; c < lastC; ++c) {
    if (!fill(0, c, 1, 0)) return false;
  }
  for (int32_t c = 1; c < lastC; ++c) {
    if (!fill(lastR, c, -1, 0)) return false;
  }
  for (int32_t r = 0; r <= lastR; ++r) {
    if (!fill(r, 0, 0, 1)) return false;
  }
  for (int32_t r = 0; r <= lastR; ++r) {
    if (!fill(r, lastC, 0, -1)) return false;
  }
  return true;
}

}  // namespace

// Extrapolates to x = 0. With order 1 and the points (1, 3) and (2, 5), the shift is 1.5 and the
// scale 0.5, the coefficients are 4 and 1, and u = -3 gives 1.
bool PolynomialAtZero(const double* xs, const double* ys, int n, int order, double* value) {
  Poly poly;
  if (xs == nullptr || ys == nullptr || value == nullptr || !FitPoly(xs, ys, n, order, &poly)) {
    return false;
  }
  *value = poly.At(0.0);
  return std::isfinite(*value);
}

// Works in rounds: list the missing inner nodes that have support, estimate some or all of them,
// look again. Each round fills at least one node or fails, so the loop ends. The ring comes last
// because it extrapolates from complete inner nodes.
int ExtrapolateGridByGapFilling(SLWWarpGrid* target, const SLWImage* dotGrid, int polynomial,
                                int oneByOne) {
  WorkGrid w;
  if (target == nullptr || !LoadWorkGrid(dotGrid, true, &w)) return target ? Fail(target) : 0;
  GapFiller f{&w};
  const int32_t nodeRows = w.rows - 2, nodeCols = w.cols - 2;
  // With fewer than three rows or columns of nodes a quadratic has too few points, so the degree
  // drops to 1.
  f.d = nodeRows < 3 || nodeCols < 3 ? 1 : 2;
  f.polynomial = polynomial != 0;
  f.n = f.d + 1;
  if (f.polynomial) {
    const int32_t twice = 2 * (f.d + 1), smaller = std::min(nodeRows, nodeCols);
    // The polynomial fit uses twice the minimum number of nodes when both dimensions allow it, to
    // average out noise. With 4 by 9 nodes, d = 2 and twice = 6 do not fit, so n becomes 4; 8 by 8
    // nodes use 6.
    f.n = nodeRows >= twice && nodeCols >= twice ? twice : smaller >= f.d + 1 ? smaller : f.d + 1;
  }
  for (;;) {
    std::vector<Candidate> listed;
    bool missing = false;
    for (int32_t r = 1; r <= nodeRows; ++r) {
      for (int32_t c = 1; c <= nodeCols; ++c) {
        if (w.Present(r, c)) continue;
        missing = true;
        Side s[4];
        f.Sides(r, c, s);
        Candidate k{r, c, 0, 0};
        for (const Side& x : s) {
          k.bridges += x.bridge ? 1 : 0;
          k.singles += x.oneSided ? 1 : 0;
        }
        if (k.bridges + k.singles > 0) listed.push_back(k);
      }
    }
    if (!missing) break;
    const std::vector<Candidate> chosen = oneByOne != 0 ? ChooseOneByOne(listed) : listed;
    // Nodes are missing but none has enough support, so another round would change nothing.
    if (chosen.empty()) return Fail(target);
    for (const Candidate& k : chosen) {
      if (!f.Estimate(k.r, k.c)) return Fail(target);
    }
  }
  if (!FillRing(&w, f)) return Fail(target);
  return StoreWorkGrid(w, target, false, 1, false);
}

// ---- homography and row and column polynomials (variant 3) -------------------------------------

namespace {

// The distance of each node from its homography prediction, measured for found nodes and estimated
// for the others. Both arrays run parallel to the working grid's nodes.
struct Residuals {
  std::vector<P> res;
  std::vector<int32_t> count;  // estimates a node received (found nodes: 0)
};

struct LineFitter {
  const WorkGrid& w;
  int32_t order;
  // Fits the residuals of the listed nodes (index along the line, value) and returns the fit.
  bool Fit(const std::vector<int32_t>& at, const std::vector<P>& values, Poly* fx, Poly* fy) const {
    const int n = static_cast<int>(at.size());
    if (n < order + 1) return false;
    std::vector<double> xs(at.begin(), at.end()), vx(n), vy(n);
    for (int i = 0; i < n; ++i) {
      vx[i] = values[i].x;
      vy[i] = values[i].y;
    }
    return FitPoly(xs.data(), vx.data(), n, order, fx) &&
           FitPoly(xs.data(), vy.data(), n, order, fy);
  }
};

}  // namespace

// The homography gives the overall shape, and polynomials along rows and columns carry the
// remaining deviation into the missing nodes and the ring. Fitting residuals instead of positions
// leaves the polynomials only the small part that a plane mapping can't explain.
int ExtrapolateGridByHomography(SLWWarpGrid* target, const SLWImage* dotGrid,
                                const SLWGeometricCorrectionParam& param) {
  WorkGrid w;
  if (target == nullptr || !LoadWorkGrid(dotGrid, true, &w)) return target ? Fail(target) : 0;
  const int32_t rows = w.rows, cols = w.cols;
  // Projector positions of the ring, extrapolated linearly from the two nearest nodes.
  for (int32_t c = 1; c < cols - 1; ++c) {
    ExtendTexture(&w, 0, c, 1, 0);
    ExtendTexture(&w, rows - 1, c, -1, 0);
  }
  // Runs after the top and bottom rows, because the corners extend the textures just written
  // there.
  for (int32_t r = 0; r < rows; ++r) {
    ExtendTexture(&w, r, 0, 0, 1);
    ExtendTexture(&w, r, cols - 1, 0, -1);
  }
  SLWGridEntryArray pairs;
  pairs.Init();
  for (int32_t r = 1; r < rows - 1; ++r) {
    for (int32_t c = 1; c < cols - 1; ++c) {
      if (w.State(r, c) != kDetected) continue;
      SLWGridEntry e = FreshEntry();
      // The pair is turned round, projector position in Position and camera position in Texture,
      // so the homography maps projector to camera and can be evaluated at nodes without a dot.
      e.Position = w.At(r, c).Texture;
      e.Texture = w.At(r, c).Position;
      if (pairs.PushBack(e) != 1) return Fail(target);
    }
  }
  SLWHomography h{};
  // A homography has eight degrees of freedom and each pair fixes two, hence at least four pairs.
  if (pairs.count < 4 || EstimateHomography(&pairs, &h) != 1) return Fail(target);
  const size_t total = w.nodes.size();
  std::vector<P> predicted(total);
  for (size_t i = 0; i < total; ++i) {
    const float in[3] = {w.nodes[i].Texture.X, w.nodes[i].Texture.Y, 1.0f};
    float out[3];
    if (SLWHomography::MapPoint(&h, in, out) != 1) return Fail(target);
    predicted[i] = {out[0], out[1]};
  }
  Residuals s;
  s.res.assign(total, P{});
  s.count.assign(total, 0);
  const auto idx = [&](int32_t r, int32_t c) { return static_cast<size_t>(r) * cols + c; };
  const auto found = [&](size_t i) { return w.state[i] == kDetected; };
  for (size_t i = 0; i < total; ++i) {
    if (found(i))
      s.res[i] = {w.nodes[i].Position.X - predicted[i].x, w.nodes[i].Position.Y - predicted[i].y};
  }
  const int32_t order = std::max(0, param.extLoD0PolyPolyOrder);
  const LineFitter fitter{w, order};
  // The largest squared distance between a new estimate and the one it is averaged with: a step of
  // (0.03, 0.04) counts as 0.0025. It is compared with the limit as a squared value.
  double change = 0;
  // One line (a row when byRow, else a column) fitted over its found nodes (and its estimated
  // ones with withEstimated) when it qualifies; its other nodes take the fit, averaged with an
  // earlier estimate when they have at most maxCount of them.
  const auto line = [&](bool byRow, int32_t k, bool withEstimated, int32_t maxCount) {
    const int32_t len = byRow ? cols : rows;
    std::vector<int32_t> at;
    std::vector<P> values;
    for (int32_t j = 0; j < len; ++j) {
      const size_t i = byRow ? idx(k, j) : idx(j, k);
      if (found(i) || (withEstimated && s.count[i] > 0)) {
        at.push_back(j);
        values.push_back(s.res[i]);
      }
    }
    const int32_t n = static_cast<int32_t>(at.size());
    // Besides the minimum for the order, a fifth of the line must be known: a line of 12 nodes
    // needs 3, since 2 is below 2.4. This keeps a few clustered dots from steering a whole line.
    if (n < order + 1 || n < 0.2 * len) return false;
    Poly fx, fy;
    if (!fitter.Fit(at, values, &fx, &fy)) return false;
    for (int32_t j = 0; j < len; ++j) {
      const size_t i = byRow ? idx(k, j) : idx(j, k);
      // Found nodes keep their measured residual; estimated ones above the cap are left alone.
      if (found(i) || s.count[i] > maxCount) continue;
      const P v{fx.At(j), fy.At(j)};
      if (s.count[i] == 0) {
        s.res[i] = v;
      } else {
        const double dx = v.x - s.res[i].x, dy = v.y - s.res[i].y;
        change = std::max(change, dx * dx + dy * dy);
        s.res[i] = {(v.x + s.res[i].x) * 0.5, (v.y + s.res[i].y) * 0.5};
      }
      ++s.count[i];
    }
    return true;
  };
  std::vector<bool> rowDone(rows, false);
  // Rows go first, from measured nodes alone. Ring rows hold no found node, so they fail here and
  // wait for the last step.
  for (int32_t r = 0; r < rows; ++r) rowDone[r] = line(true, r, false, 0);
  // Columns may also use the row estimates and have practically no cap, so a node with a row
  // estimate now holds the mean of both.
  for (int32_t c = 0; c < cols; ++c) line(false, c, true, 1 << 30);
  for (int32_t r = 0; r < rows; ++r) {
    // Rows that lacked dots are retried with the estimates the columns gave them. The cap of 1
    // skips nodes that already have two estimates.
    if (!rowDone[r]) line(true, r, true, 1);
  }
  const double limit = std::max(0.0f, param.maxExtLoD0ExtrapolateError);
  // The steps above count as the first pass, so an iteration count of 3 allows two refinements. If
  // no node received a second estimate, change is 0 and the loop doesn't start.
  double previous = change;
  for (int32_t pass = 1; param.maxExtLod0ExtrapolateIterateQ > 1 && previous > limit &&
                         pass < param.maxExtLod0ExtrapolateIterateQ;
       ++pass) {
    // Row and column fits both read this snapshot, so neither sees the other's results of the same
    // pass. It is also what a worsening pass falls back to.
    const std::vector<P> before = s.res;
    std::vector<P> rowFit(total), colFit(total);
    std::vector<uint8_t> hasRow(total, 0), hasCol(total, 0);
    const auto refit = [&](bool byRow, int32_t k, std::vector<P>* fit, std::vector<uint8_t>* has) {
      const int32_t len = byRow ? cols : rows;
      std::vector<int32_t> at;
      std::vector<P> values;
      // Ring nodes are left out of the fit because they are extrapolated themselves, yet they
      // receive its values below.
      for (int32_t j = 1; j < len - 1; ++j) {
        const size_t i = byRow ? idx(k, j) : idx(j, k);
        if (found(i) || s.count[i] > 0) {
          at.push_back(j);
          values.push_back(before[i]);
        }
      }
      Poly fx, fy;
      if (!fitter.Fit(at, values, &fx, &fy)) return;
      for (int32_t j = 0; j < len; ++j) {
        const size_t i = byRow ? idx(k, j) : idx(j, k);
        (*fit)[i] = {fx.At(j), fy.At(j)};
        (*has)[i] = 1;
      }
    };
    for (int32_t r = 0; r < rows; ++r) refit(true, r, &rowFit, &hasRow);
    for (int32_t c = 0; c < cols; ++c) refit(false, c, &colFit, &hasCol);
    // Measures how far the row fit and the column fit of a node disagree, not how far the node
    // moved since the last pass.
    double passChange = 0;
    for (size_t i = 0; i < total; ++i) {
      if (found(i) || !(hasRow[i] || hasCol[i])) continue;
      if (hasRow[i] && hasCol[i]) {
        const double dx = rowFit[i].x - colFit[i].x, dy = rowFit[i].y - colFit[i].y;
        passChange = std::max(passChange, dx * dx + dy * dy);
        s.res[i] = {(rowFit[i].x + colFit[i].x) * 0.5, (rowFit[i].y + colFit[i].y) * 0.5};
      } else {
        s.res[i] = hasRow[i] ? rowFit[i] : colFit[i];
      }
      // Lets a node reached only by a refit support the fits of the next pass.
      s.count[i] = std::max(s.count[i], 1);
    }
    // Growing disagreement means the refinement diverges, so the previous residuals are restored
    // and the loop stops.
    if (passChange > previous) {
      s.res = before;
      break;
    }
    previous = passChange;
  }
  // Measured nodes stay as they are. A node that no line reached still has residual zero and takes
  // the plain homography prediction, so every node ends up with a position.
  for (size_t i = 0; i < total; ++i) {
    const P p = found(i) ? P{w.nodes[i].Position.X, w.nodes[i].Position.Y}
                         : P{predicted[i].x + s.res[i].x, predicted[i].y + s.res[i].y};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return Fail(target);
    w.nodes[i].Position = {static_cast<float>(p.x), static_cast<float>(p.y), 0.0f};
    w.state[i] = found(i) ? kDetected : kFilled;
  }
  return StoreWorkGrid(w, target, false, 0, false);
}

// ---- neighbour chains and curves (variants 4 and 5) ---------------------------------------------

namespace {

// The working grid of variants 4 and 5: normalised camera positions, use bits 1 (detected) and
// 0x21 (filled), projector positions as texture, the ring's extrapolated linearly.
bool LoadChainGrid(const SLWImage* dotGrid, WorkGrid* w) {
  if (!LoadWorkGrid(dotGrid, false, w)) return false;
  for (int32_t c = 1; c < w->cols - 1; ++c) {
    ExtendTexture(w, 0, c, 1, 0);
    ExtendTexture(w, w->rows - 1, c, -1, 0);
  }
  for (int32_t r = 0; r < w->rows; ++r) {
    ExtendTexture(w, r, 0, 0, 1);
    ExtendTexture(w, r, w->cols - 1, 0, -1);
  }
  // The chain functions receive grid entries and not the state array, so the use word has to
  // mirror the state from here on; MarkFilled keeps the two in step.
  for (size_t i = 0; i < w->nodes.size(); ++i) w->nodes[i].fUse = w->state[i] == kDetected ? 1 : 0;
  return true;
}

void MarkFilled(WorkGrid* w, int32_t r, int32_t c) {
  w->At(r, c).fUse = 0x21;
  w->State(r, c) = kFilled;
}

std::vector<SLWGridEntry*> RowPointers(WorkGrid* w) {
  std::vector<SLWGridEntry*> rows(static_cast<size_t>(w->rows));
  // The pointers lead into w->nodes and stay valid only while that vector isn't resized.
  for (int32_t r = 0; r < w->rows; ++r) rows[r] = &w->At(r, 0);
  return rows;
}

// The dumps of variants 4 and 5 below the default save path, when it is set.
void DumpWorkGrid(const WorkGrid& w, const char* stage, uint32_t stamp) {
  if (GlobalDefaultSavePath[0] == '\0') return;
  SLWWarpGrid grid;
  // The count is compared before copying, so a grid allocated with another size is never written
  // past its end.
  if (SLWWarpGrid::InitRegular(&grid, 1.0f, kGridTopoRegular, 0, static_cast<uint32_t>(w.rows),
                               static_cast<uint32_t>(w.cols)) != 1 ||
      grid.points.count != static_cast<int32_t>(w.nodes.size())) {
    return;
  }
  for (size_t i = 0; i < w.nodes.size(); ++i) grid.points.data[i] = w.nodes[i];
  char path[512];
  // The save path is joined without a separator, so it must end in one. The stamp is shared by the
  // Before and After dumps of one run and pairs them.
  std::snprintf(path, sizeof path, "%sc2pVC_%s_%u.vcc", GlobalDefaultSavePath, stage, stamp);
  WriteWarpGridXml(&grid, path);
}

int FinishChainGrid(const WorkGrid& w, SLWWarpGrid* target, uint32_t stamp) {
  DumpWorkGrid(w, "After", stamp);
  // Missing nodes are allowed here, so they are stored with the missing mark and edges around
  // them. The positions were loaded uncentred and are centred while being stored, after the dump.
  return StoreWorkGrid(w, target, true, 0, true);
}

// Whether a detected (not filled) node lies within distance rows and columns of (r, c).
bool DetectedNear(const WorkGrid& w, int32_t r, int32_t c, int32_t distance) {
  // A distance of zero or less switches the limit off. Otherwise only detected nodes count, so
  // repeated filling can't creep further away from the measured dots.
  if (distance <= 0) return true;
  for (int32_t rr = std::max(0, r - distance); rr <= std::min(w.rows - 1, r + distance); ++rr) {
    for (int32_t cc = std::max(0, c - distance); cc <= std::min(w.cols - 1, c + distance); ++cc) {
      if (w.State(rr, cc) == kDetected) return true;
    }
  }
  return false;
}

// The position of node k of a line of nodes rebuilt by the grid-line chain fit.
bool ChainEstimate(const std::vector<const SLWGridEntry*>& line, int32_t k, P* out) {
  // line has one entry per node, null where the node is missing. The fit rebuilds the whole line,
  // and only node k is read from it.
  const int32_t n = static_cast<int32_t>(line.size());
  SLWChain chain;
  chain.Init();
  SLWDoubleArray xs, ys;
  xs.Init();
  ys.Init();
  SLWImageBuffer matrix;
  if (SLWImageBuffer::Alloc(&matrix, 6 * sizeof(double), 2, 1) != 1) return false;
  double solution[2] = {};
  int32_t good = 0, bad = 0;
  bool ok = BuildGridLineChain(n, &chain, &good, &bad, line.data()) == 1 && good >= 2 &&
            FitGridLineChain(&chain, &xs, &ys, &matrix, solution) == 1;
  // Freed before the result is tested, so the failing and the succeeding path both release it.
  SLWImageBuffer::Free(&matrix);
  if (!ok) return false;
  if (k < chain.count) {
    const SLWChainSegment& s = chain.data[k];
    if ((s.flags & kSegStart) == 0) return false;
    *out = {s.startX, s.startY};
  } else {
    // A node past the last segment has no segment of its own, so its position is that segment's
    // end. A start of (0.2, 0.5), length 0.1 and direction (1, 0) give (0.3, 0.5). All three parts
    // must have been determined for this.
    const SLWChainSegment& s = chain.data[chain.count - 1];
    if ((s.flags & (kSegStart | kSegLength | kSegDirection)) !=
        (kSegStart | kSegLength | kSegDirection)) {
      return false;
    }
    *out = {s.startX + s.length * s.dirX, s.startY + s.length * s.dirY};
  }
  return std::isfinite(out->x) && std::isfinite(out->y);
}

// Directions whose adjacent node is present and begins a run of at least minRun present nodes.
int32_t DirectionCount(const WorkGrid& w, int32_t r, int32_t c, int32_t minRun) {
  int32_t count = 0;
  const int32_t dr[4] = {0, -1, 0, 1}, dc[4] = {-1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    int32_t run = 0;
    // Ring nodes and filled nodes count towards the run, and the first missing node or the grid's
    // edge ends it.
    for (int32_t k = 1; PresentAt(w, r + k * dr[i], c + k * dc[i]); ++k) ++run;
    count += run >= minRun ? 1 : 0;
  }
  return count;
}

// Fills node (r, c) by the curves of its row and its column; false when neither gives one.
bool FillByCurves(WorkGrid* w, int32_t r, int32_t c) {
  P sum;
  int32_t estimates = 0;
  // Along the row (byRow) or the column, when a neighbour on it is present.
  const auto along = [&](bool byRow) {
    const int32_t dr = byRow ? 0 : 1, dc = byRow ? 1 : 0;
    // A line contributes only if the node adjoins a present one on it; otherwise the estimate
    // would lie inside a wide gap or far from any support.
    if (!PresentAt(*w, r - dr, c - dc) && !PresentAt(*w, r + dr, c + dc)) return;
    const int32_t length = byRow ? w->cols : w->rows;
    std::vector<const SLWGridEntry*> line(static_cast<size_t>(length));
    for (int32_t j = 0; j < length; ++j) {
      const int32_t rr = byRow ? r : j, cc = byRow ? j : c;
      line[j] = w->Present(rr, cc) ? &w->At(rr, cc) : nullptr;
    }
    P e;
    if (ChainEstimate(line, byRow ? c : r, &e)) {
      sum = {sum.x + e.x, sum.y + e.y};
      ++estimates;
    }
  };
  along(true);
  along(false);
  // With both curves available the position is their plain mean; with one, that curve alone
  // decides.
  if (estimates == 0) return false;
  SetPos(w, r, c, {sum.x / estimates, sum.y / estimates});
  // The projector position of the node's column and row.
  const SLWVCVector& t = w->At(r, c).Texture;
  w->At(r, c).Texture = {t.X, t.Y, 1.0f};
  MarkFilled(w, r, c);
  return true;
}

}  // namespace

// Fills a single node per round and then lists again, because each new node can lengthen the runs
// of others. Nodes that never gain enough support stay missing, and the function still succeeds.
int ExtrapolateGridByCurves(SLWWarpGrid* target, const SLWImage* dotGrid, int32_t distance) {
  WorkGrid w;
  if (target == nullptr || !LoadChainGrid(dotGrid, &w)) return target ? Fail(target) : 0;
  const uint32_t stamp = lwos::GetTickCount();
  DumpWorkGrid(w, "Before", stamp);
  for (;;) {
    std::vector<Candidate> listed;
    for (int32_t r = 0; r < w.rows; ++r) {
      for (int32_t c = 0; c < w.cols; ++c) {
        if (w.Present(r, c) || !DetectedNear(w, r, c, distance)) continue;
        // At least one direction must offer five present nodes in a row, starting right beside the
        // node.
        const int32_t count = DirectionCount(w, r, c, 5);
        if (count > 0) listed.push_back({r, c, count, 0});
      }
    }
    // Best supported nodes come first; the stable sort keeps row-major order among equals, so
    // results are repeatable.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Candidate& a, const Candidate& b) { return a.bridges > b.bridges; });
    bool filled = false;
    for (const Candidate& k : listed) {
      if (FillByCurves(&w, k.r, k.c)) {
        filled = true;
        break;
      }
    }
    if (!filled) break;
  }
  return FinishChainGrid(w, target, stamp);
}

// Differs from the curve variant in that each node is rebuilt from an analysed neighbourhood and
// the angle limit is passed on to that step. Ring nodes are handled in the same loop as inner
// ones, and nodes that can't be estimated stay missing.
int ExtrapolateGridByChains(SLWWarpGrid* target, const SLWImage* dotGrid, int32_t distance,
                            double angleLimitDegrees) {
  WorkGrid w;
  if (target == nullptr || !LoadChainGrid(dotGrid, &w)) return target ? Fail(target) : 0;
  const uint32_t stamp = lwos::GetTickCount();
  DumpWorkGrid(w, "Before", stamp);
  std::vector<SLWGridEntry*> rows = RowPointers(&w);
  const int32_t lastRow = w.rows - 1, lastCol = w.cols - 1;
  const double angle = std::min(angleLimitDegrees, 180.0);
  SLWGridPointEstimator estimator;
  // Lists the missing nodes close enough to a detected dot that have some support. Entries
  // describe the grid at the time of the scan, so the list goes stale as nodes are filled.
  const auto scan = [&](std::vector<SLWGridNeighbourhood>* out) {
    out->clear();
    for (int32_t r = 0; r <= lastRow; ++r) {
      for (int32_t c = 0; c <= lastCol; ++c) {
        SLWGridNeighbourhood nb{};
        if (w.Present(r, c) || !DetectedNear(w, r, c, distance) ||
            AnalyseGridNodeNeighbours(distance, &nb, r, c, rows.data(), lastRow, lastCol, 4) != 1 ||
            nb.support == 0) {
          continue;
        }
        out->push_back(nb);
      }
    }
  };
  const auto fill = [&](const SLWGridNeighbourhood& nb) {
    if (ExtrapolateGridNodeChain(lastCol, &estimator, &nb, rows.data(), lastRow, angle) != 1 ||
        estimator.resultFlag != 1) {
      return false;
    }
    SLWGridEntry& e = w.At(nb.row, nb.column);
    e.Position = {estimator.result.Position.X, estimator.result.Position.Y, 0.0f};
    e.Texture = {estimator.result.Texture.X, estimator.result.Texture.Y, 1.0f};
    if (!std::isfinite(e.Position.X) || !std::isfinite(e.Position.Y)) return false;
    MarkFilled(&w, nb.row, nb.column);
    return true;
  };
  std::vector<SLWGridNeighbourhood> listed;
  scan(&listed);
  // Nodes with support 4 are all filled from one scan. A failure here isn't recorded, so the loop
  // below tries the node once more.
  for (const SLWGridNeighbourhood& nb : listed) {
    if (nb.support == 4) fill(nb);
  }
  std::vector<std::pair<int32_t, int32_t>> passed;
  for (;;) {
    scan(&listed);
    const SLWGridNeighbourhood* best = nullptr;
    for (const SLWGridNeighbourhood& nb : listed) {
      // A node that failed once is not tried again, even if its neighbours are filled later. Each
      // round therefore fills a node or retires one, which makes the loop end.
      const bool skipped = std::find(passed.begin(), passed.end(),
                                     std::make_pair(nb.row, nb.column)) != passed.end();
      // best points into listed and must be used up before the next scan clears the vector. The
      // strict comparison gives ties to the first node in row-major order.
      if (!skipped && (best == nullptr || nb.support > best->support)) best = &nb;
    }
    if (best == nullptr) break;
    if (!fill(*best)) passed.emplace_back(best->row, best->column);
  }
  return FinishChainGrid(w, target, stamp);
}

int BuildExtrapolatedWarpGrid(SLWWarpGrid* target, const SLWImage* dotGrid,
                              const SLWGeometricCorrectionParam& param, float viewRatio,
                              float prjRatio) {
  if (target == nullptr) return 0;
  int done = 0;
  switch (param.tExtLoD0Extrapolation) {
    case 0:
      done = ExtrapolateGridByGapFilling(target, dotGrid, 0, param.bExtLoD0FillOneByOne);
      break;
    case 1: {
      SLWImage copy;
      // The extra step below works on its image in place, so it gets a copy and the caller's dot
      // grid stays unchanged.
      if (dotGrid == nullptr || CopyImage(dotGrid, &copy) != 1) return Fail(target);
      ExtrapolateAbsentDots(&copy, param.qExtLoD0PtsPerQuarter, param.MaxBubbleExtrapolateDist);
      done = ExtrapolateGridByGapFilling(target, &copy, 1, param.bExtLoD0FillOneByOne);
      break;
    }
    case 3:
      done = ExtrapolateGridByHomography(target, dotGrid, param);
      // When the homography can't be used, for example with fewer than four dots, polynomial gap
      // filling takes over. It can still fail if the dots don't support it either.
      if (done != 1)
        done = ExtrapolateGridByGapFilling(target, dotGrid, 1, param.bExtLoD0FillOneByOne);
      break;
    case 4:
      done = ExtrapolateGridByChains(target, dotGrid, param.maxExtLoD0GridPtExtrapolateDist,
                                     param.maxExtLoD0ExtrapolateLinearizeAngle);
      break;
    case 5:
      done = ExtrapolateGridByCurves(target, dotGrid, param.maxExtLoD0GridPtExtrapolateDist);
      break;
    // Other values, 2 among them, get polynomial gap filling directly on the dot grid, without the
    // extra step of case 1.
    default:
      done = ExtrapolateGridByGapFilling(target, dotGrid, 1, param.bExtLoD0FillOneByOne);
      break;
  }
  if (done != 1) return Fail(target);
  // Set last and only on success, because storing a variant's result begins by clearing the
  // target.
  target->viewRatio = viewRatio;
  target->prjRatio = prjRatio;
  return 1;
}

}  // namespace lw
