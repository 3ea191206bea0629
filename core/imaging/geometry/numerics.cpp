/*
 * Solves small augmented linear systems in place and uses that for line intersections and
 * polynomial least squares, beside running-sum line fits, clipped means and gain records. The
 * matrix routines share one shape check, which decides from the buffer's byte size and row count
 * whether it holds an n x (n + 1) system of the element type. A polynomial fit takes two calls: an
 * accumulation fills the normal equations, then a linear solve turns them into coefficients and
 * overwrites them. A line fit keeps its state in one SLWLineFit, which has to be reset before
 * points are added and solved once they are in.
 */
#include "core/imaging/geometry/numerics.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/imaging/images/image.h"

namespace lw {
namespace {

constexpr double kTinyD = 1e-7;
constexpr float kTinyF = 1e-7f;

// The threshold is picked at compile time from the element size, so the float elimination compares
// floats with a float constant.
template <typename T>
constexpr T Tiny() {
  if constexpr (sizeof(T) == sizeof(float)) {
    return kTinyF;
  } else {
    return kTinyD;
  }
}

// The rows of an augmented n x (n + 1) system held in a plane buffer; null when the buffer is not
// a usable matrix of that shape for elements of type T.
template <typename T>
T** AugmentedRows(SLWImageBuffer* m, int* n) {
  if (m == nullptr || m->state < 0 || m->data == nullptr || m->rows == nullptr || m->size == 0 ||
      m->rowCount <= 0)
    return nullptr;
  // Widened to 64 bits so that the product with the element size cannot overflow.
  const uint64_t rows = static_cast<uint64_t>(m->rowCount);
  // Two rows of doubles need 48 / (2 * 8) = 3 columns. The same shape in floats has 24 bytes,
  // gives 1 and is refused. The division drops a remainder, so spare bytes amounting to less than
  // one more column are tolerated.
  if (m->size / (rows * sizeof(T)) != rows + 1) return nullptr;
  *n = m->rowCount;
  return reinterpret_cast<T**>(m->rows);
}

// Written out rather than handed to a library solver: callers address the rows only through the
// row pointers this permutes, and a pivot counts as zero below 1e-7, not below machine epsilon.
template <typename T>
int SolveAugmented(SLWImageBuffer* matrix, T* x) {
  int n = 0;
  T** a = x == nullptr ? nullptr : AugmentedRows<T>(matrix, &n);
  if (a == nullptr) return 0;
  const T tiny = Tiny<T>();
  // Stops before the last column, which has no rows below it to clear; the last pivot is therefore
  // tested in the back substitution. For n = 1 this loop does not run at all.
  for (int i = 0; i + 1 < n; ++i) {
    int best = i;
    T bestAbs = std::abs(a[i][i]);
    for (int r = i + 1; r < n; ++r) {
      const T v = std::abs(a[r][i]);
      // The strict comparison keeps the upper row on a tie, so rows are swapped only for a larger
      // pivot.
      if (v > bestAbs) {
        bestAbs = v;
        best = r;
      }
    }
    // The right-hand side sits in the same row and moves with it, so x comes out in column order
    // and needs no reordering afterwards.
    if (best != i) std::swap(a[best], a[i]);
    if (bestAbs < tiny) return 0;
    const T* pivotRow = a[i];
    const T pivot = pivotRow[i];
    for (int j = i + 1; j < n; ++j) {
      T* row = a[j];
      // Taken before the inner loop, whose first step overwrites row[i]. That loop runs up to
      // column n so that the right-hand side is reduced as well.
      const T factor = row[i] / pivot;
      for (int c = i; c <= n; ++c) row[c] -= factor * pivotRow[c];
    }
  }
  // Works upwards, since row i needs x[i + 1] and later. Rows (5, 1 | 7) and (0, 2 | 4) give x[1]
  // = 4 / 2 = 2, then x[0] = (7 - 1 * 2) / 5 = 1.
  for (int i = n - 1; i >= 0; --i) {
    const T* row = a[i];
    // Only the last row can fail here, because the pivots above it passed the forward test. A
    // refused solve therefore leaves x unwritten.
    if (std::abs(row[i]) < tiny) return 0;
    T sum = row[n];
    for (int k = i + 1; k < n; ++k) sum -= row[k] * x[k];
    x[i] = sum / row[i];
  }
  return 1;
}

// Rearranges P + s D = Q + t E into s D - t E = Q - P, one row per coordinate. With P = (0, 0), D
// = (1, 1), Q = (4, 0), E = (-1, 1) the rows are (1, 1 | 4) and (1, -1 | 0), so s = t = 2.
// Parallel directions leave no second pivot, and the solver refuses them.
template <typename T, typename Solver>
int IntersectWith(SLWImageBuffer* matrix, T* solution, const T* P, const T* D, const T* Q,
                  const T* E, Solver solve) {
  if (solution == nullptr || P == nullptr || D == nullptr || Q == nullptr || E == nullptr) return 0;
  int n = 0;
  T** a = AugmentedRows<T>(matrix, &n);
  // Tested before the first write, so a matrix of another size keeps its contents.
  if (a == nullptr || n != 2) return 0;
  // All six entries are assigned, so a matrix left reduced and permuted by an earlier solve can be
  // reused as it is.
  a[0][0] = D[0];
  a[0][1] = -E[0];
  a[0][2] = Q[0] - P[0];
  a[1][0] = D[1];
  a[1][1] = -E[1];
  a[1][2] = Q[1] - P[1];
  return solve(matrix, solution);
}

// Adds the contributions of one point to the normal equations of a k-coefficient polynomial;
// the rows below row 0 get only their last two columns here (see FinishPolyNormal).
template <typename T>
void AddPolyPoint(T** a, int k, T x, T y) {
  T p = 1;
  T last = 1;  // x^(k - 1)
  // Row 0 collects the sums of x^i and column k the sums of x^i y. For k = 3 and x = 2, row 0
  // gains 1, 2, 4 and last ends at 4; the loop below then adds 8 and 16 to the last column of rows
  // 1 and 2.
  for (int i = 0; i < k; ++i) {
    a[0][i] += p;
    a[i][k] += p * y;
    last = p;
    p *= x;
  }
  // Row j, column k - 1 takes x^(k - 1 + j).
  for (int j = 1; j < k; ++j) {
    last *= x;
    a[j][k - 1] += last;
  }
}

// Row i, columns 0..k-2, repeat row i - 1, columns 1..k-1 (the matrix is a Hankel matrix).
template <typename T>
void FinishPolyNormal(T** a, int k) {
  // Rows have to be filled from the top, because each one copies from the finished row above. The
  // last column is left alone, as the points were summed into it directly.
  for (int i = 1; i < k; ++i)
    for (int c = 0; c + 1 < k; ++c) a[i][c] = a[i - 1][c + 1];
}

template <typename T>
T** ClearedPolyMatrix(SLWImageBuffer* matrix, int* k) {
  T** a = AugmentedRows<T>(matrix, k);
  if (a == nullptr) return nullptr;
  // Clears through the row pointers, so the order left by an earlier solve does not matter. The
  // zeros are needed because points are added onto the entries.
  for (int r = 0; r < *k; ++r) std::memset(a[r], 0, sizeof(T) * static_cast<size_t>(*k + 1));
  return a;
}

template <typename T>
int AccumulatePolyNormal(SLWImageBuffer* matrix, const T* xs, const T* ys, int count) {
  // Refusals come before the clearing and leave the matrix as it was. Too few distinct x values
  // are not noticed here; they make the system singular, which shows up in the solve.
  if (xs == nullptr || ys == nullptr || count <= 0) return 0;
  int k = 0;
  T** a = ClearedPolyMatrix<T>(matrix, &k);
  if (a == nullptr) return 0;
  for (int i = 0; i < count; ++i) AddPolyPoint<T>(a, k, xs[i], ys[i]);
  FinishPolyNormal<T>(a, k);
  return count;
}

}  // namespace

int SolveLinearSystem(SLWImageBuffer* matrix, float* x) {
  return SolveAugmented<float>(matrix, x);
}

int SolveLinearSystemD(SLWImageBuffer* matrix, double* x) {
  return SolveAugmented<double>(matrix, x);
}

int IntersectLines(SLWImageBuffer* matrix, double* solution, const double* P, const double* D,
                   const double* Q, const double* E) {
  return IntersectWith<double>(matrix, solution, P, D, Q, E, SolveLinearSystemD);
}

int IntersectLinesF(SLWImageBuffer* matrix, float* solution, const float* P, const float* D,
                    const float* Q, const float* E) {
  return IntersectWith<float>(matrix, solution, P, D, Q, E, SolveLinearSystem);
}

int PointOnLine(const double* P, const double* D, double* v) {
  if (P == nullptr || D == nullptr || v == nullptr) return 0;
  // Read first, because v[0] is both the parameter coming in and the x coordinate going out.
  const double t = v[0];
  v[0] = P[0] + t * D[0];
  v[1] = P[1] + t * D[1];
  return 1;
}

int PointOnLineF(const float* P, const float* D, float* v) {
  if (P == nullptr || D == nullptr || v == nullptr) return 0;
  const float t = v[0];
  v[0] = P[0] + t * D[0];
  v[1] = P[1] + t * D[1];
  return 1;
}

// SLWLineFit has no default initializers, so a plain local one holds indeterminate sums until this
// runs.
int ResetLineFit(SLWLineFit* fit) {
  if (fit == nullptr) return 0;
  *fit = SLWLineFit{};
  return 1;
}

// Touches only the count and the sums; the result fields go on describing the previous solve until
// the next one.
int AddLinePoint(SLWLineFit* fit, double x, double y) {
  if (fit == nullptr) return 0;
  ++fit->count;
  fit->sumX += x;
  fit->sumY += y;
  fit->sumXY += x * y;
  fit->sumXX += x * x;
  return 1;
}

int ClearLineFitResult(SLWLineFit* fit) {
  if (fit == nullptr) return 0;
  fit->valid = 0;
  fit->meanX = fit->meanY = 0.0;
  fit->dirX = fit->dirY = 0.0;
  fit->nonVertical = 0;
  fit->slope = fit->intercept = 0.0;
  return 1;
}

int SolveLineFit(SLWLineFit* fit, uint32_t minCount) {
  if (fit == nullptr) return 0;
  // Refusing a minCount of 0 also guarantees at least one point below, so the divisions by n are
  // defined.
  if (minCount == 0 || fit->count < minCount) {
    ClearLineFitResult(fit);
    return 0;
  }
  const double n = static_cast<double>(fit->count);
  fit->meanX = fit->sumX / n;
  fit->meanY = fit->sumY / n;
  // Zero when the points share one x, as a single point does. For y = 2x + 1 at x = 0..3 the sums
  // are 6, 16, 34 and 14, so det = 14 * 4 - 36 = 20, slope = (136 - 96) / 20 = 2 and intercept =
  // (224 - 204) / 20 = 1.
  const double det = fit->sumXX * n - fit->sumX * fit->sumX;
  if (std::abs(det) < kTinyD) {
    // Vertical: slope and intercept keep their previous values.
    fit->dirX = 0.0;
    fit->dirY = 1.0;
    fit->nonVertical = 0;
    fit->valid = 1;
    return 1;
  }
  fit->slope = (fit->sumXY * n - fit->sumY * fit->sumX) / det;
  fit->intercept = (fit->sumXX * fit->sumY - fit->sumXY * fit->sumX) / det;
  fit->dirX = 1.0;
  fit->dirY = fit->slope;
  fit->nonVertical = 1;
  fit->valid = 1;
  return 1;
}

// Only the centroid and the direction are scaled. Slope, intercept and sums stay in the old
// coordinates, so a scaled line has to be read as point plus direction.
int ScaleLineFit(SLWLineFit* fit, double sx, double sy) {
  if (fit == nullptr) return 0;
  fit->meanX *= sx;
  fit->dirX *= sx;
  fit->meanY *= sy;
  fit->dirY *= sy;
  return 1;
}

int EvalLine(const double* coefficients, double x, double* out) {
  if (coefficients == nullptr || out == nullptr) return 0;
  const double xf = static_cast<float>(x);
  *out = coefficients[0] + coefficients[1] * xf;
  return 1;
}

int EvalPolynomial(const float* coefficients, int degree, float x, float* out) {
  if (coefficients == nullptr || out == nullptr || degree < 1) return 0;
  float sum = coefficients[0];
  float power = 1.0f;
  // Adds terms from the lowest power up, so coefficients must hold degree + 1 values. Each product
  // is formed in double, but the running sum is rounded back to float at every step; regrouping
  // the terms can change the last digits.
  for (int i = 1; i <= degree; ++i) {
    power *= x;
    sum = static_cast<float>(static_cast<double>(sum) +
                             static_cast<double>(coefficients[i]) * static_cast<double>(power));
  }
  *out = sum;
  return 1;
}

int AccumulatePolyNormalD(SLWImageBuffer* matrix, const double* xs, const double* ys, int count) {
  return AccumulatePolyNormal<double>(matrix, xs, ys, count);
}

int AccumulatePolyNormalF(SLWImageBuffer* matrix, const float* xs, const float* ys, int count) {
  return AccumulatePolyNormal<float>(matrix, xs, ys, count);
}

int AccumulatePolyNormalIndexed(SLWImageBuffer* matrix, const float* samples, int32_t count,
                                int useFirst, int skipNegative) {
  if (samples == nullptr || count <= 0) return 0;
  int k = 0;
  float** a = ClearedPolyMatrix<float>(matrix, &k);
  if (a == nullptr) return 0;
  int used = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float* s = samples + 3 * static_cast<size_t>(i);
    const float y = useFirst != 0 ? s[0] : s[1];
    // A skipped sample still uses up its index: with 3, 5, -1, 9 the last value stays at x = 4. If
    // every sample is skipped the matrix remains zero and the result is 0.
    if (skipNegative != 0 && y < 0.0f) continue;
    AddPolyPoint<float>(a, k, static_cast<float>(i + 1), y);
    ++used;
  }
  FinishPolyNormal<float>(a, k);
  return used;
}

