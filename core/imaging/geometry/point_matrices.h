#pragma once
// Point pairs laid into the n x 2 matrices that the homography fitter and the pose solvers take:
// one pair per row, x in column 0 and y in column 1, in single or double precision as each
// matrix's element type says.
#include <cstdint>

#include <opencv2/core/mat.hpp>

namespace lw {

// A point and its counterpart.
struct SLWPointPair {
  float first[2];   // x, y
  float second[2];  // x, y
};

// Writes each pair's first point into row *row of a and its second point into the same row of
// b, advancing *row by one per pair. 1; 0 (nothing written) for a missing argument, a negative
// count or row, a matrix that is not single or double precision with one channel and at least
// two columns, or one with too few rows for the pairs.
int FillPointMatrices(cv::Mat* a, cv::Mat* b, int32_t* row, const SLWPointPair* pairs,
                      int32_t count);

}  // namespace lw
