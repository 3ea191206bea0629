// The ellipse fit against known ellipses and OpenCV's direct fit on the outlines of drawn ones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/imaging/geometry/ellipse_fit.h"

namespace lw {
namespace {

// Interleaves x and y, so the result holds twice as many values as the outline has points; the fit
// takes the count of points, not of values.
std::vector<int32_t> Flatten(const std::vector<cv::Point>& contour) {
  std::vector<int32_t> out;
  for (const cv::Point& p : contour) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

TEST(EllipseFit, DrawnEllipsesAgreeWithOpenCV) {
  struct Case {
    float cx, cy, w, h, angle;
  } cases[] = {{40.3f, 30.7f, 16, 16, 0}, {50, 40, 30, 14, 25}, {60.5f, 45.2f, 12, 22, 140}};
  for (const Case& c : cases) {
    cv::Mat image = cv::Mat::zeros(100, 120, CV_8UC1);
    cv::ellipse(image, cv::RotatedRect({c.cx, c.cy}, {c.w, c.h}, c.angle), 255, cv::FILLED);
    std::vector<std::vector<cv::Point>> contours;
    // CHAIN_APPROX_NONE keeps each outline pixel. A compressed chain would keep only the end
    // points of straight runs and so change the weights in the fit.
    cv::findContours(image, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    ASSERT_EQ(contours.size(), 1u);
    const std::vector<int32_t> points = Flatten(contours[0]);
    SLWEllipse e;
    ASSERT_TRUE(FitEllipseToPoints(points.data(), static_cast<int32_t>(contours[0].size()), &e));
    const cv::RotatedRect ref = cv::fitEllipseDirect(contours[0]);
    EXPECT_NEAR(e.cx, ref.center.x, 0.05);
    EXPECT_NEAR(e.cy, ref.center.y, 0.05);
    // e.a and e.b are half axes while ref.size holds full ones, so 4ab is compared with width
    // times height. The product does not depend on which axis comes first.
    EXPECT_NEAR(e.a * e.b * 4, ref.size.width * ref.size.height, 0.03 * ref.size.area());
    EXPECT_NEAR(std::max(e.a, e.b) * 2, std::max(ref.size.width, ref.size.height), 0.3);
  }
}

TEST(EllipseFit, ExactPointsAndDegenerateInput) {
  // Points on the ellipse centred at (10, 20), half axes 8 and 4, turned by 30 degrees, scaled
  // by 1000 to integers.
  std::vector<int32_t> points;
  const double t = 30.0 * CV_PI / 180;
  for (int k = 0; k < 24; ++k) {
    const double s = k * CV_PI / 12, x = 8 * std::cos(s), y = 4 * std::sin(s);
    points.push_back(
        static_cast<int32_t>(std::lround(1000 * (10 + x * std::cos(t) - y * std::sin(t)))));
    points.push_back(
        static_cast<int32_t>(std::lround(1000 * (20 + x * std::sin(t) + y * std::cos(t)))));
  }
  SLWEllipse e;
  ASSERT_TRUE(FitEllipseToPoints(points.data(), 24, &e));
  EXPECT_NEAR(e.cx, 10000, 1);
  EXPECT_NEAR(e.cy, 20000, 1);
  EXPECT_NEAR(std::max(e.a, e.b), 8000, 2);
  EXPECT_NEAR(std::min(e.a, e.b), 4000, 2);
  // The angle belongs to a. When b is the longer axis, 90 degrees are added modulo 180: 120
  // becomes 210 and then 30.
  EXPECT_NEAR(e.a > e.b ? e.angle : std::fmod(e.angle + 90, 180), 30, 0.05);
  const int32_t line[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
  EXPECT_FALSE(FitEllipseToPoints(line, 6, &e));
  EXPECT_FALSE(FitEllipseToPoints(points.data(), 4, &e));
  // All eight points satisfy xy = 12, on both branches, so a conic fits them exactly but is no
  // ellipse.
  const int32_t hyperbola[] = {1, 12, 2, 6, 3, 4, 4, 3, 6, 2, 12, 1, -2, -6, -4, -3};
  EXPECT_FALSE(FitEllipseToPoints(hyperbola, 8, &e));
}

}  // namespace
}  // namespace lw