int NormalizeVector(double* v, int count) {
  if (v == nullptr || count < 1) return 0;
  double sumSq = 0.0;
  for (int i = 0; i < count; ++i) sumSq += v[i] * v[i];
  const double norm = std::sqrt(sumSq);
  if (norm <= kTinyD) return 0;
  for (int i = 0; i < count; ++i) v[i] /= norm;
  return 1;
}

int IsNonZeroVec3(const float* v) {
  if (v == nullptr) return 0;
  // Tests components, not length, so (1e-7, 1e-7, 1e-7) counts as zero.
  for (int i = 0; i < 3; ++i)
    if (v[i] > kTinyF || v[i] < -kTinyF) return 1;
  return 0;
}

float BicubicKernel(float t, float B, float C) {
  const float xf = std::abs(t);
  const float x2f = xf * xf;
  const double x = xf, x2 = x2f, b = B, c = C;
  // The two cubic pieces meet at x = 1, where both give B / 6, and the outer one reaches 0 at x =
  // 2, so the strict comparisons leave no jump.
  if (x < 1.0)
    return static_cast<float>(((12.0 - 9.0 * b - 6.0 * c) * x2 * x +
                               (-18.0 + 12.0 * b + 6.0 * c) * x2 + (6.0 - 2.0 * b)) /
                              6.0);
  if (x < 2.0)
    return static_cast<float>(((-b - 6.0 * c) * x2 * x + (6.0 * b + 30.0 * c) * x2 +
                               (-12.0 * b - 48.0 * c) * x + (8.0 * b + 24.0 * c)) /
                              6.0);
  return 0.0f;
}

