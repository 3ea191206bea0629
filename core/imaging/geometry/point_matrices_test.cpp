/*
 * Checks that pairs land in the right rows and columns in both precisions, and that refused calls
 * change neither the row counter nor the first matrix. The matrices start from known fill values,
 * so a stray write shows up.
 */
#include "core/imaging/geometry/point_matrices.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace lw {
namespace {

TEST(PointMatrices, RowsInEitherPrecision) {
  const SLWPointPair pairs[2] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};
  cv::Mat a(3, 2, CV_32FC1, cv::Scalar(-1)), b(3, 2, CV_64FC1, cv::Scalar(-1));
  // Starting at row 1 of 3 with two pairs fills the matrices exactly to the end, the largest range
  // that is accepted.
  int32_t row = 1;
  ASSERT_EQ(FillPointMatrices(&a, &b, &row, pairs, 2), 1);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(a.at<float>(0, 0), -1.0f);  // rows before the start stay
  EXPECT_EQ(a.at<float>(1, 0), 1.0f);
  EXPECT_EQ(a.at<float>(1, 1), 2.0f);
  EXPECT_EQ(a.at<float>(2, 1), 6.0f);
  EXPECT_EQ(b.at<double>(1, 0), 3.0);
  EXPECT_EQ(b.at<double>(2, 1), 8.0);
  // No pairs: nothing to do.
  EXPECT_EQ(FillPointMatrices(&a, &b, &row, nullptr, 0), 1);
  EXPECT_EQ(row, 3);
}

TEST(PointMatrices, RefusesWhatDoesNotFitAndWritesNothing) {
  const SLWPointPair pairs[3] = {};
  struct Case {
    const char* what;
    cv::Mat a, b;
    int32_t row, count;
  };
  // Each entry breaks one condition while the second matrix stays valid. In "past the end", row 2
  // plus 2 pairs needs 4 rows where there are 3.
  Case cases[] = {
      {"too few rows", cv::Mat(2, 2, CV_32FC1, cv::Scalar(9)), cv::Mat(3, 2, CV_32FC1), 0, 3},
      {"past the end", cv::Mat(3, 2, CV_32FC1, cv::Scalar(9)), cv::Mat(3, 2, CV_32FC1), 2, 2},
      {"one column", cv::Mat(3, 1, CV_32FC1, cv::Scalar(9)), cv::Mat(3, 2, CV_32FC1), 0, 1},
      {"integer", cv::Mat(3, 2, CV_32SC1, cv::Scalar(9)), cv::Mat(3, 2, CV_32FC1), 0, 1},
      {"two channels", cv::Mat(3, 2, CV_32FC2, cv::Scalar(9)), cv::Mat(3, 2, CV_32FC1), 0, 1},
      {"negative row", cv::Mat(3, 2, CV_32FC1, cv::Scalar(9)), cv::Mat(3, 2, CV_32FC1), -1, 1},
      {"negative count", cv::Mat(3, 2, CV_32FC1, cv::Scalar(9)), cv::Mat(3, 2, CV_32FC1), 0, -1},
  };
  for (Case& c : cases) {
    // A deep copy is needed: assigning a cv::Mat shares its data, and the comparison below would
    // then hold whatever was written.
    const cv::Mat before = c.a.clone();
    int32_t row = c.row;
    EXPECT_EQ(FillPointMatrices(&c.a, &c.b, &row, pairs, c.count), 0) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
    EXPECT_EQ(cv::norm(c.a, before, cv::NORM_INF), 0.0) << c.what;
  }
  cv::Mat a(1, 2, CV_32FC1), b(1, 2, CV_32FC1);
  int32_t row = 0;
  // Null pairs are refused once the count is above 0, unlike the empty call in the test above.
  EXPECT_EQ(FillPointMatrices(&a, &b, &row, nullptr, 1), 0);
  EXPECT_EQ(FillPointMatrices(nullptr, &b, &row, pairs, 1), 0);
}

}  // namespace
}  // namespace lw
