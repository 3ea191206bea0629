/*
 * Recovers the tilt of a flat patch by finding how far along four projector rays its corners lie.
 * The camera corners give the true side and diagonal lengths, the projector corners give the ray
 * directions. SolveDiagonal turns each diagonal, with the ratio at which the other one cuts it,
 * into up to two distance pairs. EstimateQuadPlaneNormal tries each combination of pairs, flattens
 * it onto one plane, and keeps the one that best reproduces the true shape. The caller's scratch
 * buffer is used for both line intersections, so concurrent calls need separate buffers.
 */
#include "core/imaging/geometry/plane_normal.h"

#include <algorithm>
#include <cmath>

#include "core/imaging/geometry/numerics.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/option_records.h"

namespace lw {

namespace {

constexpr double kEps = 1e-7;
// Values down to this count as zero that rounding pushed below it; it bounds both the discriminant
// and the roots.
constexpr double kRootTolerance = -1e-7;
constexpr double kMaxRatio = 0.9999999;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator+(V3 a, V3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator*(double s, V3 a) {
  return {s * a.x, s * a.y, s * a.z};
}
double Dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(V3 a) {
  return std::sqrt(Dot(a, a));
}
// Both vectors must be unit length. Rounding can lift their dot product just above 1, where acos
// would give NaN, hence the clamp.
double Angle(V3 a, V3 b) {
  return std::acos(std::clamp(Dot(a, b), -1.0, 1.0));
}

struct V2 {
  double x, y;
};
// Squared length; the patch's lengths stay squared because the law of cosines uses them that way.
double Dist2(V2 a, V2 b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Parameter t of P0 + t (P3 - P0) where it meets P1 + s (P2 - P1); false for parallel lines.
bool DiagonalCrossing(SLWImageBuffer* scratch, V2 p0, V2 p1, V2 p2, V2 p3, double* t) {
  const double P[2] = {p0.x, p0.y};
  const double D[2] = {p3.x - p0.x, p3.y - p0.y};
  const double Q[2] = {p1.x, p1.y};
  const double E[2] = {p2.x - p1.x, p2.y - p1.y};
  double solution[2] = {0.0, 0.0};
  if (IntersectLines(scratch, solution, P, D, Q, E) != 1) return false;
  *t = solution[0];
  // *t is already written here, so callers must go by the return value.
  return std::isfinite(*t);
}

// Distances along the two rays of one diagonal: first along the ray of its first corner,
// second along the ray of its second corner.
struct DiagonalSolution {
  double first, second;
};

// The non-negative values of centre +- sqrt(radicand), + first; the single value centre when the
// radicand is not positive or its root is below eps.
int Estimates(double centre, double radicand, double out[2]) {
  int n = 0;
  const double root = radicand > 0.0 ? std::sqrt(radicand) : 0.0;
  if (radicand <= 0.0 || root < kEps) {
    if (centre >= 0.0) out[n++] = centre;
    return n;
  }
  // With centre 3 and radicand 16 the root is 4: 7 is kept, and -1 is dropped because a corner
  // cannot lie behind the projector.
  if (centre + root >= 0.0) out[n++] = centre + root;
  if (centre - root >= 0.0) out[n++] = centre - root;
  return n;
}

// Solves one diagonal of length^2 l2 whose rays include the angle theta, with phi between the
// first ray and the ray of the diagonals' crossing, crossed at ratio t from the first corner.
// n is the plane of the other diagonal's rays. 1 with up to two solutions; 0 no root; -1 no real
// solution.
int SolveDiagonal(double theta, double phi, double t, double l2, V3 rFirst, V3 rSecond, V3 n,
                  DiagonalSolution out[2], int* count) {
  *count = 0;
  // With d1 and d2 the corner distances, the law of cosines gives d1² + d2² - 2·d1·d2·cos(theta) =
  // l2. The triangle up to the crossing gives a second such equation with side² t²·l2, its
  // crossing distance being d2·t·sin(theta)/sin(phi). Eliminating d2 leaves a quadratic in x =
  // d1²/l2. For theta 90°, phi 45°, t 0.5: k1 = 0.5, k2 = 1, C = 1, disc = 0.25, R = 1, den = -5,
  // N0 = -1.5, so x is 0.1 or 0.5.
  const double st = std::sin(theta);
  const double c = std::cos(theta);
  const double sp = std::sin(phi);
  const double cp = std::cos(phi);
  if (std::fabs(st) < kEps || std::fabs(t) < kEps) return 0;
  const double st2 = st * st;
  const double c2 = c * c;
  const double k1 = sp * sp / st2;
  const double k2 = sp * sp * sp * sp / (t * t * st2);
  const double C = cp * sp / (st * t);
  const double S = c2 + k2 + st2;
  double disc = C * C * k1 - 2.0 * C * k1 * c - k1 * k1 * st2 + S * k1 - k2;
  if (disc < kRootTolerance) return -1;
  if (disc < kEps) disc = 0.0;
  const double R = 2.0 * std::fabs(C - c) * std::sqrt(disc);
  const double den = 4.0 * C * C * C * c - 2.0 * C * C * (3.0 * c2 + k2 + st2) + 4.0 * C * c * S -
                     k2 * k2 + 2.0 * (st2 - c2) * k2 - c2 * c2 - 2.0 * c2 * st2 - st2 * st2 -
                     C * C * C * C;
  const double N0 =
      -(k1 + 1.0) * C * C + 2.0 * C * c * (k1 + 1.0) - (c2 + k2 - st2) * k1 + k2 - c2 - st2;
  double roots[2];
  int rootCount = 0;
  if (den != 0.0) {
    for (double x : {(N0 + R) / den, (N0 - R) / den}) {
      // Written as a negated comparison so that NaN is skipped too.
      if (!(x > kRootTolerance)) continue;
      roots[rootCount++] = x < kEps ? 0.0 : x;
    }
  }
  if (rootCount == 0) return 0;
  for (int k = 0; k < rootCount; ++k) {
    const double rho = std::sqrt(l2 * roots[k]);
    double mu[2];
    double nu[2];
    // mu solves the whole triangle for the second distance and nu the triangle up to the crossing;
    // a true solution satisfies both. In the example above, x = 0.5 gives 0.707·sqrt(l2) from
    // each.
    const int muCount = Estimates(rho * c, l2 - rho * rho * st2, mu);
    const int nuCount = Estimates(rho * C, k1 * l2 - rho * rho * k2, nu);
    // A solution without both estimates is missing.
    if (muCount == 0 || nuCount == 0) continue;
    double best = -1.0;
    double second = 0.0;
    for (int a = 0; a < muCount; ++a) {
      for (int b = 0; b < nuCount; ++b) {
        // The closest mu and nu belong to the same solution; their mean evens out rounding.
        const double gap = std::fabs(mu[a] - nu[b]);
        if (best < 0.0 || gap < best) {
          best = gap;
          second = 0.5 * (mu[a] + nu[b]);
        }
      }
    }
    DiagonalSolution solution{rho, second};
    if (std::fabs(0.5 - t) >= kEps) {
      // Which corner is the near one: the crossing of the segment with the other diagonal's
      // plane must lie at the ratio t.
      const V3 a = solution.first * rFirst;
      const V3 b = solution.second * rSecond;
      const V3 aSwapped = solution.second * rFirst;
      const V3 bSwapped = solution.first * rSecond;
      const double den1 = Dot(n, b - a);
      const double den2 = Dot(n, bSwapped - aSwapped);
      if (den1 == 0.0 || den2 == 0.0) return -1;
      // The other diagonal's plane passes through the projector at the origin, so a + s(b - a)
      // meets it where n·a + s·n·(b - a) = 0.
      const double s = -Dot(n, a) / den1;
      const double sSwapped = -Dot(n, aSwapped) / den2;
      if (std::fabs(t - s) > std::fabs(t - sSwapped)) std::swap(solution.first, solution.second);
    }
    out[(*count)++] = solution;
  }
  // The count can still be 0 here, when each root lacked an estimate; the caller then finds no
  // combination and returns 0.
  return 1;
}

// Recognises a buffer that already has two rows and 48 bytes, so that repeated calls can reuse it
// without allocating.
bool IsScratchMatrix(const SLWImageBuffer* m) {
  return m->data != nullptr && m->rows != nullptr && m->rowCount == 2 &&
         m->size == 6 * sizeof(double);
}

}  // namespace

int EstimateQuadPlaneNormal(const SLWGeometricCorrectionParam* param, SLWImageBuffer* scratch,
                            const float prjQuad[4][2], const float camQuad[4][2], float prjAspect,
                            float camAspect, float normal[3]) {
  if (param == nullptr || scratch == nullptr || prjQuad == nullptr || camQuad == nullptr ||
      normal == nullptr) {
    return 0;
  }
  const double fov = param->fFixedValues[0];
  const double nearZ = param->fFixedValues[1];
  const double farZ = param->fFixedValues[2];
  const double a = prjAspect;
  const double b = camAspect;
  // The negated comparisons also refuse NaN, which compares false with everything.
  if (!(b > kEps) || !(a > kEps) || !(nearZ > kEps) || !(farZ > kEps) || !std::isfinite(fov)) {
    return 0;
  }
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 2; ++i) {
      if (!std::isfinite(prjQuad[k][i]) || !std::isfinite(camQuad[k][i])) return 0;
    }
  }
  if (!IsScratchMatrix(scratch) && SLWImageBuffer::Alloc(scratch, 6 * sizeof(double), 2, 1) != 1) {
    return 0;
  }

