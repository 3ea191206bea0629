#include "core/imaging/geometry/grid_completion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lw {
namespace {

// A grid of rows x cols measured entries at position (c * dx, -r * dy) (y up, rows downward).
struct Grid {
  int32_t rows, cols;
  std::vector<SLWGridEntry> entries;
  std::vector<SLWGridEntry*> rowPointers;
  Grid(int32_t r, int32_t c, double dx = 0.1, double dy = 0.1)
      : rows(r), cols(c), entries(static_cast<size_t>(r * c)) {
    for (int32_t i = 0; i < r; ++i) {
      rowPointers.push_back(&entries[static_cast<size_t>(i * c)]);
      for (int32_t j = 0; j < c; ++j) {
        SLWGridEntry& e = At(i, j);
        InitGridEntry(&e);
        e.fUse = 1;
        e.Position = {static_cast<float>(j * dx), static_cast<float>(-i * dy), 0.0f};
        e.Texture = {static_cast<float>(j) / (c - 1), static_cast<float>(i) / (r - 1), 0.0f};
      }
    }
  }
  SLWGridEntry& At(int32_t r, int32_t c) { return entries[static_cast<size_t>(r * cols + c)]; }
  SLWGridEntry* const* Rows() { return rowPointers.data(); }
};

struct Matrix : SLWImageBuffer {
  Matrix() { SLWImageBuffer::Alloc(this, 6 * sizeof(double), 2, 1); }
  ~Matrix() { SLWImageBuffer::Free(this); }
};

struct ChainWork {
  SLWChain chain;
  SLWDoubleArray xs;
  SLWDoubleArray ys;
  Matrix matrix;
  double solution[2] = {};
  ChainWork() {
    chain.Init();
    xs.Init();
    ys.Init();
  }
};

SLWGridEntry PointAt(double x, double y) {
  SLWGridEntry e;
  e.fUse = 1;
  e.Position = {static_cast<float>(x), static_cast<float>(y), 0.0f};
  return e;
}

TEST(GridCompletion, ClassifyRunsAndEdges) {
  Grid g(7, 9);
  // Row 3: measured 0..1, missing 2..3 (3 is the hole), measured 4..6, missing 7, measured 8.
  g.At(3, 2).fUse = 0;
  g.At(3, 3).fUse = 0;
  g.At(3, 7).fUse = 0;
  // Column 3 upwards: rows 0..2 measured; downwards rows 4..6 measured.
  SLWGridNeighbourhood nb;
  ASSERT_EQ(ClassifyGridGap(2, &nb, 3, 3, g.Rows(), 6, 8, 3), 1);
  EXPECT_EQ(nb.row, 3);
  EXPECT_EQ(nb.column, 3);
  const SLWGapDirection& left = nb.dirs[0];
  EXPECT_EQ(left.code, kGapLeft);
  EXPECT_EQ(left.adjacent, 0);
  EXPECT_EQ(left.run, 1);
  EXPECT_EQ(left.following, 2);
  const SLWGapDirection& right = nb.dirs[2];
  EXPECT_EQ(right.code, kGapRight);
  EXPECT_EQ(right.adjacent, 1);
  EXPECT_EQ(right.run, 3);
  EXPECT_EQ(right.following, 0);
  EXPECT_EQ(nb.dirs[1].run, 3);
  EXPECT_EQ(nb.dirs[3].run, 3);
  EXPECT_EQ(nb.support, 3) << "right, up and down reach the minimum run";

  // A corner point: the blocks that leave the grid stay all zero, codes too.
  ASSERT_EQ(ClassifyGridGap(0, &nb, 0, 0, g.Rows(), 6, 8, 5), 1);
  for (int d : {0, 1}) {
    EXPECT_EQ(nb.dirs[d].code, 0);
    EXPECT_EQ(nb.dirs[d].adjacent, 0);
    EXPECT_EQ(nb.dirs[d].run, 0);
  }
  EXPECT_EQ(nb.dirs[2].run, 8);
  EXPECT_EQ(nb.support, 2);
  // An unmeasured run to the edge has no following run.
  for (int32_t c = 5; c < 9; ++c) g.At(5, c).fUse = 0;
  ASSERT_EQ(ClassifyGridGap(0, &nb, 5, 4, g.Rows(), 6, 8, 5), 1);
  EXPECT_EQ(nb.dirs[2].adjacent, 0);
  EXPECT_EQ(nb.dirs[2].run, 4);
  EXPECT_EQ(nb.dirs[2].following, 0);

  // A window holding only estimated points refuses; outside the grid refuses.
  Grid e(5, 5);
  for (SLWGridEntry& entry : e.entries) entry.fUse = 0x21;
  EXPECT_EQ(ClassifyGridGap(1, &nb, 2, 2, e.Rows(), 4, 4, 4), 0);
  EXPECT_EQ(ClassifyGridGap(0, &nb, 2, 2, e.Rows(), 4, 4, 4), 1);
  EXPECT_EQ(ClassifyGridGap(0, &nb, 5, 2, e.Rows(), 4, 4, 4), 0);
  EXPECT_EQ(ClassifyGridGap(0, &nb, 2, 2, nullptr, 4, 4, 4), 0);
}

TEST(GridCompletion, SegmentsAndDegenerateRows) {
  const SLWGridEntry a = PointAt(0, 0);
  const SLWGridEntry b = PointAt(1, 0);
  const SLWGridEntry c = PointAt(1, 1);  // a left (counter-clockwise) right-angle turn
  SLWChainSegment first;
  SLWChainSegment second;
  ASSERT_EQ(BuildChainSegment(&a, &first, 0, nullptr, &b), 1);
  EXPECT_EQ(first.flags, 7);
  EXPECT_EQ(first.length, 1.0);
  EXPECT_EQ(BuildChainSegment(&b, &second, 1, &first, &c), 0);
  EXPECT_EQ(second.flags, 7) << "length and direction stay, no turn angle";
  EXPECT_DOUBLE_EQ(second.dirY, 1.0);
  // A smaller left turn is negative, a right turn positive.
  const SLWGridEntry up = PointAt(2, 0.5);
  const SLWGridEntry down = PointAt(2, -0.5);
  ASSERT_EQ(BuildChainSegment(&b, &second, 1, &first, &up), 1);
  EXPECT_NEAR(second.turn, -std::atan(0.5), 1e-12);
  ASSERT_EQ(BuildChainSegment(&b, &second, 1, &first, &down), 1);
  EXPECT_NEAR(second.turn, std::atan(0.5), 1e-12);
  EXPECT_EQ(BuildChainSegment(&a, &second, -1, nullptr, &b), 0);
  EXPECT_EQ(second.index, -1.0);

  // Coincident and NaN points: 0, nothing NaN written.
  const SLWGridEntry same = PointAt(0, 0);
  const SLWGridEntry nan = PointAt(std::numeric_limits<double>::quiet_NaN(), 0);
  EXPECT_EQ(BuildChainSegment(&a, &second, 2, nullptr, &same), 0);
  EXPECT_EQ(BuildChainSegment(&a, &second, 2, nullptr, &nan), 0);
  EXPECT_FALSE(std::isnan(second.length));
  EXPECT_FALSE(std::isnan(second.dirX));
  EXPECT_EQ(BuildChainSegment(&nan, &second, 2, nullptr, &a), 0);
  EXPECT_EQ(second.flags, 0);
  EXPECT_FALSE(std::isnan(second.startX));

  // A chain with the right angle counts it as bad.
  const SLWGridEntry* points[4] = {&a, &b, &c, nullptr};
  ChainWork w;
  int32_t good = -1;
  int32_t bad = -1;
  ASSERT_EQ(BuildChain(4, &w.chain, &good, &bad, points), 1);
  EXPECT_EQ(w.chain.count, 3);
  EXPECT_EQ(good, 1);
  EXPECT_EQ(bad, 2);  // the right angle and the segment of the last point
  EXPECT_EQ(BuildChain(0, &w.chain, &good, &bad, points), 0);
  EXPECT_EQ(BuildChain(3, &w.chain, &good, &bad, nullptr), 0);
}

// Builds the chain of the given points (null for missing ones, plus the closing null) and
// completes it; returns the completed starts.
std::vector<SLWChainSegment> Complete(const std::vector<const SLWGridEntry*>& points) {
  ChainWork w;
  std::vector<const SLWGridEntry*> withEnd = points;
  withEnd.push_back(nullptr);
  EXPECT_EQ(
      BuildChain(static_cast<int32_t>(withEnd.size()), &w.chain, nullptr, nullptr, withEnd.data()),
      1);
  EXPECT_EQ(CompleteChain(&w.chain, &w.xs, &w.ys, &w.matrix, w.solution), 1);
  return std::vector<SLWChainSegment>(w.chain.data, w.chain.data + w.chain.count);
}

TEST(GridCompletion, ChainsCompleteStraightRows) {
  std::vector<SLWGridEntry> row;
  for (int k = 0; k < 8; ++k) row.push_back(PointAt(k, 0));
  std::vector<const SLWGridEntry*> points;
  for (const SLWGridEntry& e : row) points.push_back(&e);
  points[4] = nullptr;
  std::vector<SLWChainSegment> chain = Complete(points);
  ASSERT_TRUE(chain[4].flags & kSegStart);
  EXPECT_NEAR(chain[4].startX, 4.0, 1e-9);
  EXPECT_NEAR(chain[4].startY, 0.0, 1e-9);
  // A missing first point comes from the backward pass.
  points[4] = &row[4];
  points[0] = nullptr;
  chain = Complete(points);
  ASSERT_TRUE(chain[0].flags & kSegStart);
  EXPECT_NEAR(chain[0].startX, 0.0, 1e-9);
  EXPECT_NEAR(chain[0].startY, 0.0, 1e-9);
  // Three points known, then only missing ones: one turn angle is known, and the walk carries
  // the row on instead of stacking every missing point onto the last known one.
  for (int k = 3; k < 8; ++k) points[k] = nullptr;
  points[0] = &row[0];
  chain = Complete(points);
  ASSERT_TRUE(chain[5].flags & kSegStart);
  EXPECT_NEAR(chain[5].startX, 5.0, 1e-9);
  EXPECT_NEAR(chain[5].startY, 0.0, 1e-9);
  // Fewer than two segments.
  ChainWork w;
  const SLWGridEntry* two[2] = {&row[0], &row[1]};
  ASSERT_EQ(BuildChain(2, &w.chain, nullptr, nullptr, two), 1);
  EXPECT_EQ(CompleteChain(&w.chain, &w.xs, &w.ys, &w.matrix, w.solution), 0);
}

TEST(GridCompletion, ChainOnACircle) {
  // Counter-clockwise and clockwise arcs of radius 1; one point missing inside, one at the end.
  for (double turn : {0.3, -0.25}) {
    std::vector<SLWGridEntry> arc;
    for (int k = 0; k < 10; ++k) arc.push_back(PointAt(std::cos(k * turn), std::sin(k * turn)));
    std::vector<const SLWGridEntry*> points;
    for (const SLWGridEntry& e : arc) points.push_back(&e);
    points[4] = nullptr;
    points[9] = nullptr;
    const std::vector<SLWChainSegment> chain = Complete(points);
    for (int k : {4, 9}) {
      ASSERT_TRUE(chain[static_cast<size_t>(k)].flags & kSegStart) << k;
      EXPECT_NEAR(chain[static_cast<size_t>(k)].startX, std::cos(k * turn), 1e-4)
          << turn << " " << k;
      EXPECT_NEAR(chain[static_cast<size_t>(k)].startY, std::sin(k * turn), 1e-4)
          << turn << " " << k;
    }
  }
}

TEST(GridCompletion, EndCubicAndExtrapolation) {
  SLWGridEntryArray line;
  line.Init();
  for (int k = 0; k < 4; ++k) line.PushBack(PointAt(k, 0));
  line.data[2].Texture = {0.5f, 0.25f, 0.0f};
  line.data[3].Texture = {0.75f, 0.25f, 0.0f};
  SLWArray<SLWControlPoint> cps;
  cps.Init();
  ASSERT_EQ(FitEndBezier(&line, &cps, 1.0), 1);
  ASSERT_EQ(cps.count, 4);
  const float kX[4] = {1, 1, 2, 3};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(cps.data[k].x, kX[k]) << k;
    EXPECT_FLOAT_EQ(cps.data[k].y, 0.0f);
  }
  SLWGridPointEstimator estimator;
  SLWGridEntry predicted;
  ASSERT_EQ(ExtrapolateDirection(&estimator, &predicted, &line, 0.0, 30.0), 1);
  EXPECT_NEAR(predicted.Position.X, 4.0, 1e-6);
  EXPECT_NEAR(predicted.Position.Y, 0.0, 1e-6);
  EXPECT_FLOAT_EQ(predicted.Texture.X, 1.0f);
  EXPECT_EQ(predicted.fUse, 0);
  ASSERT_EQ(ExtrapolateDirection(&estimator, &predicted, &line, 2.0, 30.0), 1);
  EXPECT_NEAR(predicted.Position.X, 5.0, 1e-6);