int RobustMean(const float* values, int n, float* out, float k) {
  if (out == nullptr) return 0;
  *out = 0.0f;
  // Written as a negated comparison so that a NaN k is refused too.
  if (values == nullptr || n <= 0 || !(k > kTinyF)) return 0;
  // Handled apart because the sample deviation below divides by n - 1.
  if (n == 1) {
    *out = values[0];
    return 1;
  }
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += values[i];
  const float mean = sum / static_cast<float>(n);
  float sumSq = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = values[i] - mean;
    sumSq += d * d;
  }
  const float band = k * std::sqrt(sumSq / static_cast<float>(n - 1));
  float inSum = 0.0f;
  int inCount = 0;
  for (int i = 0; i < n; ++i) {
    // For 1, 1, 1, 100 the mean is 25.75 and the deviation 49.5, so k = 1 keeps -23.75..75.25 and
    // drops the 100. The bounds are inclusive, which lets values equal to the mean survive a band
    // of zero.
    if (values[i] >= mean - band && values[i] <= mean + band) {
      inSum += values[i];
      ++inCount;
    }
  }
  if (inCount == 0) return 0;
  *out = inSum / static_cast<float>(inCount);
  return 1;
}

int CartesianToPolar(float* length, float* angle, float x, float y) {
  if (length == nullptr || angle == nullptr) return 0;
  constexpr float kHalfPi = 1.57079632679489661923f;
  constexpr float kTwoPi = 6.28318530717958647692f;
  const float len = std::sqrt(x * x + y * y);
  float a = 0.0f;
  if (len > kTinyF) {
    // An x this small is treated as lying on the y axis, and the sign of y alone picks the angle.
    if (std::abs(x) > kTinyF)
      a = std::atan2(y, x);
    else
      a = y > 0.0f ? kHalfPi : -kHalfPi;
    // atan2 gives negative angles below the x axis; (1, -1) yields -pi/4 and becomes 7 pi/4.
    if (a < 0.0f) a += kTwoPi;
  }
  *length = len;
  *angle = a;
  return 1;
}

