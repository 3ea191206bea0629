#pragma once
// The homography fitter: least-squares estimation of the 3 x 3 projective transform from point
// pairs on the vision library's matrices, with the tests that refuse pairs which determine no
// transform. The records and plain functions that use it sit in homography.h.
//
// The degeneracy tests do not depend on the units of the points: both point sets are moved to
// their centroid and scaled to a mean squared distance of 2 first; points that do not spread in
// two directions, and a fit whose conditioned matrix has a vanishing singular value, are
// refused. Pairs from grid entries: source = Position (X, Y), target = Texture (X, Y).
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "core/imaging/grid/warp_grid.h"

namespace lw {

// Fits source (n x 2, or n x 1 two-channel, single precision) onto target into *result (3 x 3,
// single precision). False for pairs that determine no transform, when the finder gives nothing
// or throws on its input, or when it leaves a singular or non-finite matrix.
bool FitHomographyPairs(const cv::Mat& source, const cv::Mat& target, cv::Mat* result);

// Fits the entries' homography into *result (3 x 3, single precision): 1; 0 for no result,
// fewer than 4 entries or pairs that determine no transform; -1 when working memory cannot be
// had.
int FitGridEntryHomography(const SLWGridEntryArray* entries, cv::Mat* result);

// Fits the entries' homography into *matrix (3 x 3, single precision). 0 for no matrix, fewer
// than 4 entries, pairs that determine no transform or no memory.
int FindGridHomography(const SLWGridEntryArray* entries, cv::Mat* matrix);

// A reusable estimation workspace sized for a number of pairs.
struct SLWHomographyFitter {
  int32_t pointCount = 0;    // pairs the matrices are sized for (0 when released)
  cv::Mat source;            // n x 2 (X, Y per pair), the layout the finder takes
  cv::Mat target;            // n x 2
  cv::Mat homography;        // 3 x 3, the last result
  SLWGridEntryArray points;  // filled by the owner before each fit

  SLWHomographyFitter() { points.Init(); }

  // Sizes the workspace for n pairs and grows the point array by n default entries. 1; 0 (the
  // fitter released) when the matrices or the points cannot be had or n is not positive.
  static int Init(SLWHomographyFitter* fitter, int32_t n);
  // Releases the matrices, empties the point array (storage kept), point count 0.
  static void Release(SLWHomographyFitter* fitter);
  // Fits the entries (usually fitter->points) into fitter->homography, re-sizing the workspace
  // when their count differs from the point count; the fitter's own entries survive a re-size.
  // 0 for 3 or fewer entries, a failed re-size or pairs that determine no transform.
  static int Fit(SLWHomographyFitter* fitter, const SLWGridEntryArray* entries);

  // The names of the local solver that the warp-mesh cells use. Prepare is Init; Reset is
  // Release; Destroy also frees the point array. Solve is Fit, except that exactly four pairs
  // (a cell's corners) are solved exactly in closed form, without the iterative finder: four
  // pairs in general position determine the transform, so the least-squares fit and the exact
  // solution agree, and the mesh build solves one per cell. Four pairs of which three are on a
  // line determine no transform: 0.
  static int Prepare(SLWHomographyFitter* fitter, int32_t n) { return Init(fitter, n); }
  static int Solve(SLWHomographyFitter* fitter, const SLWGridEntryArray* entries);
  static void Reset(SLWHomographyFitter* fitter) { Release(fitter); }
  static void Destroy(SLWHomographyFitter* fitter);
};
using SLWLocalHomography = SLWHomographyFitter;

// The exact homography (row by row, h22 = 1) that carries the four source points onto the four
// target points (x, y pairs, both in the order top-left, top-right, bottom-left, bottom-right of a
// quadrilateral). False when three points of either side are on a line or the result is not
// finite.
bool SolveFourPointHomography(const double source[4][2], const double target[4][2], double h[9]);

// Releases the fitter's three matrices and clears it (point count 0, no points); the point
// array keeps its storage. Nothing for null.
void ReleaseHomographyMats(SLWHomographyFitter* fitter);

}  // namespace lw
