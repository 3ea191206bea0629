#pragma once
// Small numeric routines shared by the calibration maths, the geometry estimation, the renderer,
// the colour estimation and the export: Gaussian elimination on augmented systems held in plane
// buffers, least-squares lines and polynomials, line intersections, vector helpers, the bicubic
// reconstruction kernel, a robust mean, polar conversion and a tiny linear gain record.
//
// Nothing here allocates: matrices are supplied by the caller as plane buffers used as dense
// row-major matrices (n rows, n + 1 columns, addressed only through the row-pointer array, which
// the solvers permute). Results are 1 done, 0 refused (bad arguments, too few data, degenerate).
// Magnitudes below 1e-7 count as zero (in single precision for the float forms).

#include <cstdint>

#include "core/runtime/base/array.h"

namespace lw {

struct SLWImageBuffer;

// Linear systems ---------------------------------------------------------------------------------

// Solves the augmented n x (n + 1) float system in `matrix` by Gaussian elimination with partial
// pivoting (row-pointer swaps); x receives n floats.
int SolveLinearSystem(SLWImageBuffer* matrix, float* x);
// The same for a system of doubles.
int SolveLinearSystemD(SLWImageBuffer* matrix, double* x);

// Intersection of the lines P + s D and Q + t E through the 2 x 3 matrix; solution = (s, t).
int IntersectLines(SLWImageBuffer* matrix, double* solution, const double* P, const double* D,
                   const double* Q, const double* E);
int IntersectLinesF(SLWImageBuffer* matrix, float* solution, const float* P, const float* D,
                    const float* Q, const float* E);

// v := P + v[0] D (v[0] holds the line parameter on entry).
int PointOnLine(const double* P, const double* D, double* v);
int PointOnLineF(const float* P, const float* D, float* v);

// Lines and polynomials --------------------------------------------------------------------------

// Least-squares line accumulator and its result.
struct SLWLineFit {
  uint32_t count;  // points added
  double sumX, sumY, sumXY, sumXX;
  int32_t valid;            // 1 after a successful solve
  double meanX, meanY;      // centroid, a point on the line
  double dirX, dirY;        // (1, slope), or (0, 1) for a vertical line
  int32_t nonVertical;      // 1 when slope and intercept are valid
  double slope, intercept;  // y = slope * x + intercept
};

int ResetLineFit(SLWLineFit* fit);
int AddLinePoint(SLWLineFit* fit, double x, double y);
// 0 (result cleared, sums kept) when minCount is 0 or fewer points were added.
int SolveLineFit(SLWLineFit* fit, uint32_t minCount);
int ClearLineFitResult(SLWLineFit* fit);
int ScaleLineFit(SLWLineFit* fit, double sx, double sy);

// out := c0 + c1 x, x first rounded to single precision.
int EvalLine(const double* coefficients, double x, double* out);
// out := c0 + c1 x + ... + cd x^d; 0 for missing coefficients or degree below 1.
int EvalPolynomial(const float* coefficients, int degree, float x, float* out);

// Normal equations of a least-squares polynomial with k coefficients (k = the matrix's rows) into
// the k x (k + 1) matrix; solving it gives a0..a(k-1) of y = a0 + a1 x + ...; the number of
// points used, or 0.
int AccumulatePolyNormalD(SLWImageBuffer* matrix, const double* xs, const double* ys, int count);
int AccumulatePolyNormalF(SLWImageBuffer* matrix, const float* xs, const float* ys, int count);
// The same over count samples of 3 floats each: x = the 1-based index, y = the first component
// when useFirst is set, else the second; with skipNegative, samples whose y is below 0 are left
// out.
int AccumulatePolyNormalIndexed(SLWImageBuffer* matrix, const float* samples, int32_t count,
                                int useFirst, int skipNegative);
// The same over an array of 3-float samples.
template <typename T, typename E>
int AccumulatePolyNormalIndexed(SLWImageBuffer* matrix, const SLWArray<T, E>* samples, int useFirst,
                                int skipNegative) {
  static_assert(sizeof(T) == 3 * sizeof(float), "samples hold three floats");
  if (samples == nullptr) return 0;
  return AccumulatePolyNormalIndexed(matrix, reinterpret_cast<const float*>(samples->data),
                                     samples->count, useFirst, skipNegative);
}

// Vectors, kernels and statistics ----------------------------------------------------------------

// Divides every element by the Euclidean norm; 0 (unchanged) when the norm is at most 1e-7.
int NormalizeVector(double* v, int count);
int IsNonZeroVec3(const float* v);
// Weight of the cubic reconstruction filter family with parameters B and C at distance t.
float BicubicKernel(float t, float B, float C);
// Mean of the values within k sample standard deviations of the mean; 0 with out 0 when nothing
// qualifies or the arguments are unusable.
int RobustMean(const float* values, int n, float* out, float k);
// Length and angle in [0, 2 pi).
int CartesianToPolar(float* length, float* angle, float x, float y);
int SetIdentity4x4(float* m);

// Gain record and float-coded bit masks ----------------------------------------------------------

// One element of the colour estimation's per-channel arrays; the words after the gain belong to
// the colour estimation.
struct SLWGainRecord {
  int32_t flags;  // bit 0: applies forward; bit 1: applies inversely
  int32_t order;  // 0 for a plain gain, the only order applied here
  float gain;
  float param[3];
  int32_t extra;

  SLWGainRecord() : flags(0), order(0), gain(1.0f), param{0.0f, 0.0f, 0.0f}, extra(0) {}
};
static_assert(sizeof(SLWGainRecord) == 28);

int ResetGainRecord(SLWGainRecord* record);
int SetGainFromValue(SLWGainRecord* record, const float* g);
// gain := (b0 - b1) / (a0 - a1); 0 when a span is missing or a0 equals a1.
int SetGainFromSpans(const float* a, const float* b, SLWGainRecord* record);
float ApplyGain(const SLWGainRecord* record, float x);
float ApplyInverseGain(const SLWGainRecord* record, float x);
float GetGainCoefficient(const SLWGainRecord* record, int i);
// A float channel holding small bit sets is turned back into its bits before combining.
int OrFloatBits(float value, int mask);
int AndFloatBits(float value, int mask);

// The calibration steps' name for the indexed accumulation.
inline int AccumulatePolyNormalEquations(SLWImageBuffer* matrix, const float* samples,
                                         int32_t count, int useFirst, int skipNegative) {
  return AccumulatePolyNormalIndexed(matrix, samples, count, useFirst, skipNegative);
}

// The clipped mean of a series: with one value that value; otherwise the mean m and the sample
// standard deviation s of the values, then the mean of the values within m - factor x s ..
// m + factor x s. 1 and out; 0 and out 0 for no value, a factor not above 1e-7 or no value in
// the range.
int FitSeries(int32_t count, const float* values, float* out, float factor);

}  // namespace lw