int SetIdentity4x4(float* m) {
  if (m == nullptr) return 0;
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  return 1;
}

int ResetGainRecord(SLWGainRecord* record) {
  if (record == nullptr) return 0;
  *record = SLWGainRecord{};
  return 1;
}

int SetGainFromValue(SLWGainRecord* record, const float* g) {
  if (record == nullptr || g == nullptr) return 0;
  record->gain = *g;
  // A zero gain gets only the forward bit, which keeps ApplyInverseGain from dividing by it.
  record->flags = std::abs(*g) > 0.0f ? 3 : 1;
  record->order = 0;
  return 1;
}

int SetGainFromSpans(const float* a, const float* b, SLWGainRecord* record) {
  if (record == nullptr) return 0;
  // Cleared up front, so a refused call leaves a record that both apply functions pass values
  // through unchanged.
  record->flags = 0;
  record->gain = 0.0f;
  if (a == nullptr || b == nullptr || a[0] == a[1]) return 0;
  record->gain = (b[0] - b[1]) / (a[0] - a[1]);
  record->flags = std::abs(record->gain) > 0.0f ? 3 : 1;
  record->order = 0;
  return 1;
}

float ApplyGain(const SLWGainRecord* record, float x) {
  if (record == nullptr || (record->flags & 1) == 0 || record->order != 0) return x;
  return x * record->gain;
}

