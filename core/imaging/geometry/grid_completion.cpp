/*
 * Estimates missing grid points in two independent ways. In the directional way, ClassifyGridGap
 * describes the surroundings of a hole, and EstimateGridPoint takes that description, predicts a
 * length per direction, extends four measured points in each usable direction and merges the
 * predictions. In the chain way, BuildChain turns a row or column into segments and CompleteChain
 * fills in what they lack. The flags of a segment record which of its values are known, and the
 * later steps go by them, so a value and its flag must be set together. The estimator's arrays are
 * reused from hole to hole, which is why counts are reset before they are filled.
 */
#include "core/imaging/geometry/grid_completion.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/imaging/geometry/numerics.h"

namespace lw {

namespace {

// Compared with lengths, squared lengths, dot products and curve parameters alike, so its meaning
// in grid units depends on the place of use.
constexpr double kEps = 1e-7;
constexpr double kMaxBezierParameter = 0.9999999;
constexpr double kPi = 3.14159265358979323846;

struct P2 {
  double x, y;
};
P2 operator-(P2 a, P2 b) {
  return {a.x - b.x, a.y - b.y};
}
P2 operator+(P2 a, P2 b) {
  return {a.x + b.x, a.y + b.y};
}
P2 operator*(double s, P2 a) {
  return {s * a.x, s * a.y};
}
double Dot(P2 a, P2 b) {
  return a.x * b.x + a.y * b.y;
}
double Len(P2 a) {
  return std::sqrt(Dot(a, a));
}
P2 Pos(const SLWGridEntry& e) {
  return {e.Position.X, e.Position.Y};
}

// Turns a direction by a chain's turn angle. BuildChainSegment gives a turn that goes
// counter-clockwise (in x right, y up) a negative sign, so the turn is undone clockwise.
P2 Turn(P2 v, double angle) {
  // With angle = +90 degrees, (1, 0) becomes (0, -1); with -90 degrees it becomes (0, 1).
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

bool Measured(const SLWGridEntry& e) {
  return (e.fUse & 1) != 0;
}

// Grid access by direction: step k (1 = the adjacent neighbour) from (row, column).
struct Stepper {
  SLWGridEntry* const* rows;
  int32_t row, column, lastRow, lastColumn;
  // Steps in direction d (0 left, 1 up, 2 right, 3 down) that stay inside the grid.
  int32_t Room(int d) const {
    switch (d) {
      case 0:
        return column;
      case 1:
        return row;
      case 2:
        return lastColumn - column;
      default:
        return lastRow - row;
    }
  }
  // There is no bounds check here: k must lie between 1 and Room(d), or the row pointer or entry
  // read is outside the grid.
  const SLWGridEntry& At(int d, int32_t k) const {
    switch (d) {
      case 0:
        return rows[row][column - k];
      case 1:
        return rows[row - k][column];
      case 2:
        return rows[row][column + k];
      default:
        return rows[row + k][column];
    }
  }
};

// Indexed by the same d as Stepper and the dirs arrays: left, up, right, down. The codes are
// separate bits, so they can be combined into a set.
constexpr int32_t kCodes[4] = {kGapLeft, kGapUp, kGapRight, kGapDown};

bool MakeMatrix2x3(SLWImageBuffer* m) {
  // A matrix that already has the right shape is kept, so repeated calls do not allocate again.
  if (m->data != nullptr && m->rows != nullptr && m->rowCount == 2 &&
      m->size == 6 * sizeof(double)) {
    return true;
  }
  return SLWImageBuffer::Alloc(m, 6 * sizeof(double), 2, 1) == 1;
}

// The walk of a gap: directions turned by each segment's angle, lengths added.
struct GapWalk {
  SLWChainSegment* from;  // first segment walked
  int32_t count;          // segments walked
  int32_t step;           // +1 forward, -1 backward
};

// Forward: dir := Turn(dir, angle(k)); pos += length(k) dir, for k = first .. known - 1.
// Backward: dir := Turn(dir, -angle(k + 1)); pos += length(k) dir, for k = last .. before.
P2 Walk(const GapWalk& w, P2 direction, double angleOffset, double scale) {
  // Starts at zero, so the result is the displacement from the start of the walk and not a grid
  // position.
  P2 pos{0.0, 0.0};
  P2 dir = direction;
  for (int32_t i = 0; i < w.count; ++i) {
    SLWChainSegment* k = w.from + w.step * i;
    if (w.step > 0) {
      dir = Turn(dir, k->turn + angleOffset);
    } else {
      // The turn between segments k and k + 1 is stored in k + 1, so a backward walk undoes that
      // one and needs a segment after the first one walked. The offset is added after the
      // negation, which amounts to lowering the stored turn by it; hence sign -1 in FitGap.
      dir = Turn(dir, -(k + 1)->turn + angleOffset);
    }
    pos = pos + (k->length * scale) * dir;
  }
  return pos;
}

double Residual(P2 d, P2 walked) {
  return std::fabs(d.y - walked.y) + std::fabs(d.x - walked.x);
}

// Shared by both gap fits: offsets the walk's turn angles by +-g and scales its lengths when
// that brings the walk closer to D. sign is the sign with which the walk uses the offset on the
// stored angles (forward +1, backward -1).
int FitGap(const GapWalk& w, P2 start, P2 d, int sign) {
  // Compares the unchanged walk v with the wanted displacement d, derives one angle and one scale
  // from them, and stores these only if a second walk ends nearer to d than the first.
  if (w.count < 1) return 0;
  const P2 v = Walk(w, start, 0.0, 1.0);
  const double r0 = Residual(d, v);
  const double vd = Dot(v, d);
  if (std::fabs(vd) <= kEps) return 0;
  // The angle from v to d, from cross over dot product. For v = (4, 0) and d = (4, 3) it is
  // atan(12 / 16), about 36.87 degrees; a dot product near zero was refused above because it is
  // the divisor.
  const double g = std::atan((v.x * d.y - v.y * d.x) / vd);
  const P2 wv{v.x * std::cos(g) - v.y * std::sin(g), v.x * std::sin(g) + v.y * std::cos(g)};
  double s = 1.0;
  // The scale is taken from the larger component of the rotated walk, to avoid dividing by a tiny
  // one. In the example wv is (3.2, 2.4), so s = 4 / 3.2 = 1.25, which stretches length 4 to 5,
  // the length of d.
  if (std::fabs(wv.x) > std::fabs(wv.y)) {
    s = std::fabs(wv.x) <= kEps ? 1.0 : d.x / wv.x;
  } else {
    s = std::fabs(wv.y) <= kEps ? 1.0 : d.y / wv.y;
  }
  // Both signs are tried because Turn rotates the other way from wv. With a single segment in the
  // example, +g ends at (4, -3) and is rejected, while -g reaches (4, 3). With several segments
  // the offset enters each turn and adds up, so the walk bends instead of rotating rigidly; only
  // the residual tells whether that helped.
  for (double offset : {g, -g}) {
    if (Residual(d, Walk(w, start, offset, s)) < r0) {
      for (int32_t i = 0; i < w.count; ++i) {
        SLWChainSegment* k = w.from + w.step * i;
        // The offset goes to the joint whose turn the walk used. Going backward, that includes the
        // turn of the known segment just after the gap.
        SLWChainSegment* angled = w.step > 0 ? k : k + 1;
        angled->turn += sign * offset;
        k->length *= s;
      }
      return 1;
    }
  }
  return 1;
}

// Interpolates field (angle or length) along the chain from the segments that have it.
void InterpolateAlong(SLWChain* chain, SLWDoubleArray* xs, SLWDoubleArray* ys,
                      SLWImageBuffer* matrix, double* solution, int32_t flag,
                      double SLWChainSegment::*field) {
  if (xs == nullptr || ys == nullptr) return;
  // Only the counts are cleared, since the caller's arrays are scratch space shared by the angle
  // and the length pass.
  xs->count = 0;
  ys->count = 0;
  for (int32_t i = 0; i < chain->count; ++i) {
    const SLWChainSegment& s = chain->data[i];
    if ((s.flags & flag) == 0) continue;
    try {
      if (xs->PushBack(s.index) != 1 || ys->PushBack(s.*field) != 1) return;
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  if (xs->count < 1) return;
  if (xs->count == 1) {
    // One known value: the line through it is any line; the chain keeps that value.
    solution[0] = ys->data[0];
    solution[1] = 0.0;
  } else if (AccumulatePolyNormalD(matrix, xs->data, ys->data, xs->count) == 0 ||
             SolveLinearSystemD(matrix, solution) != 1) {
    return;
  }
  for (int32_t i = 0; i < chain->count; ++i) {
    SLWChainSegment& s = chain->data[i];
    if ((s.flags & flag) != 0) continue;
    double value = 0.0;
    EvalLine(solution, s.index, &value);
    s.*field = value;
    // From here on an interpolated value counts as known. With turns 0.1 at index 1 and 0.3 at
    // index 3, index 2 gets 0.2 and index 0 gets 0.
    s.flags |= flag;
  }
}

// Length of the segment between two grid points when both are measured and apart.
bool SegmentLength(const SLWGridEntry& a, const SLWGridEntry& b, double* length) {
  if (!Measured(a) || !Measured(b)) return false;
  const P2 d = Pos(b) - Pos(a);
  const double l2 = Dot(d, d);
  // The squared length is tested, so points closer than about 0.00032 count as coincident. The
  // negated form also rejects a NaN.
  if (!(l2 > kEps)) return false;
  *length = std::sqrt(l2);
  return true;
}

// Callers place the wanted segment at x = 0, so the intercept is its predicted length. Zero stands
// for no prediction, and callers treat it so by comparing with kEps.
double InterceptOrZero(SLWLineFit* fit) {
  if (SolveLineFit(fit, 2) != 1 || fit->nonVertical == 0 || !std::isfinite(fit->intercept)) {
    return 0.0;
  }
  return fit->intercept;
}

}  // namespace

SLWGridPointEstimator::SLWGridPointEstimator() {
  InitGridEntry(&result);
  // Five entries per direction: the four measured points and their prediction.
  for (SLWGridEntryArray& d : dirs) d.Reserve(5);
  controlPoints.Reserve(100);
}

SLWGridPointEstimator::~SLWGridPointEstimator() {
  Reset(this);
}

void SLWGridPointEstimator::Reset(SLWGridPointEstimator* estimator) {
  if (estimator == nullptr) return;
  for (SLWGridEntryArray& d : estimator->dirs) d.Reserve(0, false);
  estimator->controlPoints.Reserve(0, false);
  SLWImageBuffer::Free(&estimator->matrix);
  estimator->resultFlag = 0;
  estimator->row = -1;
  estimator->column = -1;
  InitGridEntry(&estimator->result);
}

int ClassifyGridGap(int32_t a, SLWGridNeighbourhood* out, int32_t row, int32_t column,
                    SLWGridEntry* const* rows, int32_t lastRow, int32_t lastColumn,
                    int32_t minRun) {
  // Each refusal comes before the first write to out, so a refused call leaves it unchanged. With
  // a at or below 0 the window test is skipped.
  if (out == nullptr || rows == nullptr || row < 0 || column < 0 || row > lastRow ||
      column > lastColumn) {
    return 0;
  }
  if (a > 0) {
    int64_t measured = 0;
    const int32_t r0 = std::max(row - a, 0);
    const int32_t r1 = std::min(row + a, lastRow);
    const int32_t c0 = std::max(column - a, 0);
    const int32_t c1 = std::min(column + a, lastColumn);
    for (int32_t r = r0; r <= r1; ++r) {
      // The mask keeps bits 0 and 5 and demands that only bit 0 is set: 0x01 counts, while 0x21,
      // an estimated point, does not.
      for (int32_t c = c0; c <= c1; ++c) measured += (rows[r][c].fUse & 0x21) == 1 ? 1 : 0;
    }
    if (measured == 0) return 0;
  }
  *out = SLWGridNeighbourhood{};
  out->row = row;
  out->column = column;
  const Stepper grid{rows, row, column, lastRow, lastColumn};
  for (int d = 0; d < 4; ++d) {
    const int32_t room = grid.Room(d);
    // A direction that leaves the grid keeps the zeros from the reset above, its code included.
    if (room < 1) continue;
    SLWGapDirection& block = out->dirs[d];
    block.code = kCodes[d];
    const int32_t bit = grid.At(d, 1).fUse & 1;
    block.adjacent = bit;
    int32_t k = 1;
    while (k <= room && (grid.At(d, k).fUse & 1) == bit) ++k;
    // k stops at the first point whose bit differs, and the count below goes on from there. For
    // bits 0, 0, 1, 1, 0 going outwards, run is 2 and following is 2.
    block.run = k - 1;
    if (bit == 1 && block.run >= minRun) ++out->support;
    if (bit == 0) {
      int32_t following = 0;
      while (k <= room && Measured(grid.At(d, k))) {
        ++following;
        ++k;
      }
      block.following = following;
    }
  }
  return 1;
}

// Fills the segment in stages and sets flags as it goes, so an early return leaves a valid partial
// segment: index only, then start, then direction and length, then the turn.
int BuildChainSegment(const SLWGridEntry* point, SLWChainSegment* segment, int32_t index,
                      const SLWChainSegment* previous, const SLWGridEntry* next) {
  if (segment == nullptr) return 0;
  *segment = SLWChainSegment{};
  if (index < 0) return 0;
  segment->index = index;
  if (point == nullptr) return 1;
  // A point that is not a number would carry into every completed point of the chain.
  if (!std::isfinite(point->Position.X) || !std::isfinite(point->Position.Y)) return 0;
  segment->startX = point->Position.X;
  segment->startY = point->Position.Y;
  segment->flags = kSegStart;
  if (next == nullptr) return 1;
  const P2 d = Pos(*next) - Pos(*point);
  const double l2 = Dot(d, d);
  // Coincident points give no direction to divide out. A NaN in the next point, which was not
  // checked above, also fails this comparison; the segment then keeps only its start.
  if (!(l2 >= kEps)) return 0;
  const double length = std::sqrt(l2);
  segment->length = length;
  segment->dirX = d.x / length;
  segment->dirY = d.y / length;
  segment->flags = kSegStart | kSegDirection | kSegLength;
  if (previous == nullptr || (previous->flags & kSegDirection) == 0) return 1;
  const P2 s{previous->dirX, previous->dirY};
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos would return
  // NaN, hence the clamp. acos gives no sign, so the next lines supply it.
  double turn = std::acos(std::clamp(Dot(s, {segment->dirX, segment->dirY}), -1.0, 1.0));
  const double h = Dot(s, d);
  if (std::fabs(h) < kEps) return 0;
  // For s = (1, 0) and d = (1, 1) the quotient is -1, so the turn becomes -45 degrees, and Turn
  // with that angle leads from s back to the direction of d.
  if ((s.y * d.x - s.x * d.y) / h < 0.0) turn = -turn;
  segment->turn = turn;
  segment->flags |= kSegAngle;
  return 1;
}

int BuildChain(int32_t n, SLWChain* chain, int32_t* good, int32_t* bad,
               const SLWGridEntry* const* points) {
  if (good != nullptr) *good = 0;
  if (bad != nullptr) *bad = 0;
  if (chain == nullptr || points == nullptr || n < 1) return 0;
  chain->count = 0;
  // n points give n - 1 segments, so a single point yields an empty chain and still returns 1.
  for (int32_t i = 0; i + 1 < n; ++i) {
    SLWChainSegment* segment = nullptr;
    try {
      segment = chain->AddNew();
    } catch (const std::bad_alloc&) {
      segment = nullptr;
    }
    if (segment == nullptr) return 0;
    // Taken from chain->data after AddNew, so that it stays valid if adding an element moved the
    // array.
    const SLWChainSegment* previous = i > 0 ? &chain->data[i - 1] : nullptr;
    const int built = BuildChainSegment(points[i], segment, i, previous, points[i + 1]);
    // A right-angle turn makes BuildChainSegment return 0, so that segment counts as bad although
    // it holds a direction.
    const bool isGood = built == 1 && (segment->flags & kSegDirection) != 0;
    if (isGood && good != nullptr) ++*good;
    if (!isGood && bad != nullptr) ++*bad;
  }
  return 1;
}

// first - 1 is read, so first must not be the first segment of the chain. The walk covers first up
// to the one before known: with first at 3 and known at 5, segments 3 and 4.
int FitChainGapForward(SLWChainSegment* known, SLWChainSegment* first) {
  if (known == nullptr || first == nullptr || known - first < 1) return 0;
  const SLWChainSegment* before = first - 1;
  const GapWalk walk{first, static_cast<int32_t>(known - first), 1};
  const P2 d{known->startX - first->startX, known->startY - first->startY};
  return FitGap(walk, {before->dirX, before->dirY}, d, 1);
}

// The walk includes before itself, because its far end is the start of that segment: with before
// at 2 and last at 4, segments 4, 3 and 2. last + 1 must exist, and its direction is negated since
// the walk runs against the chain.
int FitChainGapBackward(SLWChainSegment* before, SLWChainSegment* last) {
  if (before == nullptr || last == nullptr || last - before < 0) return 0;
  const SLWChainSegment* after = last + 1;
  const GapWalk walk{last, static_cast<int32_t>(last - before) + 1, -1};
  const P2 d{before->startX - after->startX, before->startY - after->startY};
  return FitGap(walk, {-after->dirX, -after->dirY}, d, -1);
}

int CompleteChain(SLWChain* chain, SLWDoubleArray* xs, SLWDoubleArray* ys, SLWImageBuffer* matrix,
                  double* solution) {
  if (chain == nullptr || chain->count < 2 || solution == nullptr) return 0;
  // Angles and lengths are filled in first because the gap fits and the steps below walk along
  // them. If the chain holds no known angle at all, none can be filled in and the steps give no
  // new directions.
  InterpolateAlong(chain, xs, ys, matrix, solution, kSegAngle, &SLWChainSegment::turn);
  InterpolateAlong(chain, xs, ys, matrix, solution, kSegLength, &SLWChainSegment::length);
  SLWChainSegment* s = chain->data;
  const int32_t n = chain->count;
  auto has = [s](int32_t k, int32_t flag) { return (s[k].flags & flag) != 0; };
  auto stepForward = [&](int32_t k) {
    if (has(k, kSegAngle)) {
      const P2 dir = Turn({s[k - 1].dirX, s[k - 1].dirY}, s[k].turn);
      s[k].dirX = dir.x;
      s[k].dirY = dir.y;
      s[k].flags |= kSegDirection;
    }
    // Without a direction the walk cannot go on (the start would land on the previous one).
    if (has(k - 1, kSegLength) && has(k - 1, kSegDirection) && !has(k, kSegStart)) {
      // Only a missing start is computed, so measured points are not overwritten by walked ones.
      s[k].startX = s[k - 1].startX + s[k - 1].length * s[k - 1].dirX;
      s[k].startY = s[k - 1].startY + s[k - 1].length * s[k - 1].dirY;
      s[k].flags |= kSegStart;
    }
  };
  for (int32_t i = 1; i < n; ++i) {
    // A gap starts where a segment without direction follows one that has it. With points 0, 1, 2,
    // 5 and 6 measured, segments 0 and 1 have directions, i is 2 and j becomes 5; segments 2 to 4
    // gain directions, and 3 and 4 gain starts.
    if (has(i, kSegDirection) || !has(i - 1, kSegDirection)) continue;
    int32_t j = i + 1;
    while (j < n && !has(j, kSegStart)) ++j;
    // The fit must run before the steps, which read the adjusted turns and lengths. With no
    // measured start ahead (j == n) there is nothing to reach, and the walk simply runs on to the
    // end of the chain.
    if (j < n) FitChainGapForward(&s[j], &s[i]);
    for (int32_t k = i; k < j; ++k) stepForward(k);
    i = j;
  }
  auto stepBackward = [&](int32_t k) {
    if (has(k + 1, kSegAngle)) {
      // Segment k gets its direction by undoing the turn stored in k + 1, and its start by going
      // back its own length from the start of k + 1.
      const P2 dir = Turn({s[k + 1].dirX, s[k + 1].dirY}, -s[k + 1].turn);
      s[k].dirX = dir.x;
      s[k].dirY = dir.y;
      s[k].flags |= kSegDirection;
    }
    if (has(k, kSegLength) && has(k, kSegDirection) && !has(k, kSegStart)) {
      s[k].startX = s[k + 1].startX - s[k].length * s[k].dirX;
      s[k].startY = s[k + 1].startY - s[k].length * s[k].dirY;
      s[k].flags |= kSegStart;
    }
  };
  // The second pass serves gaps that the forward pass could not enter, such as one at the
  // beginning of the chain; segments that have received a direction by now are skipped.
  for (int32_t g = n - 2; g >= 0; --g) {
    if (has(g, kSegDirection) || !has(g + 1, kSegDirection)) continue;
    int32_t f = g - 1;
    while (f >= 0 && !has(f, kSegStart)) --f;
    if (f >= 0) FitChainGapBackward(&s[f], &s[g]);
    // Without an earlier measured start, the steps run back to segment 0 without a fit.
    const int32_t end = f >= 0 ? f : 0;
    for (int32_t k = g; k >= end; --k) stepBackward(k);
    g = end;
  }
  return 1;
}

int PredictSegmentLengths(double lengths[4], const SLWGridNeighbourhood* neighbourhood,
                          SLWGridEntry* const* rows, int32_t lastRow, int32_t lastColumn) {
  if (lengths == nullptr) return 0;
  std::fill(lengths, lengths + 4, 0.0);
  if (neighbourhood == nullptr || rows == nullptr || lastRow < 1 || lastColumn < 1) return 0;
  const int32_t row = neighbourhood->row;
  const int32_t column = neighbourhood->column;
  if (row < 0 || column < 0 || row > lastRow || column > lastColumn) return 0;
  int found = 0;
  for (int d = 0; d < 4; ++d) {
    // Without a measured neighbour there is no segment from the hole to measure against, and the
    // length stays 0.
    if (neighbourhood->dirs[d].adjacent != 1) continue;
    const bool horizontal = d == 0 || d == 2;
    const int32_t side = d < 2 ? -1 : 1;  // towards the neighbour
    // The entry at (along, across) offsets: along the direction's axis, across it.
    auto at = [&](int32_t along, int32_t across, const SLWGridEntry** e) {
      // Maps the two offsets to row and column, so the sampling below is written once for all four
      // directions. Positions outside the grid are refused, and the sample is left out.
      const int32_t r = horizontal ? row + across : row + along;
      const int32_t c = horizontal ? column + along : column + across;
      if (r < 0 || c < 0 || r > lastRow || c > lastColumn) return false;
      *e = &rows[r][c];
      return true;
    };
    // Segment between along offsets a and b in the line `across`.
    auto sample = [&](SLWLineFit* fit, double x, int32_t a, int32_t b, int32_t across) {
      const SLWGridEntry* ea = nullptr;
      const SLWGridEntry* eb = nullptr;
      double length = 0.0;
      if (at(a, across, &ea) && at(b, across, &eb) && SegmentLength(*ea, *eb, &length)) {
        AddLinePoint(fit, x, length);
      }
    };
    SLWLineFit across{};
    ResetLineFit(&across);
    for (int32_t m = 1; m <= 4; ++m) {
      // Measures the same segment in up to four parallel lines on either side of the hole, with
      // the line's offset as x. The missing segment itself sits at x = 0.
      sample(&across, -m, 0, side, -m);
      sample(&across, m, 0, side, m);
    }
    const double p = InterceptOrZero(&across);
    SLWLineFit along{};
    ResetLineFit(&along);
    for (int32_t m = 1; m <= 4; ++m) {
      // Beyond the neighbour: between side m and side (m + 1).
      sample(&along, side * m, side * m, side * (m + 1), 0);
    }
    // Starts at 2 because on this side the segment with m = 1 would end in the hole itself.
    for (int32_t m = 2; m <= 4; ++m) {
      // Beyond the other neighbour: between -side (m - 1) and -side m.
      sample(&along, -side * m, -side * (m - 1), -side * m, 0);
    }
    const double a = InterceptOrZero(&along);
    double length = 0.0;
    if (a > kEps && p > kEps) {
      // The parallel lines weigh three times as much as the line through the hole: a = 10 and p =
      // 12 give 2.5 + 9 = 11.5. If only one of them is usable, it is taken alone.
      length = 0.25 * a + 0.75 * p;
    } else if (p > kEps) {
      length = p;
    } else if (a > kEps) {
      length = a;
    }
    lengths[d] = length;
    if (length > kEps) ++found;
  }
  return found;
}

int FitEndBezier(const SLWGridEntryArray* points, SLWArray<SLWControlPoint>* out,
                 double cosineLimit) {
  if (out == nullptr) return 0;
  out->count = 0;
  // Exactly four points are required, so the array must be passed before its prediction is
  // appended.
  if (points == nullptr || points->count != 4 || points->data == nullptr) return 0;
  const P2 p0 = Pos(points->data[0]);
  const P2 p1 = Pos(points->data[1]);
  const P2 p2 = Pos(points->data[2]);
  const P2 p3 = Pos(points->data[3]);
  const P2 chord = p3 - p1;
  const P2 span = p2 - p0;
  const double l12 = Len(p1 - p2);
  const double l23 = Len(p2 - p3);
  const double m = l12 + l23;
  if (!(Len(span) > kEps) || !(Len(chord) > kEps) || !(m > kEps)) return 0;
  // The curve parameter at which the cubic passes P2, from the share of the first piece in the
  // path. Equal pieces on a straight line give 0.5 to the power 1, so 0.5. Values too near 0 or 1
  // are refused below because b and t are divisors.
  const double t = std::pow(l12 / m, Len(chord) / m);
  if (!(t > kEps) || t > kMaxBezierParameter) return 0;
  const double b = 1.0 - t;
  // The cubic meets P2 at t exactly when b C1 + t C2 equals this q, which leaves only C1 to be
  // chosen.
  const P2 q = (1.0 / (3.0 * b * t)) * (p2 - (b * b * b) * p1 - (t * t * t) * p3);
  const double c = (chord.x * span.y - chord.y * span.x) * b * t;
  P2 c1 = p1;
  P2 c2 = p2;
  const double cosAngle = Dot(chord, span) / (Len(chord) * Len(span));
  // Control points are fitted only where chord and span differ by more than the limit angle.
  // Otherwise C1 = P1 and C2 = P2 stay, and the end tangent is simply the last step. A limit of 0
  // degrees admits any bend, 180 degrees none. The test on c keeps the division below away from
  // zero.
  if (std::fabs(c) > kEps && cosineLimit > cosAngle) {
    const P2 e = p2 - b * p1 - t * q;
    // mu places C1 on the line through P1 parallel to P0P2, and is chosen so that the tangent at
    // P2 is parallel to P1P3. C2 then follows from q.
    const double mu = (e.y * chord.x - e.x * chord.y) / c;
    if (std::fabs(mu) > kEps) {
      c1 = p1 + mu * span;
      c2 = (1.0 / t) * (q - b * c1);
    }
  }
  try {
    for (P2 cp : {p1, c1, c2, p3}) {
      SLWControlPoint point;
      point.x = static_cast<float>(cp.x);
      point.y = static_cast<float>(cp.y);
      if (out->PushBack(point) != 1) {
        out->count = 0;
        return 0;
      }
    }
  } catch (const std::bad_alloc&) {
    out->count = 0;
    return 0;
  }
  return 1;
}

int ExtrapolateDirection(SLWGridPointEstimator* estimator, SLWGridEntry* out,
                         const SLWGridEntryArray* points, double a, double angleLimitDegrees) {
  if (estimator == nullptr || out == nullptr) return 0;
  const double limit =
      std::clamp(std::isfinite(angleLimitDegrees) ? angleLimitDegrees : 0.0, 0.0, 180.0);
  if (FitEndBezier(points, &estimator->controlPoints, std::cos(limit * kPi / 180.0)) != 1) {
    return 0;
  }
  const SLWControlPoint* cp = estimator->controlPoints.data;
  // A cubic leaves its last control point along the line from C2 to P3.
  P2 tangent{double{cp[3].x} - cp[2].x, double{cp[3].y} - cp[2].y};
  if (Len(tangent) < kEps) return 0;
  const SLWGridEntry* p = points->data;
  const double d0 = Len(Pos(p[1]) - Pos(p[0]));
  const double d1 = Len(Pos(p[2]) - Pos(p[1]));
  const P2 last = Pos(p[3]) - Pos(p[2]);
  const double d2 = Len(last);
  if (d1 <= kEps || d2 <= kEps) return 0;
  // Keeps the tangent pointing away from the measured points; otherwise the prediction would fall
  // back among them.
  if (Dot(tangent, last) < 0.0) tangent = -1.0 * tangent;
  tangent = (1.0 / Len(tangent)) * tangent;
  if (!(a > kEps)) {
    SLWLineFit fit{};
    ResetLineFit(&fit);
    AddLinePoint(&fit, 0.0, d0);
    AddLinePoint(&fit, 1.0, d1);
    AddLinePoint(&fit, 2.0, d2);
    if (SolveLineFit(&fit, 2) != 1 || fit.nonVertical == 0) return 0;
    // Continues the trend of the three lengths, placed at 0, 1 and 2, to position 3: lengths 10,
    // 11 and 12 give 13.
    a = fit.slope * 3.0 + fit.intercept;
  }
  const double cosine = Dot(tangent, last) / d2;
  // The distance from P2 along the tangent to the point that lies a away from P3. On a straight
  // line with d2 = 10 and a = 11 it is 21. fabs keeps the root real when a is too short to reach
  // the tangent line.
  const double reach =
      cosine * d2 + std::sqrt(std::fabs((cosine * cosine - 1.0) * d2 * d2 + a * a));
  const P2 predicted = Pos(p[2]) + reach * tangent;
  if (!std::isfinite(predicted.x) || !std::isfinite(predicted.y)) return 0;
  InitGridEntry(out);
  out->Position = {static_cast<float>(predicted.x), static_cast<float>(predicted.y), 0.0f};
  // Texture is continued linearly from the last two points: 5 and 6 give 7.
  out->Texture = {2.0f * p[3].Texture.X - p[2].Texture.X, 2.0f * p[3].Texture.Y - p[2].Texture.Y,
                  2.0f * p[3].Texture.Z - p[2].Texture.Z};
  return 1;
}

int CombineDirectionPredictions(SLWGridPointEstimator* estimator, SLWGridEntry* result,
                                const SLWGridEntryArray* dirs, SLWImageBuffer* matrix,
                                double angleLimitDegrees) {
  (void)estimator;
  if (result == nullptr) return 0;
  InitGridEntry(result);
  if (dirs == nullptr || matrix == nullptr) return 0;
  const double limit =
      std::clamp(std::isfinite(angleLimitDegrees) ? angleLimitDegrees : 1.0, 1.0, 180.0);
  const double cosLimit = std::cos(limit * kPi / 180.0);
  if (!MakeMatrix2x3(matrix)) return 0;
  bool takes[4];
  int32_t set = 0;
  for (int d = 0; d < 4; ++d) {
    // Five entries mean that the extrapolation succeeded; a direction that was refused stops at
    // four and is left out here.
    takes[d] = dirs[d].count == 5 && dirs[d].data != nullptr;
    if (takes[d]) set |= kCodes[d];
  }
  if (set == 0) return 0;
  // Line d: from its second-nearest point through its prediction.
  auto base = [&](int d) { return Pos(dirs[d].data[2]); };
  auto direction = [&](int d) { return Pos(dirs[d].data[4]) - base(d); };
  auto prediction = [&](int d) -> const SLWGridEntry& { return dirs[d].data[4]; };
  auto intersect = [&](int a, int b, P2* at) {
    const P2 pa = base(a);
    const P2 da = direction(a);
    const P2 pb = base(b);
    const P2 db = direction(b);
    const double P[2] = {pa.x, pa.y};
    const double D[2] = {da.x, da.y};
    const double Q[2] = {pb.x, pb.y};
    const double E[2] = {db.x, db.y};
    double solution[2] = {0.0, 0.0};
    if (IntersectLines(matrix, solution, P, D, Q, E) != 1) return false;
    // Both parameters must be positive, so the crossing lies ahead of both base points, on the
    // side of the hole. A parameter of 1 is the prediction itself.
    if (!(solution[0] > kEps) || !(solution[1] > kEps)) return false;
    *at = pa + solution[0] * da;
    return std::isfinite(at->x) && std::isfinite(at->y);
  };
  P2 sum{0.0, 0.0};
  double tx = 0.0;
  double ty = 0.0;
  int count = 0;
  auto add = [&](P2 at, const SLWGridEntry& textured) {
    sum = sum + at;
    tx += textured.Texture.X;
    ty += textured.Texture.Y;
    ++count;
  };
  // Crosses each horizontal line with each vertical one, which gives up to four points to average.
  for (int h : {0, 2}) {
    for (int v : {1, 3}) {
      P2 at{};
      if (takes[h] && takes[v] && intersect(h, v, &at)) add(at, prediction(h));
    }
  }
  if (count == 0) {
    for (auto [a, b] : {std::pair{0, 2}, std::pair{1, 3}}) {
      if (!takes[a] || !takes[b]) continue;
      const P2 da = direction(a);
      const P2 db = direction(b);
      const double la = Len(da);
      const double lb = Len(db);
      const double cosAngle = la > 0.0 && lb > 0.0 ? Dot(da, db) / (la * lb) : -1.0;
      P2 at{};
      // Lines from opposite sides run nearly head-on, where a crossing is badly defined, so they
      // are intersected only if they deviate from that by more than the limit. At 1 degree
      // cosLimit is about 0.99985: a bend of 10 degrees gives 0.985 and is intersected, an exact
      // head-on pair gives 1 and takes the midpoint. A failed intersection takes the midpoint too.
      if (!(cosLimit > -cosAngle && intersect(a, b, &at))) {
        at = 0.5 * (Pos(prediction(a)) + Pos(prediction(b)));
      }
      add(at, prediction(a));
    }
  }
  // With no crossing and no opposite pair, the first prediction in the order left, up, right, down
  // is copied whole.
  if (count == 0) {
    for (int d = 0; d < 4; ++d) {
      if (!takes[d]) continue;
      *result = prediction(d);
      return 1;
    }
  }
  result->Position = {static_cast<float>(sum.x / count), static_cast<float>(sum.y / count), 0.0f};
  result->Texture = {static_cast<float>(tx / count), static_cast<float>(ty / count), 0.0f};
  return 1;
}

int EstimateGridPoint(int32_t lastColumn, SLWGridPointEstimator* estimator,
                      const SLWGridNeighbourhood* neighbourhood, SLWGridEntry* const* rows,
                      int32_t lastRow, double angleLimitDegrees) {
  if (estimator == nullptr) return 0;
  // Cleared before any check, so a refused call does not leave the flag of an earlier hole.
  estimator->resultFlag = 0;
  if (neighbourhood == nullptr || neighbourhood->support == 0 || rows == nullptr || lastRow <= 0 ||
      lastColumn <= 0) {
    return 0;
  }
  const int32_t row = neighbourhood->row;
  const int32_t column = neighbourhood->column;
  if (row < 0 || column < 0 || row > lastRow || column > lastColumn) return 0;
  InitGridEntry(&estimator->result);
  estimator->row = row;
  estimator->column = column;
  double lengths[4];
  // The return value may be ignored: on refusal the lengths are zero, and ExtrapolateDirection
  // then derives its own from the measured points.
  PredictSegmentLengths(lengths, neighbourhood, rows, lastRow, lastColumn);
  const Stepper grid{rows, row, column, lastRow, lastColumn};
  bool any = false;
  for (int d = 0; d < 4; ++d) {
    SLWGridEntryArray& array = estimator->dirs[d];
    // Cleared before the direction may be skipped; otherwise five entries from the previous hole
    // would be taken as a prediction for this one.
    array.count = 0;
    const SLWGapDirection& block = neighbourhood->dirs[d];
    if (block.adjacent != 1 || block.run <= 3 || grid.Room(d) < 4) continue;
    try {
      // Pushed from far to near, so index 3 is the point next to the hole, as FitEndBezier and
      // ExtrapolateDirection expect.
      for (int32_t k = 4; k >= 1; --k) {
        if (array.PushBack(grid.At(d, k)) != 1) return 0;
      }
      SLWGridEntry predicted;
      if (ExtrapolateDirection(estimator, &predicted, &array, lengths[d], angleLimitDegrees) == 1) {
        if (array.PushBack(predicted) != 1) return 0;
        any = true;
      }
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
  if (!any || CombineDirectionPredictions(estimator, &estimator->result, estimator->dirs,
                                          &estimator->matrix, angleLimitDegrees) != 1) {
    return 0;
  }
  estimator->resultFlag = 1;
  return 1;
}

}  // namespace lw