  // Projector frustum on the near plane.
  const double half = nearZ * std::tan(0.5 * fov * kDegreesToRadians);
  const double left = -half;
  const double wn = 2.0 * half;
  const double hn = wn / a;
  const double top = 0.5 * hn;

  // Patch shape.
  V2 P[4];
  // Dividing v by the aspect gives both axes the same unit: with farZ 100 and b 1.5, u 0.01 and v
  // 0.015 are each one unit. Leaving y downward does no harm, as only lengths and ratios are taken
  // from P.
  for (int k = 0; k < 4; ++k) P[k] = {camQuad[k][0] * farZ, camQuad[k][1] * farZ / b};
  const double D01 = Dist2(P[1], P[0]);
  const double D03 = Dist2(P[3], P[0]);
  const double D13 = Dist2(P[3], P[1]);
  const double D02 = Dist2(P[2], P[0]);
  const double D12 = Dist2(P[2], P[1]);
  const double D23 = Dist2(P[3], P[2]);
  for (double d : {D01, D03, D13, D02, D12, D23}) {
    // The limit applies to squared lengths, so corners closer than about 0.0003 units count as
    // coincident.
    if (d < kEps) return 0;
  }
  double t = 0.0;
  if (!DiagonalCrossing(scratch, P[0], P[1], P[2], P[3], &t)) return 0;
  const V2 X{P[0].x + t * (P[3].x - P[0].x), P[0].y + t * (P[3].y - P[0].y)};
  const double x0 = Dist2(X, P[0]);
  const double x1 = Dist2(X, P[1]);
  // Refuses a crossing on corner 0 or 1; the ratio limit below does the same for corners 3 and 2.
  if (x0 < kEps || x1 < kEps) return 0;
  const double t03 = std::sqrt(x0 / D03);
  const double t12 = std::sqrt(x1 / D12);
  if (t03 > kMaxRatio || t12 > kMaxRatio) return 0;

