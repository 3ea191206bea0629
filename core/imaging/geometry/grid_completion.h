#pragma once
// Completion of holes in a measured grid of camera-to-projector points, one missing point at a
// time: the classification of the hole's neighbourhood, chain completion along its row or column
// (segments with lengths and turn angles, missing ones interpolated by least-squares lines, the
// gap bridged between the measured points on both sides), and directional extrapolation (the
// four nearest measured points in each direction extended along a cubic end tangent, the
// directional predictions combined by intersecting perpendicular ones).
//
// A grid is given by its row pointers (rows of 52-byte entries), its last row index and its last
// column index. A point is measured when bit 0 of its fUse is set; bit 5 (0x20) marks an
// estimated point. Only Position X and Y take part in the geometry; Texture X and Y are carried
// along. Results: 1 done, 0 refused (bad arguments, degenerate geometry by the 1e-7 thresholds,
// no memory); nothing here writes into the grid.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/runtime/base/array.h"

namespace lw {

// Direction codes.
inline constexpr int32_t kGapLeft = 4;
inline constexpr int32_t kGapUp = 2;
inline constexpr int32_t kGapRight = 8;
inline constexpr int32_t kGapDown = 16;

// What lies in one direction of a missing point; all zero when the direction leaves the grid.
struct SLWGapDirection {
  int32_t code;       // the direction code
  int32_t adjacent;   // 1 when the adjacent neighbour is measured
  int32_t run;        // points from the neighbour outwards with the neighbour's bit 0
  int32_t following;  // unmeasured neighbour: measured points after the run (0 at the edge)
};

struct SLWGridNeighbourhood {
  int32_t row, column;
  int32_t support;  // directions whose measured neighbour begins a run of the minimum length
  SLWGapDirection dirs[4];  // left, up, right, down
};
static_assert(sizeof(SLWGridNeighbourhood) == 76);

// Segment flags.
inline constexpr int32_t kSegStart = 1;
inline constexpr int32_t kSegDirection = 2;
inline constexpr int32_t kSegLength = 4;
inline constexpr int32_t kSegAngle = 8;

// One segment of a chain: built from points k and k + 1 of a row or column.
struct SLWChainSegment {
  double index = -1.0;  // position in the chain; -1 before it is set
  int32_t flags = 0;
  double length = 0.0;  // to the next segment's start
  double turn = 0.0;    // radians, signed, against the previous segment's direction
  double startX = 0.0, startY = 0.0;
  double dirX = 0.0, dirY = 0.0;  // unit direction towards the next point
};
static_assert(sizeof(SLWChainSegment) == 64);

using SLWChain = SLWArray<SLWChainSegment>;
using SLWDoubleArray = SLWArray<double>;

// A control point of the end cubic (x, y; the third word is not used).
struct SLWControlPoint {
  float x = 0.0f, y = 0.0f, unused = 0.0f;
};
static_assert(sizeof(SLWControlPoint) == 12);

// Working state of the directional method, reused for every hole.
struct SLWGridPointEstimator {
  int32_t resultFlag = 0;  // 1 after a successful estimate
  int32_t row = -1, column = -1;
  SLWGridEntry result;
  SLWGridEntryArray dirs[4];  // left, up, right, down: four points far to near, the prediction
  SLWImageBuffer matrix;      // 2 x 3 doubles for IntersectLines
  SLWArray<SLWControlPoint> controlPoints;

