#include "core/imaging/analysis/edge_smoothing.h"

#include <new>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/analysis/analysis_images.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// One channel's copy of every channel (the weight sums for each channel of the mean).
cv::Mat Replicate(const cv::Mat& single, int channels) {
  if (channels == 1) return single;
  cv::Mat merged;
  std::vector<cv::Mat> copies(static_cast<size_t>(channels), single);
  cv::merge(copies, merged);
  return merged;
}

void FirstChannel(const cv::Mat& image, cv::Mat& first) {
  if (image.channels() == 1)
    first = image;
  else
    cv::extractChannel(image, first, 0);
}

}  // namespace

int SmoothEdgePixels(int32_t maskPlane, SLWImage* source, SLWImage* mask, float stepHeight,
                     uint32_t passLimit, float minChange) {
  if (source == nullptr || mask == nullptr || maskPlane < 0 ||
      source->desc.tChannel != LW_CH_FLOAT || source->desc.ChnPerPx < 1 ||
      !(stepHeight > kAnalysisPresentAbove))
    return 0;
  cv::Mat image = PlaneAsMat(source, 0);
  if (image.empty()) return 0;
  if (!HasPlaneOfLayout(mask, maskPlane, image.cols, image.rows, LW_PF_GREY8) &&
      MakeAnalysisImage(mask, image.cols, image.rows, LW_PF_GREY8, maskPlane + 1, 1) != 1)
    return 0;
  cv::Mat changedMask = PlaneAsMat(mask, maskPlane);
  if (changedMask.empty()) return 0;
  changedMask.setTo(0);
  try {
    const cv::Mat kernel = (cv::Mat_<float>(3, 1) << 1.0f, 2.0f, 1.0f);
    const cv::Point centre(-1, -1);
    // Sums of the kernel weights inside the image: 16 inside, 12 along an edge, 9 at a corner.
    cv::Mat weights;
    cv::sepFilter2D(cv::Mat::ones(image.size(), CV_32FC1), weights, CV_32F, kernel, kernel, centre,
                    0, cv::BORDER_CONSTANT);
    weights = Replicate(weights, image.channels());
    const cv::Mat box = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat first, highest, lowest, rise, fall, step, sums, mean, meanFirst, change, moved;
    for (uint32_t pass = 0; passLimit == 0 || pass < passLimit; ++pass) {
      FirstChannel(image, first);
      // The largest difference to a neighbour is to the largest or the smallest one; the
      // replicated border repeats pixels of the clipped neighbourhood only.
      cv::dilate(first, highest, box, centre, 1, cv::BORDER_REPLICATE);
      cv::erode(first, lowest, box, centre, 1, cv::BORDER_REPLICATE);
      cv::subtract(highest, first, rise);
      cv::subtract(first, lowest, fall);
      cv::compare(cv::max(rise, fall), stepHeight, step, cv::CMP_GT);
      cv::sepFilter2D(image, sums, CV_32F, kernel, kernel, centre, 0, cv::BORDER_CONSTANT);
      cv::divide(sums, weights, mean);
      FirstChannel(mean, meanFirst);
      cv::absdiff(meanFirst, first, moved);
      cv::compare(moved, minChange, change, cv::CMP_GE);
      cv::bitwise_and(change, step, change);
      if (cv::countNonZero(change) == 0) break;
      // Every mean was taken before the first write, so the pass read only what the last one
      // left.
      mean.copyTo(image, change);
      changedMask.setTo(kMaskSetValue, change);
    }
  } catch (const cv::Exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

}  // namespace lw