  // Projector rays and the ray of their diagonals' crossing.
  V3 R[4];
  V2 R2[4];
  for (int k = 0; k < 4; ++k) {
    // v runs down and y runs up, hence the subtraction from top.
    R[k] = {left + prjQuad[k][0] * wn, top - prjQuad[k][1] * hn, nearZ};
    R2[k] = {R[k].x, R[k].y};
  }
  double tr = 0.0;
  if (!DiagonalCrossing(scratch, R2[0], R2[1], R2[2], R2[3], &tr)) return 0;
  // Perspective keeps straight lines straight, so the crossing of the drawn diagonals lies on the
  // same ray as the crossing of the patch's own diagonals.
  V3 rX = R[0] + tr * (R[3] - R[0]);
  rX.z = nearZ;
  V3 r[4];
  for (int k = 0; k < 4; ++k) r[k] = (1.0 / Norm(R[k])) * R[k];
  rX = (1.0 / Norm(rX)) * rX;

  const double theta03 = Angle(r[0], r[3]);
  const double phi0 = Angle(rX, r[0]);
  const double theta12 = Angle(r[1], r[2]);
  const double phi1 = Angle(rX, r[1]);
  // Used crosswise: nB, the plane of rays 1 and 2, tests diagonal 0-3, and nA tests diagonal 1-2.
  const V3 nB = Cross(r[1], r[2]);
  const V3 nA = Cross(r[0], r[3]);
  const double sinPhi0 = std::sin(phi0);
  const double sinPhi1 = std::sin(phi1);
  if (std::fabs(sinPhi0) < kEps || std::fabs(sinPhi1) < kEps) return 0;

