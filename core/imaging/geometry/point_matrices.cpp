/*
 * Checks both matrices and the whole row range before the first write, so a refusal leaves the
 * matrices and *row untouched.
 */
#include "core/imaging/geometry/point_matrices.h"

namespace lw {

namespace {

bool Fits(const cv::Mat* m, int64_t lastRow) {
  return m->dims == 2 && (m->type() == CV_32FC1 || m->type() == CV_64FC1) && m->cols >= 2 &&
         lastRow <= m->rows;
}

// Relies on Fits having passed: the row is not checked, and any type other than CV_32FC1 is
// written as double.
void Put(cv::Mat* m, int32_t r, const float (&p)[2]) {
  if (m->type() == CV_32FC1) {
    m->at<float>(r, 0) = p[0];
    m->at<float>(r, 1) = p[1];
  } else {
    m->at<double>(r, 0) = p[0];
    m->at<double>(r, 1) = p[1];
  }
}

}  // namespace

int FillPointMatrices(cv::Mat* a, cv::Mat* b, int32_t* row, const SLWPointPair* pairs,
                      int32_t count) {
  if (a == nullptr || b == nullptr || row == nullptr || count < 0 || *row < 0) return 0;
  if (count > 0 && pairs == nullptr) return 0;
  // Added in 64 bits, since a large row plus count could overflow int32_t and pass the row check.
  const int64_t end = int64_t{*row} + count;
  if (!Fits(a, end) || !Fits(b, end)) return 0;
  for (int32_t i = 0; i < count; ++i) {
    Put(a, *row, pairs[i].first);
    Put(b, *row, pairs[i].second);
    ++*row;
  }
  return 1;
}

}  // namespace lw
