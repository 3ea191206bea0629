/*
 * Checks the numeric routines against small cases whose results can be worked out by hand,
 * including the values at and around the 1e-7 threshold. The Matrix fixture owns a plane buffer
 * and gives typed access to its rows, so a test can fill a system, pass the buffer to a routine
 * and read back what was left in it. Several tests chain calls as real use does: accumulate, then
 * solve, or intersect, then evaluate the point. Output variables are often preset to a marker
 * value, which shows whether a refused call wrote to them.
 */
#include "core/imaging/geometry/numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/imaging/images/image.h"

namespace lw {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A plane buffer used as a dense row-major matrix of T, freed with the fixture.
template <typename T>
class Matrix {
 public:
  // The byte count covers the whole buffer, not one row, and need not fit the shape, which lets
  // tests build malformed matrices.
  Matrix(int rows, uint32_t bytes) { Allocate(rows, bytes); }
  Matrix(int rows, int cols, std::initializer_list<T> values) {
    Allocate(rows, static_cast<uint32_t>(rows * cols * sizeof(T)));
    size_t i = 0;
    for (T v : values) {
      // Values arrive row by row: in a 2 x 3 matrix index 3 lands in row 1, column 0. An empty
      // list writes nothing.
      Row(static_cast<int>(i) / cols)[i % cols] = v;
      ++i;
    }
  }
  ~Matrix() { SLWImageBuffer::Free(&buf_); }
  // A copy would hold the same buffer pointers, and both destructors would free them.
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;

  SLWImageBuffer* get() { return &buf_; }
  // Goes through the row-pointer array, so after a solve it shows the permuted order, whereas
  // Data() gives the start of the block.
  T* Row(int r) { return reinterpret_cast<T*>(buf_.rows[r]); }
  const uint8_t* Data() const { return buf_.data; }

