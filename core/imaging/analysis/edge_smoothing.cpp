#include "core/imaging/analysis/edge_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr float kBinomial[3] = {1.0f, 2.0f, 1.0f};

void FirstChannel(const cv::Mat& image, cv::Mat& first) {
  if (image.channels() == 1)
    first = image;
  else
    cv::extractChannel(image, first, 0);
}

// The binomial mean of the clipped 3 x 3 neighbourhood of (x, y), every channel, into mean.
void BinomialMean(const cv::Mat& image, int x, int y, float* mean) {
  const int channels = image.channels();
  std::fill(mean, mean + channels, 0.0f);
  float weights = 0.0f;
  for (int dy = -1; dy <= 1; ++dy) {
    const int yy = y + dy;
    if (yy < 0 || yy >= image.rows) continue;
    const float* row = image.ptr<float>(yy);
    for (int dx = -1; dx <= 1; ++dx) {
      const int xx = x + dx;
      if (xx < 0 || xx >= image.cols) continue;
      const float w = kBinomial[dy + 1] * kBinomial[dx + 1];
      const float* p = row + size_t(xx) * size_t(channels);
      for (int c = 0; c < channels; ++c) mean[c] += w * p[c];
      weights += w;
    }
  }
  for (int c = 0; c < channels; ++c) mean[c] /= weights;
}

// Whether a pixel of the clipped 3 x 3 neighbourhood of (x, y) differs from it in the first
// channel by more than stepHeight.
bool HasStep(const cv::Mat& image, int x, int y, float stepHeight) {
  const size_t channels = size_t(image.channels());
  const float own = image.ptr<float>(y)[size_t(x) * channels];
  for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, image.rows - 1); ++yy) {
    const float* row = image.ptr<float>(yy);
    for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, image.cols - 1); ++xx)
      if (std::fabs(row[size_t(xx) * channels] - own) > stepHeight) return true;
  }
  return false;
}

}  // namespace

int SmoothEdgePixels(int32_t maskPlane, SLWImage* source, SLWImage* mask, float stepHeight,
                     uint32_t passLimit, float minChange) {
  if (source == nullptr || mask == nullptr || maskPlane < 0 || maskPlane == INT32_MAX ||
      source->desc.tChannel != LW_CH_FLOAT || source->desc.ChnPerPx < 1 ||
      !(stepHeight > kPositiveThreshold))
    return 0;
  cv::Mat image = AnalysisPlaneMat(source, 0);
  if (image.empty()) return 0;
  if (!HasPlaneOfLayout(mask, maskPlane, image.cols, image.rows, LW_PF_GREY8) &&
      CreateAnalysisImage(mask, image.cols, image.rows, LW_PF_GREY8, maskPlane + 1, 1) != 1)
    return 0;
  cv::Mat changedMask = AnalysisPlaneMat(mask, maskPlane);
  if (changedMask.empty()) return 0;
  changedMask.setTo(0);
  const int channels = image.channels();
  try {
    const cv::Mat box = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    const cv::Point centre(-1, -1);
    cv::Mat first, highest, lowest, rise, fall, step;
    std::vector<cv::Point> candidates;
    // Pixels to change and their means, written once the pass has read everything.
    std::vector<cv::Point> changed;
    std::vector<float> means, mean(static_cast<size_t>(channels));
    // Pass number that last listed a pixel as a candidate.
    std::vector<uint32_t> listed;
    for (uint32_t pass = 0; passLimit == 0 || pass < passLimit; ++pass) {
      if (pass == 0) {
        FirstChannel(image, first);
        // The largest difference to a neighbour is to the largest or the smallest one; the
        // replicated border repeats pixels of the clipped neighbourhood only.
        cv::dilate(first, highest, box, centre, 1, cv::BORDER_REPLICATE);
        cv::erode(first, lowest, box, centre, 1, cv::BORDER_REPLICATE);
        cv::subtract(highest, first, rise);
        cv::subtract(first, lowest, fall);
        cv::max(rise, fall, rise);
        cv::compare(rise, stepHeight, step, cv::CMP_GT);
        cv::findNonZero(step, candidates);
        listed.assign(size_t(image.rows) * size_t(image.cols), 0);
      } else {
        // A pixel whose neighbourhood the last pass left alone has the step and mean it had
        // then, when it did not qualify: only the neighbours of changed pixels can change now.
        candidates.clear();
        for (const cv::Point& p : changed) {
          for (int y = std::max(p.y - 1, 0); y <= std::min(p.y + 1, image.rows - 1); ++y) {
            for (int x = std::max(p.x - 1, 0); x <= std::min(p.x + 1, image.cols - 1); ++x) {
              uint32_t& mark = listed[size_t(y) * size_t(image.cols) + size_t(x)];
              if (mark == pass) continue;
              mark = pass;
              if (HasStep(image, x, y, stepHeight)) candidates.emplace_back(x, y);
            }
          }
        }
      }
      changed.clear();
      means.clear();
      for (const cv::Point& p : candidates) {
        BinomialMean(image, p.x, p.y, mean.data());
        const float own = image.ptr<float>(p.y)[size_t(p.x) * size_t(channels)];
        if (!(std::fabs(mean[0] - own) >= minChange)) continue;
        changed.push_back(p);
        means.insert(means.end(), mean.begin(), mean.end());
      }
      if (changed.empty()) break;
      for (size_t i = 0; i < changed.size(); ++i) {
        float* pixel = image.ptr<float>(changed[i].y) + size_t(changed[i].x) * size_t(channels);
        std::copy_n(means.begin() + std::ptrdiff_t(i * size_t(channels)), channels, pixel);
        changedMask.at<uint8_t>(changed[i]) = kMaskOn;
      }
    }
  } catch (const cv::Exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

}  // namespace lw