  DiagonalSolution d03[2];
  DiagonalSolution d12[2];
  int n03 = 0;
  int n12 = 0;
  int solved = SolveDiagonal(theta03, phi0, t03, D03, r[0], r[3], nB, d03, &n03);
  if (solved != 1) return solved;
  solved = SolveDiagonal(theta12, phi1, t12, D12, r[1], r[2], nA, d12, &n12);
  if (solved != 1) return solved;

  double bestError = -1.0;
  V3 best[4] = {};
  for (int i = 0; i < n03; ++i) {
    for (int j = 0; j < n12; ++j) {
      // Reordered by corner number, since each solution holds the two ends of one diagonal.
      const double d[4] = {d03[i].first, d12[j].first, d12[j].second, d03[i].second};
      // The triangle from corner 0 to the crossing has t03 times the area of the one to corner 3,
      // which gives the crossing's distance; the other diagonal gives a second value, and the two
      // are averaged.
      const double toCrossing = 0.5 * (d[3] * t03 * std::sin(theta03) / sinPhi0 +
                                       d[2] * t12 * std::sin(theta12) / sinPhi1);
      const V3 X3 = toCrossing * rX;
      // The solved diagonals need not quite meet, so each corner is moved along its ray onto the
      // plane through X3 that is parallel to both. A ray parallel to that plane keeps its solved
      // distance.
      const V3 m = Cross(d[3] * r[3] - d[0] * r[0], d[2] * r[2] - d[1] * r[1]);
      V3 A[4];
      for (int k = 0; k < 4; ++k) {
        const double mr = Dot(m, r[k]);
        const double depth = mr != 0.0 ? Dot(m, X3) / mr : d[k];
        A[k] = depth * r[k];
      }
      // Law of cosines at corners 1 and 0 with the true side lengths. For a 0.8 x 0.6 rectangle
      // the corner is square, the dot product is 0, and 0.64 + 0.36 - 1 leaves no error.
      const double error = std::fabs(D01 + D13 - 2.0 * Dot(A[0] - A[1], A[3] - A[1]) - D03) +
                           std::fabs(D01 + D02 - 2.0 * Dot(A[1] - A[0], A[2] - A[0]) - D12);
      // The first test drops NaN; on a tie the earlier combination stays.
      if (error >= 0.0 && (bestError < 0.0 || error < bestError)) {
        bestError = error;
        std::copy(A, A + 4, best);
      }
    }
  }
  if (bestError < 0.0) return 0;
  // The order sets the sign: for a patch facing the projector, down (0, -1, 0) cross right (1, 0,
  // 0) is (0, 0, 1).
  const V3 n = Cross(best[2] - best[0], best[1] - best[0]);
  const double length = Norm(n);
  if (!(length > kEps) || !std::isfinite(length)) return 0;
  normal[0] = static_cast<float>(n.x / length);
  normal[1] = static_cast<float>(n.y / length);
  normal[2] = static_cast<float>(n.z / length);
  return 1;
}

}  // namespace lw
