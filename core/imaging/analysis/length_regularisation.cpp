/*
 * Finds values that disagree with their surroundings and replaces them in place. The passes build
 * on one another: the global mean and deviation give a threshold, the threshold scales a local
 * measure of disagreement, the statistics of that measure give a cut, and the cut sorts cells into
 * regular, outlier and outside. The repair reads just the regular cells, whose values it leaves
 * alone, so its result does not depend on the order in which outliers are visited.
 */
#include "core/imaging/analysis/length_regularisation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <opencv2/core.hpp>

#include "core/imaging/analysis/analysis_images.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr float kInsideAbove = 0.5f;
// Serves as the floor for the mean, the threshold, a difference between two values and a measure
// that counts as present.
constexpr float kPresent = 1e-7f;

// Standard deviation (divisor n - 1, 0 for fewer than two) of the values fn(i) yields for
// which take(i) holds, around mean.
template <typename Take, typename Value>
double Deviation(int64_t count, double mean, Take&& take, Value&& value) {
  double squares = 0.0;
  int64_t n = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (!take(i)) continue;
    const double d = value(i) - mean;
    squares += d * d;
    ++n;
  }
  // Two values 1 and 3 around mean 2 give squares of 2, divisor 1 and a deviation of 1.414. Fewer
  // than two values would make the divisor zero or negative.
  return n < 2 ? 0.0 : std::sqrt(squares / double(n - 1));
}

}  // namespace

int RegulariseLengths(float* outThreshold, SLWImage* image, int32_t halfWindow, float cutFactor) {
  // Cleared before the checks, so refusals and the early returns below report 0.
  if (outThreshold != nullptr) *outThreshold = 0.0f;
  if (outThreshold == nullptr || image == nullptr || halfWindow <= 0 ||
      image->desc.tImage != LW_PF_FLOAT_GREY || image->desc.Width <= 1 || image->desc.Height <= 1)
    return 0;
  cv::Mat values = PlaneAsMat(image, 1), mask = PlaneAsMat(image, 2);
  cv::Mat measure = PlaneAsMat(image, 3), status = PlaneAsMat(image, 4);
  // Plane 5 must exist although nothing is read from it.
  if (values.empty() || mask.empty() || measure.empty() || status.empty() ||
      PlaneAsMat(image, 5).empty())
    return 0;
  // A window past the whole image reaches as far as the image.
  const int w = values.cols, h = values.rows, r = std::min(halfWindow, std::max(w, h));
  const auto inside = [&](int y, int x) { return mask.at<float>(y, x) > kInsideAbove; };

  double sum = 0.0;
  int64_t c = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (inside(y, x)) sum += values.at<float>(y, x), ++c;
  if (c <= 1) return 1;
  const float e = float(sum / double(c));
  // Written as a negation so that a NaN mean also ends here.
  if (!(e > kPresent)) return 1;
  const int64_t cells = int64_t(w) * h;
  const auto cellInside = [&](int64_t i) { return inside(int(i / w), int(i % w)); };
  const auto cellValue = [&](int64_t i) {
    return double(values.at<float>(int(i / w), int(i % w)));
  };
  const float s = float(Deviation(cells, e, cellInside, cellValue));
  const float threshold = s * cutFactor + e;
  *outThreshold = threshold;
  // Past this point the threshold is a usable divisor for the local measure.
  if (!(threshold >= kPresent)) return 1;

  // Local measure.
  double measureSum = 0.0;
  int64_t measured = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float m = 0.0f;
      if (inside(y, x)) {
        const float own = values.at<float>(y, x);
        int g = 0, p = 0, q = 0;
        float above = 0.0f, below = 0.0f;
        // Capping r at the larger image side keeps y + r from overflowing for huge windows.
        for (int yy = std::max(y - r, 0); yy <= std::min(y + r, h - 1); ++yy) {
          for (int xx = std::max(x - r, 0); xx <= std::min(x + r, w - 1); ++xx) {
            if (!inside(yy, xx)) continue;
            ++g;
            const float d = values.at<float>(yy, xx) - own;
            if (d > kPresent) {
              ++p;
              above += d;
            } else if (d < -kPresent) {
              ++q;
              below -= d;
            }
          }
        }
        // g counts the cell itself, so two means at least one neighbour and g - 1 is not zero.
        if (g >= 2) {
          const float d = p + q > 0 ? (above + below) / float(p + q) : 0.0f;
          const float o = std::min(d / threshold, 1.0f);
          // A value 9 amid eight values of 1, with a threshold below 8, gets 8 x 1 / 8 = 1. Each
          // of those neighbours sees one deviating value and gets 1 x 1 / 8 = 0.125, so the
          // outlier stands out from the cells it disturbs.
          m = float(std::max(p, q)) * o / float(g - 1);
          measureSum += m;
          ++measured;
        }
      }
      measure.at<float>(y, x) = m;
    }
  }
  if (measured == 0) return 1;

  const float mu = float(measureSum / double(measured));
  const auto cellMeasured = [&](int64_t i) {
    return measure.at<float>(int(i / w), int(i % w)) > kPresent;
  };
  const auto cellMeasure = [&](int64_t i) {
    return double(measure.at<float>(int(i / w), int(i % w)));
  };
  // The mean includes measures of 0 from cells that agree with their window; the deviation takes
  // only measures above kPresent.
  const float sigma = float(Deviation(cells, mu, cellMeasured, cellMeasure));
  const float cut = sigma * cutFactor + mu;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      status.at<float>(y, x) = !inside(y, x)                   ? kOutsideCell
                               : measure.at<float>(y, x) > cut ? kOutlierCell
                                                               : kRegularCell;

  // Repair.
  const auto regular = [&](int y, int x) { return status.at<float>(y, x) > 0.5f; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The limit lies between the outlier status 0 and the outside status 0.25, so cells outside
      // the mask are not repaired.
      if (!(status.at<float>(y, x) < 0.2f)) continue;
      int left = x, right = x, up = y, down = y;
      while (left > 0 && !regular(y, left)) --left;
      while (right < w - 1 && !regular(y, right)) ++right;
      while (up > 0 && !regular(up, x)) --up;
      while (down < h - 1 && !regular(down, x)) ++down;
      for (;;) {
        // One more than the greatest reach in both directions, so the farthest corner still weighs
        // at least 1. With one cell of reach each way k is 3: direct neighbours weigh 2, corners
        // 1.
        const int k = std::max(x - left, right - x) + std::max(y - up, down - y) + 1;
        double weighted = 0.0, weights = 0.0;
        int contributed = 0;
        for (int yy = up; yy <= down; ++yy) {
          for (int xx = left; xx <= right; ++xx) {
            if (!regular(yy, xx)) continue;
            const double weight = double(k - std::abs(yy - y) - std::abs(xx - x));
            weighted += weight * values.at<float>(yy, xx);
            weights += weight;
            ++contributed;
          }
        }
        if (contributed >= 2) {
          if (weights > 0.0) values.at<float>(y, x) = float(weighted / weights);
          break;
        }
        const bool grows = left > 0 || right < w - 1 || up > 0 || down < h - 1;
        // The rectangle covers the whole image and holds fewer than two regular cells, so the
        // value stays as it was.
        if (!grows) break;
        left = std::max(left - 1, 0);
        right = std::min(right + 1, w - 1);
        up = std::max(up - 1, 0);
        down = std::min(down + 1, h - 1);
      }
    }
  }
  return 1;
}

}  // namespace lw