  // Degenerate inputs refuse.
  line.data[1] = line.data[2];
  EXPECT_EQ(FitEndBezier(&line, &cps, 1.0), 0);
  EXPECT_EQ(cps.count, 0);
  line.data[1] = PointAt(1, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(FitEndBezier(&line, &cps, 1.0), 0);
  EXPECT_EQ(ExtrapolateDirection(&estimator, &predicted, &line, 0.0, 30.0), 0);
  line.count = 3;
  EXPECT_EQ(FitEndBezier(&line, &cps, 1.0), 0);
}

TEST(GridCompletion, CombineLeftAndUp) {
  // Left line along y = 0 towards +x, up line along x = 0 towards -y: they meet at the origin.
  SLWGridEntryArray dirs[4];
  for (SLWGridEntryArray& d : dirs) d.Init();
  for (int k = 0; k < 4; ++k) dirs[0].PushBack(PointAt(-4 + k, 0));
  dirs[0].PushBack(PointAt(0.1, 0));
  dirs[0].data[4].Texture = {0.5f, 0.5f, 0.0f};
  for (int k = 0; k < 4; ++k) dirs[1].PushBack(PointAt(0, 4 - k));
  dirs[1].PushBack(PointAt(0, -0.1));
  SLWGridPointEstimator estimator;
  Matrix matrix;
  SLWGridEntry result;
  ASSERT_EQ(CombineDirectionPredictions(&estimator, &result, dirs, &matrix, 30.0), 1);
  EXPECT_NEAR(result.Position.X, 0.0, 1e-6);
  EXPECT_NEAR(result.Position.Y, 0.0, 1e-6);
  EXPECT_FLOAT_EQ(result.Texture.X, 0.5f) << "the horizontal direction's texture";
  // The up line pointing away (the crossing behind its base): the left prediction.
  dirs[1].data[4] = PointAt(0, 2.5);
  ASSERT_EQ(CombineDirectionPredictions(&estimator, &result, dirs, &matrix, 30.0), 1);
  EXPECT_NEAR(result.Position.X, 0.1, 1e-6);
  EXPECT_NEAR(result.Position.Y, 0.0, 1e-6);
  for (SLWGridEntryArray& d : dirs) d.count = 0;
  EXPECT_EQ(CombineDirectionPredictions(&estimator, &result, dirs, &matrix, 30.0), 0);
}

TEST(GridCompletion, EstimateFillsALatticeHole) {
  Grid g(9, 9, 0.1, 0.08);
  const SLWGridEntry truth = g.At(4, 4);
  g.At(4, 4).fUse = 0;
  g.At(4, 4).Position = {};
  SLWGridNeighbourhood nb;
  ASSERT_EQ(ClassifyGridGap(2, &nb, 4, 4, g.Rows(), 8, 8, 4), 1);
  EXPECT_EQ(nb.support, 4);
  double lengths[4];
  EXPECT_EQ(PredictSegmentLengths(lengths, &nb, g.Rows(), 8, 8), 4);
  EXPECT_NEAR(lengths[0], 0.1, 1e-6);
  EXPECT_NEAR(lengths[1], 0.08, 1e-6);
  SLWGridPointEstimator estimator;
  ASSERT_EQ(EstimateGridPoint(8, &estimator, &nb, g.Rows(), 8, 30.0), 1);
  EXPECT_EQ(estimator.resultFlag, 1);
  EXPECT_EQ(estimator.row, 4);
  EXPECT_EQ(estimator.column, 4);
  EXPECT_NEAR(estimator.result.Position.X, truth.Position.X, 1e-5);
  EXPECT_NEAR(estimator.result.Position.Y, truth.Position.Y, 1e-5);
  EXPECT_NEAR(estimator.result.Texture.X, truth.Texture.X, 1e-5);
  EXPECT_EQ(g.At(4, 4).fUse, 0) << "the grid is not written";

  // A hole on the left edge only has three directions; one with support 0 refuses.
  g.At(4, 4) = truth;
  g.At(4, 0).fUse = 0;
  ASSERT_EQ(ClassifyGridGap(2, &nb, 4, 0, g.Rows(), 8, 8, 4), 1);
  ASSERT_EQ(EstimateGridPoint(8, &estimator, &nb, g.Rows(), 8, 30.0), 1);
  EXPECT_NEAR(estimator.result.Position.X, 0.0, 1e-5);
  EXPECT_NEAR(estimator.result.Position.Y, -0.32, 1e-5);
  nb.support = 0;
  EXPECT_EQ(EstimateGridPoint(8, &estimator, &nb, g.Rows(), 8, 30.0), 0);
  EXPECT_EQ(estimator.resultFlag, 0);
  SLWGridPointEstimator::Reset(&estimator);
  EXPECT_EQ(estimator.row, -1);
  EXPECT_EQ(estimator.dirs[0].data, nullptr);
}

}  // namespace
}  // namespace lw