float ApplyInverseGain(const SLWGainRecord* record, float x) {
  if (record == nullptr || (record->flags & 2) == 0 || record->order != 0) return x;
  return x / record->gain;
}

// Ignores the flags, so a freshly reset record reports 1 although its gain is not applied.
float GetGainCoefficient(const SLWGainRecord* record, int i) {
  if (record == nullptr || i != 0) return 0.0f;
  return record->gain;
}

int OrFloatBits(float value, int mask) {
  return static_cast<int>(value + 0.5f) | mask;
}

int AndFloatBits(float value, int mask) {
  return static_cast<int>(value + 0.5f) & mask;
}

// Clips in the same way as RobustMean but sums in double, so the two can differ in the last digits
// for the same values.
int FitSeries(int32_t count, const float* values, float* out, float factor) {
  *out = 0.0f;
  if (count < 1 || values == nullptr || !(factor > 1e-7f)) return 0;
  if (count == 1) {
    *out = values[0];
    return 1;
  }
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) sum += values[i];
  const double mean = sum / count;
  double squares = 0.0;
  for (int32_t i = 0; i < count; ++i) squares += (values[i] - mean) * (values[i] - mean);
  const double spread = factor * std::sqrt(squares / (count - 1));
  double kept = 0.0;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (values[i] >= mean - spread && values[i] <= mean + spread) {
      kept += values[i];
      ++n;
    }
  }
  if (n == 0) return 0;
  *out = static_cast<float>(kept / n);
  return 1;
}

}  // namespace lw