  SLWGridPointEstimator();
  ~SLWGridPointEstimator();
  SLWGridPointEstimator(const SLWGridPointEstimator&) = delete;
  SLWGridPointEstimator& operator=(const SLWGridPointEstimator&) = delete;
  // Frees every array and the matrix; result flag 0, row and column -1, a default result entry.
  static void Reset(SLWGridPointEstimator* estimator);
};

// Classifies the neighbourhood of the missing point (row, column). With a window radius a > 0
// the window of that radius must hold a measured point that is not estimated. 1; 0 refused.
int ClassifyGridGap(int32_t a, SLWGridNeighbourhood* out, int32_t row, int32_t column,
                    SLWGridEntry* const* rows, int32_t lastRow, int32_t lastColumn, int32_t minRun);

// Builds segment `index` from point (or null), the next point (or null) and the previous
// segment (or null). 0 for a negative index, coincident points, a point that is not a number
// (the segment then holds nothing), or a right-angle turn (then the segment keeps its length
// and direction without a turn angle); else 1.
int BuildChainSegment(const SLWGridEntry* point, SLWChainSegment* segment, int32_t index,
                      const SLWChainSegment* previous, const SLWGridEntry* next);

// A chain of n - 1 segments from n point pointers (null for unmeasured points). good counts the
// segments built with a direction, bad the others. 1; 0 for no pointers, n below 1 or no memory.
int BuildChain(int32_t n, SLWChain* chain, int32_t* good, int32_t* bad,
               const SLWGridEntry* const* points);

// Interpolates missing angles and lengths by least-squares lines along the chain (through the
// caller's 2 x 3 matrix and 2-element solution) and bridges the gaps forward and backward.
// 1; 0 for fewer than 2 segments or no solution array.
int CompleteChain(SLWChain* chain, SLWDoubleArray* xs, SLWDoubleArray* ys, SLWImageBuffer* matrix,
                  double* solution);

// Fit the gap segments between a segment with a known direction and a later (earlier) segment
// with a known start so that the walk along them reaches it: their angles shifted and lengths
// scaled together. Both segments lie in one chain; forward: known after first, the segment
// before first has a direction; backward: before before last, the segment after last has a
// direction. 1 (possibly unchanged); 0 when nothing could be fitted.
int FitChainGapForward(SLWChainSegment* known, SLWChainSegment* first);
int FitChainGapBackward(SLWChainSegment* before, SLWChainSegment* last);

// Predicted length of the missing segment for each direction whose neighbour is measured
// (left, up, right, down). The number of lengths above 1e-7; 0 when refused.
int PredictSegmentLengths(double lengths[4], const SLWGridNeighbourhood* neighbourhood,
                          SLWGridEntry* const* rows, int32_t lastRow, int32_t lastColumn);

// The cubic from P1 to P3 through P2 of four points (far to near) as its control points P1,
// C1, C2, P3. 1; 0 refused.
int FitEndBezier(const SLWGridEntryArray* points, SLWArray<SLWControlPoint>* out,
                 double cosineLimit);

// The point beyond P3 along the end tangent at length a (a at or below 1e-7: extrapolated from
// the three segment lengths). 1; 0 refused.
int ExtrapolateDirection(SLWGridPointEstimator* estimator, SLWGridEntry* out,
                         const SLWGridEntryArray* points, double a, double angleLimitDegrees);

// Combines the directions that hold a prediction (five entries) into one point. 1; 0 refused.
int CombineDirectionPredictions(SLWGridPointEstimator* estimator, SLWGridEntry* result,
                                const SLWGridEntryArray* dirs, SLWImageBuffer* matrix,
                                double angleLimitDegrees);

// The directional estimate of the missing point of a neighbourhood: 1 with the estimator's
// result entry filled; 0 otherwise.
int EstimateGridPoint(int32_t lastColumn, SLWGridPointEstimator* estimator,
                      const SLWGridNeighbourhood* neighbourhood, SLWGridEntry* const* rows,
                      int32_t lastRow, double angleLimitDegrees);

// The names the geometry step's grid extrapolation knows these by.
inline int AnalyseGridNodeNeighbours(int32_t a, SLWGridNeighbourhood* out, int32_t row,
                                     int32_t column, SLWGridEntry* const* rows, int32_t lastRow,
                                     int32_t lastColumn, int32_t minRun) {
  return ClassifyGridGap(a, out, row, column, rows, lastRow, lastColumn, minRun);
}
inline int BuildGridLineChain(int32_t n, SLWChain* chain, int32_t* good, int32_t* bad,
                              const SLWGridEntry* const* points) {
  return BuildChain(n, chain, good, bad, points);
}
inline int FitGridLineChain(SLWChain* chain, SLWDoubleArray* xs, SLWDoubleArray* ys,
                            SLWImageBuffer* matrix, double* solution) {
  return CompleteChain(chain, xs, ys, matrix, solution);
}
inline int ExtrapolateGridNodeChain(int32_t lastColumn, SLWGridPointEstimator* estimator,
                                    const SLWGridNeighbourhood* neighbourhood,
                                    SLWGridEntry* const* rows, int32_t lastRow,
                                    double angleLimitDegrees) {
  return EstimateGridPoint(lastColumn, estimator, neighbourhood, rows, lastRow, angleLimitDegrees);
}

}  // namespace lw
