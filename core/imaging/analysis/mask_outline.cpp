/*
 * Cleans float planes in place. The mask filter decides each pass on plane_ and writes to
 * scratch_, which is copied back after a pass that changed something; spurs go first, until a pass
 * finds none, then notches and gaps are filled the same way. The neighbourhood filter computes all
 * means before it writes, so a raised value does not lift its neighbours within one call. Both
 * entry points return 0 when OpenCV or an allocation throws.
 */
#include "core/imaging/analysis/mask_outline.h"

#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr float kMaskSetAbove = 0.5f;

class OutlineFilter {
 public:
  // Copies of a cv::Mat share their pixels, so writing to plane_ changes the caller's matrix.
  OutlineFilter(cv::Mat plane, cv::Mat scratch) : plane_(plane), scratch_(scratch) {}

  // Both loops end because each repeated pass clears, or sets, at least one pixel. The pass that
  // returns false wrote nothing, so plane_ and scratch_ are equal again when the filling starts.
  void Run(bool fillGaps) {
    plane_.copyTo(scratch_);
    while (RemoveSpurs()) scratch_.copyTo(plane_);
    while (FillNotches(fillGaps)) scratch_.copyTo(plane_);
  }

 private:
  bool Set(int r, int c) const { return plane_.at<float>(r, c) > kMaskSetAbove; }
  // Sides of (r, c) on which the border or a set neighbour lies.
  int SideCount(int r, int c) const {
    // The border test comes first in each term and keeps Set from reading outside the plane.
    return (c == 0 || Set(r, c - 1)) + (c == plane_.cols - 1 || Set(r, c + 1)) +
           (r == 0 || Set(r - 1, c)) + (r == plane_.rows - 1 || Set(r + 1, c));
  }

  bool RemoveSpurs() {
    bool changed = false;
    for (int r = 0; r < plane_.rows; ++r)
      for (int c = 0; c < plane_.cols; ++c)
        if (Set(r, c) && SideCount(r, c) < 2) {
          scratch_.at<float>(r, c) = 0.0f;
          changed = true;
        }
    return changed;
  }

  bool FillNotches(bool fillGaps) {
    bool changed = false;
    for (int r = 0; r < plane_.rows; ++r) {
      for (int c = 0; c < plane_.cols; ++c) {
        if (Set(r, c)) continue;
        const int sides = SideCount(r, c);
        if (sides >= 3) {
          scratch_.at<float>(r, c) = 1.0f;
          changed = true;
        } else if (sides >= 1 && fillGaps) {
          // The whole run is filled from a pixel at its end, so pixels without a set side need no
          // scan of their own.
          changed |= FillGap(r, c);
        }
      }
    }
    return changed;
  }

  // Closes the row's (else the column's) run of unset pixels through (r, c) when its set ends
  // are close enough.
  bool FillGap(int r, int c) {
    int l = c - 1, m = c + 1;
    while (l >= 0 && !Set(r, l)) --l;
    while (m < plane_.cols && !Set(r, m)) ++m;
    // Set pixels at columns 3 and 13 are 10 apart, and the nine between them are filled; at 3 and
    // 14 they stay unset. A run that reaches the border has l = -1 or m = cols and is not closed
    // along the row.
    if (l >= 0 && m < plane_.cols && m - l <= kMaskGapReach) {
      for (int x = l + 1; x < m; ++x) scratch_.at<float>(r, x) = 1.0f;
      return true;
    }
    int u = r - 1, d = r + 1;
    while (u >= 0 && !Set(u, c)) --u;
    while (d < plane_.rows && !Set(d, c)) ++d;
    if (u >= 0 && d < plane_.rows && d - u <= kMaskGapReach) {
      for (int y = u + 1; y < d; ++y) scratch_.at<float>(y, c) = 1.0f;
      return true;
    }
    return false;
  }

  cv::Mat plane_, scratch_;
};

}  // namespace

int SmoothMaskOutline(SLWImage* mask, int fillGaps) {
  if (mask == nullptr || mask->desc.tImage != LW_PF_FLOAT_GREY || mask->desc.Width < 2 ||
      mask->desc.Height < 2)
    return 0;
  cv::Mat plane = AnalysisPlaneMat(mask, 0);
  if (plane.empty()) return 0;
  try {
    cv::Mat scratch(plane.size(), plane.type());
    OutlineFilter(plane, scratch).Run(fillGaps != 0);
  } catch (const cv::Exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int RaiseToNeighbourMean(SLWImage* image) {
  if (image == nullptr || image->desc.tChannel != LW_CH_FLOAT || image->desc.ChnPerPx > 4 ||
      image->desc.Width < 2 || image->desc.Height < 2)
    return 0;
  cv::Mat plane = AnalysisPlaneMat(image, 0);
  if (plane.empty()) return 0;
  try {
    // Sums over the clipped neighbourhood (zeros outside), divided by the number of pixels
    // inside: 4 at a corner, 6 along an edge, 9 inside.
    cv::Mat sums, inside, mean;
    cv::boxFilter(plane, sums, -1, cv::Size(3, 3), cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
    cv::boxFilter(cv::Mat::ones(plane.size(), CV_32FC1), inside, -1, cv::Size(3, 3),
                  cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
    // cv::divide needs equal channel counts, so the pixel count is repeated for each channel.
    if (plane.channels() > 1) {
      std::vector<cv::Mat> copies(static_cast<size_t>(plane.channels()), inside);
      cv::merge(copies, inside);
    }
    cv::divide(sums, inside, mean);
    // A 0 among eight values of 0.5 becomes 4 / 9, about 0.444.
    cv::max(plane, mean, plane);
  } catch (const cv::Exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

}  // namespace lw