 private:
  // Kept out of the constructors because ASSERT_EQ returns from the enclosing function, which
  // GoogleTest allows only where the return type is void.
  void Allocate(int rows, uint32_t bytes) {
    buf_ = SLWImageBuffer{};
    ASSERT_EQ(1, SLWImageBuffer::Alloc(&buf_, bytes, rows, 1));
  }
  SLWImageBuffer buf_{};
};

TEST(SolveLinearSystemTest, SolvesAndPivotsBySwappingRowPointersOnly) {
  // First column (0, 5): row 1 must become the pivot row.
  Matrix<double> m(2, 3, {0, 2, 4, 5, 1, 7});
  // Noted before the solve, so the checks below can tell exchanged pointers from copied row
  // contents.
  uint8_t* row0 = m.get()->rows[0];
  uint8_t* row1 = m.get()->rows[1];
  double x[2] = {};
  ASSERT_EQ(1, SolveLinearSystemD(m.get(), x));
  EXPECT_NEAR(1.0, x[0], 1e-12);
  EXPECT_NEAR(2.0, x[1], 1e-12);
  EXPECT_EQ(row1, m.get()->rows[0]);
  EXPECT_EQ(row0, m.get()->rows[1]);
  EXPECT_EQ(row0, m.Data());  // the data block itself stays in place
}

// Both elimination steps have to swap: -3 is the largest entry of the first column, and after that
// step 5/3 beats 1/3 in the second.
TEST(SolveLinearSystemTest, SolvesThreeByThreeInBothPrecisions) {
  // 2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3  ->  (2, 3, -1)
  Matrix<double> md(3, 4, {2, 1, -1, 8, -3, -1, 2, -11, -2, 1, 2, -3});
  double xd[3] = {};
  ASSERT_EQ(1, SolveLinearSystemD(md.get(), xd));
  EXPECT_NEAR(2.0, xd[0], 1e-12);
  EXPECT_NEAR(3.0, xd[1], 1e-12);
  EXPECT_NEAR(-1.0, xd[2], 1e-12);

  Matrix<float> mf(3, 4, {2, 1, -1, 8, -3, -1, 2, -11, -2, 1, 2, -3});
  float xf[3] = {};
  ASSERT_EQ(1, SolveLinearSystem(mf.get(), xf));
  EXPECT_NEAR(2.0f, xf[0], 1e-5f);
  EXPECT_NEAR(3.0f, xf[1], 1e-5f);
  EXPECT_NEAR(-1.0f, xf[2], 1e-5f);
}

TEST(SolveLinearSystemTest, RefusesSingularAndNearSingularSystems) {
  double x[3] = {};
  // Row 2 = row 0 + row 1: the last pivot vanishes only after elimination.
  Matrix<double> late(3, 4, {1, 2, 3, 1, 2, 5, 7, 2, 3, 7, 10, 3});
  // Elimination divides by 3 here, so the leftover pivot may be a rounding residue instead of an
  // exact 0; the threshold covers both.
  EXPECT_EQ(0, SolveLinearSystemD(late.get(), x));
  // A zero column is caught during forward elimination.
  Matrix<double> zeroColumn(3, 4, {1, 0, 3, 1, 2, 0, 7, 2, 3, 0, 1, 3});
  EXPECT_EQ(0, SolveLinearSystemD(zeroColumn.get(), x));
  // Pivots below 1e-7 count as zero; just above they do not.
  Matrix<double> tiny(1, 2, {9e-8, 1});
  // A 1 x 2 system skips forward elimination, so this exercises the pivot test in the back
  // substitution.
  EXPECT_EQ(0, SolveLinearSystemD(tiny.get(), x));
  Matrix<double> small(1, 2, {2e-7, 1});
  ASSERT_EQ(1, SolveLinearSystemD(small.get(), x));
  // 1 / 2e-7 = 5e6; the tolerance is wider because the result is so large.
  EXPECT_NEAR(5e6, x[0], 1e-3);
  // The float solver uses the single-precision threshold.
  float xf[1] = {};
  Matrix<float> tinyF(1, 2, {9e-8f, 1});
  EXPECT_EQ(0, SolveLinearSystem(tinyF.get(), xf));
}

TEST(SolveLinearSystemTest, RefusesMalformedMatrices) {
  double x[2] = {};
  // 2 rows of 2.5 doubles: 40 / 16 = 2, not 3.
  Matrix<double> short40(2, 40);
  EXPECT_EQ(0, SolveLinearSystemD(short40.get(), x));
  // A float-sized matrix is not a double system.
  Matrix<float> floats(2, 3, {1, 0, 1, 0, 1, 1});
  // 2 x 3 floats take 24 bytes, and 24 / (2 * 8) = 1 column of doubles instead of 3.
  EXPECT_EQ(0, SolveLinearSystemD(floats.get(), x));
  // Well formed, so the refusals that follow come from the null argument and later from the
  // negative state alone.
  Matrix<double> ok(2, 3, {1, 0, 1, 0, 1, 1});
  EXPECT_EQ(0, SolveLinearSystemD(ok.get(), nullptr));
  EXPECT_EQ(0, SolveLinearSystemD(nullptr, x));
  ok.get()->state = -1;
  EXPECT_EQ(0, SolveLinearSystemD(ok.get(), x));
  SLWImageBuffer empty{};
  EXPECT_EQ(0, SolveLinearSystemD(&empty, x));
}

TEST(IntersectLinesTest, IntersectsAndRefusesParallelLines) {
  Matrix<double> m(2, 3 * sizeof(double) * 2);
  const double P[2] = {0, 0}, D[2] = {1, 1}, Q[2] = {4, 0}, E[2] = {-1, 1};
  double st[2] = {};
  // The points (s, s) and (4 - t, t) coincide for s = t = 2, which is (2, 2).
  ASSERT_EQ(1, IntersectLines(m.get(), st, P, D, Q, E));
  EXPECT_NEAR(2.0, st[0], 1e-12);
  EXPECT_NEAR(2.0, st[1], 1e-12);
  // Only v[0] matters on entry; the second element is room for the y coordinate.
  double v[2] = {st[0], 0};
  ASSERT_EQ(1, PointOnLine(P, D, v));
  EXPECT_NEAR(2.0, v[0], 1e-12);
  EXPECT_NEAR(2.0, v[1], 1e-12);
  // The matrix is refilled on every call, whatever order the last solve left its rows in.
  const double D2[2] = {2, 2};
  // Directions (2, 2) and (1, 1) give the rows (2, -1) and (2, -1), so nothing is left for the
  // second pivot.
  EXPECT_EQ(0, IntersectLines(m.get(), st, P, D2, Q, D));

  Matrix<float> mf(2, 3 * sizeof(float) * 2);
  const float Pf[2] = {1, 1}, Df[2] = {1, 0}, Qf[2] = {3, -1}, Ef[2] = {0, 2};
  float stf[2] = {};
  // (1 + s, 1) meets (3, -1 + 2t) at s = 2, t = 1, the point (3, 1). The unequal parameters would
  // reveal swapped unknowns.
  ASSERT_EQ(1, IntersectLinesF(mf.get(), stf, Pf, Df, Qf, Ef));
  EXPECT_NEAR(2.0f, stf[0], 1e-6f);
  EXPECT_NEAR(1.0f, stf[1], 1e-6f);
  float vf[2] = {stf[0], 0};
  ASSERT_EQ(1, PointOnLineF(Pf, Df, vf));
  EXPECT_NEAR(3.0f, vf[0], 1e-6f);
  EXPECT_NEAR(1.0f, vf[1], 1e-6f);
  EXPECT_EQ(0, IntersectLinesF(mf.get(), stf, Pf, Df, Qf, Df));
  // A 3-row matrix is no line-intersection matrix; nothing is written.
  Matrix<double> big(3, 4, {});
  EXPECT_EQ(0, IntersectLines(big.get(), st, P, D, Q, E));
}

TEST(LineFitTest, FitsLineAndVerticalLine) {
  SLWLineFit fit;
  ResetLineFit(&fit);
  // Exact points of y = 2x + 1, so slope and intercept must come back without residual error
  // beyond rounding.
  for (double x : {0.0, 1.0, 2.0, 3.0}) AddLinePoint(&fit, x, 2.0 * x + 1.0);
  ASSERT_EQ(1, SolveLineFit(&fit, 2));
  EXPECT_EQ(1, fit.valid);
  EXPECT_EQ(1, fit.nonVertical);
  EXPECT_NEAR(2.0, fit.slope, 1e-12);
  EXPECT_NEAR(1.0, fit.intercept, 1e-12);
  EXPECT_NEAR(1.5, fit.meanX, 1e-12);
  EXPECT_NEAR(4.0, fit.meanY, 1e-12);
  EXPECT_DOUBLE_EQ(1.0, fit.dirX);
  EXPECT_NEAR(2.0, fit.dirY, 1e-12);

  // The centroid (1.5, 4) becomes (3, 12) and the direction (1, 2) becomes (2, 6), while the slope
  // is expected to stay at 2.
  ScaleLineFit(&fit, 2.0, 3.0);
  EXPECT_NEAR(3.0, fit.meanX, 1e-12);
  EXPECT_NEAR(12.0, fit.meanY, 1e-12);
  EXPECT_NEAR(2.0, fit.dirX, 1e-12);
  EXPECT_NEAR(6.0, fit.dirY, 1e-12);
  EXPECT_NEAR(2.0, fit.slope, 1e-12);

  SLWLineFit vertical;
  ResetLineFit(&vertical);
  // Three points at x = 1 give 3 * 3 - 3 * 3 = 0 for the determinant, which selects the vertical
  // case. The minimum of 3 equals the count and is still accepted.
  for (double y : {1.0, 2.0, 3.0}) AddLinePoint(&vertical, 1.0, y);
  ASSERT_EQ(1, SolveLineFit(&vertical, 3));
  EXPECT_EQ(1, vertical.valid);
  EXPECT_EQ(0, vertical.nonVertical);
  EXPECT_DOUBLE_EQ(1.0, vertical.meanX);
  EXPECT_DOUBLE_EQ(2.0, vertical.meanY);
  EXPECT_DOUBLE_EQ(0.0, vertical.dirX);
  EXPECT_DOUBLE_EQ(1.0, vertical.dirY);
}

TEST(LineFitTest, TooFewPointsClearsResultAndKeepsSums) {
  SLWLineFit fit;
  ResetLineFit(&fit);
  AddLinePoint(&fit, 0, 0);
  AddLinePoint(&fit, 1, 1);
  // Succeeds first with slope 1 and mean 0.5, so the zeros checked after the refused solve prove
  // that the result was cleared.
  ASSERT_EQ(1, SolveLineFit(&fit, 2));
  EXPECT_EQ(0, SolveLineFit(&fit, 3));
  EXPECT_EQ(0, fit.valid);
  EXPECT_EQ(0.0, fit.slope);
  EXPECT_EQ(0.0, fit.meanX);
  EXPECT_EQ(0.0, fit.dirY);
  // The sums must survive the refusal, so that a caller can add more points and solve again.
  EXPECT_EQ(2u, fit.count);
  EXPECT_EQ(1.0, fit.sumX);
  EXPECT_EQ(1.0, fit.sumXX);
  EXPECT_EQ(0, SolveLineFit(&fit, 0));
}

TEST(PolynomialTest, NormalEquationsSolveToTheCoefficients) {
  // y = 1 - 2x + 0.5x^2 sampled without noise.
  const double xs[5] = {-2, -1, 0, 1, 3};
  double ys[5];
  for (int i = 0; i < 5; ++i) ys[i] = 1 - 2 * xs[i] + 0.5 * xs[i] * xs[i];
  Matrix<double> m(3, 4 * 3 * sizeof(double));
  // Placed in the last column, which is summed and not copied: without clearing, the entry would
  // end at 99 + 19 = 118.
  m.Row(1)[2] = 99;  // stale content is cleared
  ASSERT_EQ(5, AccumulatePolyNormalD(m.get(), xs, ys, 5));
  // Entry (i, c) = sum x^(i + c), entry (i, 3) = sum x^i y.
  EXPECT_DOUBLE_EQ(5, m.Row(0)[0]);
  // The power sums of -2, -1, 0, 1, 3 are 1, 15, 19 and 99 for exponents 1 to 4. They have to be
  // checked before the solve, which overwrites the matrix.
  EXPECT_DOUBLE_EQ(1, m.Row(0)[1]);
  EXPECT_DOUBLE_EQ(15, m.Row(0)[2]);
  EXPECT_DOUBLE_EQ(15, m.Row(1)[1]);
  EXPECT_DOUBLE_EQ(19, m.Row(1)[2]);
  EXPECT_DOUBLE_EQ(99, m.Row(2)[2]);
  double a[3] = {};
  ASSERT_EQ(1, SolveLinearSystemD(m.get(), a));
  EXPECT_NEAR(1.0, a[0], 1e-10);
  EXPECT_NEAR(-2.0, a[1], 1e-10);
  EXPECT_NEAR(0.5, a[2], 1e-10);

  float out = 0;
  const float af[3] = {1.0f, -2.0f, 0.5f};
  ASSERT_EQ(1, EvalPolynomial(af, 2, 3.0f, &out));
  // 1 - 2 * 3 + 0.5 * 9 = -0.5.
  EXPECT_FLOAT_EQ(-0.5f, out);
  // A marker: the two refused calls below must leave it in place.
  out = 7;
  EXPECT_EQ(0, EvalPolynomial(af, 0, 3.0f, &out));
  EXPECT_EQ(0, EvalPolynomial(nullptr, 2, 3.0f, &out));
  EXPECT_EQ(7.0f, out);
  const double line[2] = {1.0, 2.0};
  double y = 0;
  ASSERT_EQ(1, EvalLine(line, 0.1, &y));
  EXPECT_DOUBLE_EQ(1.0 + 2.0 * static_cast<double>(0.1f), y);  // x rounded to float first
  EXPECT_EQ(0, EvalLine(nullptr, 0.1, &y));
}

TEST(PolynomialTest, FloatNormalEquationsFitALine) {
  const float xs[3] = {1, 2, 3}, ys[3] = {3, 5, 7};
  Matrix<float> m(2, 2 * 3 * sizeof(float));
  ASSERT_EQ(3, AccumulatePolyNormalF(m.get(), xs, ys, 3));
  float a[2] = {};
  ASSERT_EQ(1, SolveLinearSystem(m.get(), a));
  EXPECT_NEAR(1.0f, a[0], 1e-5f);
  EXPECT_NEAR(2.0f, a[1], 1e-5f);
  EXPECT_EQ(0, AccumulatePolyNormalF(m.get(), xs, ys, 0));
  EXPECT_EQ(0, AccumulatePolyNormalF(m.get(), nullptr, ys, 3));
  // 20 bytes in 2 rows make 20 / (2 * 4) = 2 columns, one short of the 3 that a line needs.
  Matrix<float> bad(2, 20);
  EXPECT_EQ(0, AccumulatePolyNormalF(bad.get(), xs, ys, 3));
}

TEST(PolynomialTest, IndexedSamplesUseTheOneBasedIndexAndSkipNegatives) {
  // Exactly three floats, as the array overload's static_assert demands.
  struct Sample {
    float a, b, c;
  };
  SLWArray<Sample> samples;
  // First components 3, 5, -1, 9 at indices 1..4: without the negative one, y = 1 + 2 x.
  for (Sample s : {Sample{3, 0, 0}, Sample{5, 1, 0}, Sample{-1, 2, 0}, Sample{9, 3, 0}})
    ASSERT_EQ(1, samples.PushBack(s));
  Matrix<float> m(2, 2 * 3 * sizeof(float));
  // The values 3, 5 and 9 fit y = 1 + 2x only at x = 1, 2 and 4, so this also proves that skipping
  // does not renumber later samples.
  ASSERT_EQ(3, AccumulatePolyNormalIndexed(m.get(), &samples, 1, 1));
  float a[2] = {};
  ASSERT_EQ(1, SolveLinearSystem(m.get(), a));
  EXPECT_NEAR(1.0f, a[0], 1e-5f);
  EXPECT_NEAR(2.0f, a[1], 1e-5f);
  // Second components 0, 1, 2, 3: y = x - 1, every sample used.
  ASSERT_EQ(4, AccumulatePolyNormalIndexed(m.get(), &samples, 0, 1));
  // The first sample has y = 0, which is not below 0 and so was kept although negatives were being
  // skipped.
  ASSERT_EQ(1, SolveLinearSystem(m.get(), a));
  EXPECT_NEAR(-1.0f, a[0], 1e-5f);
  EXPECT_NEAR(1.0f, a[1], 1e-5f);
  EXPECT_EQ(4, AccumulatePolyNormalIndexed(m.get(), &samples, 1, 0));
  SLWArray<Sample> empty;
  EXPECT_EQ(0, AccumulatePolyNormalIndexed(m.get(), &empty, 1, 0));
}

TEST(VectorTest, NormalizeAndNonZero) {
  double v[3] = {3, 0, 4};
  ASSERT_EQ(1, NormalizeVector(v, 3));
  EXPECT_NEAR(0.6, v[0], 1e-15);
  EXPECT_NEAR(0.8, v[2], 1e-15);
  // The norm is about 7.1e-8, below the threshold, and the elements must come back exactly as they
  // were.
  double tiny[2] = {5e-8, 5e-8};
  EXPECT_EQ(0, NormalizeVector(tiny, 2));
  EXPECT_EQ(5e-8, tiny[0]);
  EXPECT_EQ(0, NormalizeVector(nullptr, 2));

  // Components equal to the threshold still count as zero, because the comparison is strict.
  const float zero[3] = {1e-7f, -1e-7f, 0};
  const float nonZero[3] = {0, 0, -2e-7f};
  EXPECT_EQ(0, IsNonZeroVec3(zero));
  EXPECT_EQ(1, IsNonZeroVec3(nonZero));
  EXPECT_EQ(0, IsNonZeroVec3(nullptr));
}

TEST(BicubicKernelTest, MatchesHandComputedWeights) {
  const float third = 1.0f / 3.0f;
  // At the centre the weight is (6 - 2B) / 6, here 8/9; at distance 1 it is B / 6, here 1/18.
  EXPECT_NEAR(8.0f / 9.0f, BicubicKernel(0.0f, third, third), 1e-6f);
  EXPECT_NEAR(0.0f, BicubicKernel(2.0f, third, third), 1e-6f);
  EXPECT_NEAR(1.0f / 18.0f, BicubicKernel(-1.0f, third, third), 1e-6f);
  // With B = 0 the weight is 1 at the centre and 0 at distance 1, so samples are reproduced
  // exactly at their own positions.
  EXPECT_NEAR(1.0f, BicubicKernel(0.0f, 0.0f, 0.5f), 1e-6f);
  EXPECT_NEAR(0.0f, BicubicKernel(1.0f, 0.0f, 0.5f), 1e-6f);
  // Catmull-Rom at 0.5 and 1.5: 0.5625 and -0.0625.
  EXPECT_NEAR(0.5625f, BicubicKernel(0.5f, 0.0f, 0.5f), 1e-6f);
  // The negative distance also checks that the kernel is symmetric.
  EXPECT_NEAR(-0.0625f, BicubicKernel(-1.5f, 0.0f, 0.5f), 1e-6f);
  EXPECT_EQ(0.0f, BicubicKernel(2.5f, 0.0f, 0.5f));
}

TEST(RobustMeanTest, DropsOutliersAndRefusesBadArguments) {
  const float values[4] = {1, 1, 1, 100};
  float out = -1;
  ASSERT_EQ(1, RobustMean(values, 4, &out, 1.0f));
  EXPECT_FLOAT_EQ(1.0f, out);
  // Three deviations reach 148.5 either side of the mean 25.75, so the 100 stays in.
  ASSERT_EQ(1, RobustMean(values, 4, &out, 3.0f));
  EXPECT_FLOAT_EQ(103.0f / 4.0f, out);
  ASSERT_EQ(1, RobustMean(values + 3, 1, &out, 1.0f));
  EXPECT_FLOAT_EQ(100.0f, out);
  // Every value lies 1 away from the mean 0 while s = sqrt(4 / 3): a tiny band keeps none.
  const float spread[4] = {-1, 1, -1, 1};
  EXPECT_EQ(0, RobustMean(spread, 4, &out, 0.5f));
  EXPECT_EQ(0.0f, out);
  // Preset again before each refusal, so that the expected 0 can only come from the call.
  out = 5;
  EXPECT_EQ(0, RobustMean(values, 4, &out, 1e-7f));
  EXPECT_EQ(0.0f, out);
  out = 5;
  EXPECT_EQ(0, RobustMean(values, 0, &out, 1.0f));
  EXPECT_EQ(0.0f, out);
  EXPECT_EQ(0, RobustMean(nullptr, 4, &out, 1.0f));
}

TEST(CartesianToPolarTest, AnglesAreInZeroToTwoPi) {
  // Angles are in radians. The rows cover both half-axes of y, the zero vector with angle 0, and
  // points below the x axis, whose angles must be shifted up by a full turn.
  struct Case {
    float x, y, length, angle;
  } cases[] = {
      {0, -2, 2, static_cast<float>(1.5 * kPi)},
      {0, 0, 0, 0},
      {1, 1, std::sqrt(2.0f), static_cast<float>(kPi / 4)},
      {-1, 0, 1, static_cast<float>(kPi)},
      {0, 3, 3, static_cast<float>(kPi / 2)},
      {5e-8f, 1, 1, static_cast<float>(kPi / 2)},  // x counts as zero
      {1, -1, std::sqrt(2.0f), static_cast<float>(1.75 * kPi)},
  };
  for (const Case& c : cases) {
    float length = -1, angle = -1;
    ASSERT_EQ(1, CartesianToPolar(&length, &angle, c.x, c.y));
    EXPECT_NEAR(c.length, length, 1e-6f) << c.x << "," << c.y;
    EXPECT_NEAR(c.angle, angle, 1e-6f) << c.x << "," << c.y;
  }
  float length = 0;
  EXPECT_EQ(0, CartesianToPolar(&length, nullptr, 1, 1));
}

TEST(IdentityTest, SetsRowMajorIdentity) {
  float m[16];
  // Fills the array with values that are neither 0 nor 1, so an element left unwritten would fail
  // the check.
  std::memset(m, 0x7f, sizeof(m));
  ASSERT_EQ(1, SetIdentity4x4(m));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(r == c ? 1.0f : 0.0f, m[r * 4 + c]);
  EXPECT_EQ(0, SetIdentity4x4(nullptr));
}

TEST(GainRecordTest, GainsApplyByFlags) {
  SLWGainRecord record;
  EXPECT_EQ(1.0f, record.gain);
  EXPECT_EQ(0, record.flags);
  EXPECT_EQ(3.0f, ApplyGain(&record, 3.0f));  // no flags: unchanged

  const float g = 2.0f;
  ASSERT_EQ(1, SetGainFromValue(&record, &g));
  EXPECT_EQ(3, record.flags);
  EXPECT_EQ(6.0f, ApplyGain(&record, 3.0f));
  EXPECT_EQ(1.5f, ApplyInverseGain(&record, 3.0f));
  EXPECT_EQ(2.0f, GetGainCoefficient(&record, 0));
  EXPECT_EQ(0.0f, GetGainCoefficient(&record, 1));
  // The flags are still 3 here, so it is the order alone that stops the gain from being applied.
  record.order = 1;
  EXPECT_EQ(3.0f, ApplyGain(&record, 3.0f));

  const float zero = 0.0f;
  ASSERT_EQ(1, SetGainFromValue(&record, &zero));
  // Setting a value also brings the order back to 0, undoing the change made above.
  EXPECT_EQ(1, record.flags);  // a zero gain is never inverted
  EXPECT_EQ(0, record.order);
  EXPECT_EQ(3.0f, ApplyInverseGain(&record, 3.0f));
  EXPECT_EQ(0, SetGainFromValue(&record, nullptr));

  const float a[2] = {4, 2}, b[2] = {10, 4}, flat[2] = {1, 1};
  ASSERT_EQ(1, SetGainFromSpans(a, b, &record));
  // (10 - 4) / (4 - 2) = 3.
  EXPECT_EQ(3.0f, record.gain);
  EXPECT_EQ(3, record.flags);
  // Follows a successful call, so the cleared flags and gain show that a refusal does not keep the
  // earlier result.
  EXPECT_EQ(0, SetGainFromSpans(flat, b, &record));
  EXPECT_EQ(0, record.flags);
  EXPECT_EQ(0.0f, record.gain);
  EXPECT_EQ(0, SetGainFromSpans(nullptr, b, &record));

  // Changes fields that the setters leave alone, to show that a reset restores the whole record.
  record.param[1] = 5;
  record.extra = 9;
  ASSERT_EQ(1, ResetGainRecord(&record));
  EXPECT_EQ(1.0f, record.gain);
  EXPECT_EQ(0.0f, record.param[1]);
  EXPECT_EQ(0, record.extra);
}

TEST(FloatBitsTest, RoundsBeforeCombining) {
  EXPECT_EQ(5, OrFloatBits(3.7f, 1));  // 4 | 1
  EXPECT_EQ(7, OrFloatBits(6.4f, 1));
  EXPECT_EQ(4, AndFloatBits(5.6f, 4));  // 6 & 4
  // 0.49 + 0.5 is still below 1 and truncates to 0, so no bit is left to test.
  EXPECT_EQ(0, AndFloatBits(0.49f, 1));
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

TEST(FitSeriesTest, ClippedMeanDropsValuesBeyondTheSpread) {
  float out = -1.0f;
  const float one[] = {0.25f};
  // One value is returned as it is, since no deviation can be formed from it.
  EXPECT_EQ(1, FitSeries(1, one, &out, 2.0f));
  EXPECT_EQ(0.25f, out);
  // Mean 2.5, sample deviation 2.588: with factor 1 the values within -0.09..5.09 stay (not 7),
  // with factor 0.5 those within 1.21..3.79 (only 2).
  const float series[] = {0.0f, 1.0f, 2.0f, 7.0f, 1.0f, 4.0f};
  EXPECT_EQ(1, FitSeries(6, series, &out, 1.0f));
  EXPECT_FLOAT_EQ((0.0f + 1.0f + 2.0f + 1.0f + 4.0f) / 5, out);
  EXPECT_EQ(1, FitSeries(6, series, &out, 0.5f));
  EXPECT_FLOAT_EQ(2.0f, out);
  // A factor of 10 reaches far past every value, so the plain mean 15 / 6 = 2.5 remains.
  EXPECT_EQ(1, FitSeries(6, series, &out, 10.0f));
  EXPECT_FLOAT_EQ(2.5f, out);
  EXPECT_EQ(0, FitSeries(0, series, &out, 2.0f));
  // The call before left 2.5 in out, so the zero shows that a refusal resets it.
  EXPECT_EQ(0.0f, out);
  EXPECT_EQ(0, FitSeries(6, series, &out, 0.0f));
}

}  // namespace
}  // namespace lw
