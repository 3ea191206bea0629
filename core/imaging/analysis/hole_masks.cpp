/*
 * Finds small holes in point maps and plain masks through the outlines of an 8-bit hole mask and
 * fills them in place. For a point map, every point is classified first, then the mask is redrawn
 * with its short outlines alone, and last the marked pixels are interpolated along row and column.
 * The order matters, since redrawing overwrites the full hole mask and filling overwrites the map
 * that the classification reads. Plain masks share the outline step but get a constant value.
 */
#include "core/imaging/analysis/hole_masks.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Squared length an offset must exceed to have a usable direction, about 0.0003 in map units.
constexpr float kPositiveSquared = 1e-7f;

// Draws, filled in 255 with 8-connected lines, every outline of mask with at most maxPoints
// points into mask, which is cleared first. The number drawn.
int KeepSmallOutlines(cv::Mat& mask, size_t maxPoints) {
  std::vector<std::vector<cv::Point>> contours;
  // Every border pixel is stored, so an outline's size is its length in pixels: a solid 6 x 6 hole
  // has 20 points and passes a limit of 20, a 7 x 7 one has 24 and does not.
  cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  mask.setTo(0);
  int drawn = 0;
  for (size_t i = 0; i < contours.size(); ++i) {
    if (contours[i].empty() || contours[i].size() > maxPoints) continue;
    // Filling takes in everything an outline encloses, so pixels inside a small ring of hole
    // pixels become hole pixels too.
    cv::drawContours(mask, contours, static_cast<int>(i), cv::Scalar(kMaskOn), cv::FILLED,
                     cv::LINE_8);
    ++drawn;
  }
  return drawn;
}

void SaveInspection(const SLWImage* mask, const char* baseName, const char* suffix) {
  if (baseName == nullptr || baseName[0] == 0) return;
  const std::string path = std::string(baseName) + suffix;
  SaveImagePlaneBmp(mask, 0, path.c_str(), 0);
}

// Works on a header that shares the caller's pixels. Classify must come before any use of Valid,
// whose table it sizes; Fill goes by the mask it is given.
class PointMapHoles {
 public:
  PointMapHoles(const cv::Mat& map, int channels, float threshold)
      : map_(map), channels_(channels), threshold_(threshold) {}

  const float* At(int r, int c) const {
    return map_.ptr<float>(r) + static_cast<size_t>(c) * channels_;
  }
  float* At(int r, int c) { return map_.ptr<float>(r) + static_cast<size_t>(c) * channels_; }
  bool Valid(int r, int c) const { return valid_[size_t(r) * size_t(map_.cols) + size_t(c)] != 0; }

  // Every invalid point and every spike becomes 255, every other pixel 0.
  void Classify(cv::Mat& mask, const SLWHoleSearch& search) {
    // Validity is settled for the whole map first, because the spike test also looks at points to
    // the right and below.
    valid_.resize(size_t(map_.rows) * size_t(map_.cols));
    for (int r = 0; r < map_.rows; ++r) {
      uint8_t* valid = valid_.data() + size_t(r) * size_t(map_.cols);
      for (int c = 0; c < map_.cols; ++c) {
        const float* p = At(r, c);
        valid[c] =
            p[3] > threshold_ && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
      }
    }
    for (int r = 0; r < map_.rows; ++r) {
      uint8_t* line = mask.ptr<uint8_t>(r);
      // The spike test runs for valid points alone, so its centre coordinates are finite.
      for (int c = 0; c < map_.cols; ++c)
        line[c] = !Valid(r, c) || IsSpike(r, c, search) ? kMaskOn : 0;
    }
  }

  // Fills every hole pixel of mask whose row and column both reach non-hole pixels.
  void Fill(const cv::Mat& mask) {
    std::vector<float> h(static_cast<size_t>(channels_));
    for (int k = 0; k < map_.rows; ++k) {
      for (int j = 0; j < map_.cols; ++j) {
        if (mask.at<uint8_t>(k, j) != kMaskOn) continue;
        // Both scans skip the run of hole pixels to the nearest unmarked one. Unmarked pixels are
        // not written by this loop, so the result does not depend on the scan order.
        int n = j - 1, m = j + 1;
        while (n >= 0 && mask.at<uint8_t>(k, n) == kMaskOn) --n;
        while (m < map_.cols && mask.at<uint8_t>(k, m) == kMaskOn) ++m;
        if (n < 0 || m >= map_.cols) continue;
        int o = k - 1, p = k + 1;
        while (o >= 0 && mask.at<uint8_t>(o, j) == kMaskOn) --o;
        while (p < map_.rows && mask.at<uint8_t>(p, j) == kMaskOn) ++p;
        if (o < 0 || p >= map_.rows) continue;
        // Fractions of the way from left to right and from top to bottom: with n = 2, m = 6 and j
        // = 3, u is 0.25 and the left end counts 0.75.
        const float u = float(j - n) / float(m - n), v = float(k - o) / float(p - o);
        const float *left = At(k, n), *right = At(k, m), *up = At(o, j), *down = At(p, j);
        float* target = At(k, j);
        for (int ch = 0; ch < channels_; ++ch) {
          h[ch] = left[ch] * (1.0f - u) + right[ch] * u;
          target[ch] = (h[ch] + up[ch] * (1.0f - v) + down[ch] * v) / 2.0f;
        }
        // Replaces the interpolated validity, so the point counts as valid for any threshold below
        // 1.
        target[3] = 1.0f;
      }
    }
  }

 private:
  // The farthest-in-z valid pixels of both sides of (r, c) along a row (dr 0, dc 1) or a column
  // lie in nearly the same direction from it.
  bool SpikeAlong(int r, int c, int dr, int dc, int radius, float limit) const {
    const int position = dc != 0 ? c : r, last = (dc != 0 ? map_.cols : map_.rows) - 1;
    const int low = std::max(position - radius, 0), high = std::min(position + radius, last);
    if (low >= position || high <= position) return false;
    const float* centre = At(r, c);
    const float z0 = centre[2];
    // Scans from the pixel outwards, so on equal distances in z the nearest one is kept.
    const auto farthest = [&](int step, int end) -> const float* {
      const float* best = nullptr;
      // Lies below any distance, so a valid pixel at the same z is still accepted.
      float bestDistance = -1.0f;
      for (int s = position + step; step < 0 ? s >= end : s <= end; s += step) {
        const int rr = dr != 0 ? s : r, cc = dc != 0 ? s : c;
        if (!Valid(rr, cc)) continue;
        const float distance = std::fabs(At(rr, cc)[2] - z0);
        if (distance > bestDistance) {
          bestDistance = distance;
          best = At(rr, cc);
        }
      }
      return best;
    };
    const float* before = farthest(-1, low);
    const float* after = farthest(1, high);
    if (before == nullptr || after == nullptr) return false;
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) {
      a[i] = before[i] - centre[i];
      b[i] = after[i] - centre[i];
    }
    const float aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    const float bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    if (!(aa > kPositiveSquared) || !(bb > kPositiveSquared)) return false;
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    // On a smooth surface the two sides point apart: no cosine to take for a positive limit.
    if (limit > 0.0f && !(dot > 0.0f)) return false;
    // For neighbours one unit to each side and a z jump of 20 the offsets are (-1, 0, -20) and (1,
    // 0, -20): 399 / 401 = 0.995, above the cosine of 10 degrees (0.985), so a spike. A jump of 5
    // gives 24 / 26 = 0.92 and is none.
    const float cosine = dot / (std::sqrt(aa) * std::sqrt(bb));
    return cosine >= limit;
  }

  bool IsSpike(int r, int c, const SLWHoleSearch& search) const {
    const int radius = search.searchRadius;
    if (SpikeAlong(r, c, 0, 1, radius, search.spikeCosine)) return true;
    return SpikeAlong(r, c, 1, 0, radius, search.spikeCosine);
  }

  cv::Mat map_;
  int channels_;
  float threshold_;
  std::vector<uint8_t> valid_;  // one byte per point
};

int Finish(int* error, int code, int result) {
  if (error != nullptr) *error = code;
  return result;
}

}  // namespace

SLWHoleSearch HoleSearchFromOptions(const SLWModel3DOptions* options) {
  // Null options give 10 degrees, while options whose angle is not positive give 1 degree, a
  // stricter test since its cosine is nearer 1.
  if (options == nullptr) return {20, 1, std::cos(10.0f * kDegreesToRadians)};
  const float angle =
      options->smallHoleDetectAngle > 0 ? float(options->smallHoleDetectAngle) : 1.0f;
  // The floor of 8 points is the outline of a solid 3 x 3 hole, and a radius below 1 would leave
  // the spike test without neighbours.
  return {std::max(options->maxSmallHoleContourQ, 8), std::max(options->smallHoleSearchSz, 1),
          std::cos(angle * kDegreesToRadians)};
}

int FillSmallPointMapHoles(const char* baseName, const SLWModel3DOptions* options,
                           SLWImage* pointMap, float threshold, int* error) {
  if (pointMap == nullptr || pointMap->desc.tChannel != LW_CH_FLOAT ||
      pointMap->desc.ChnPerPx < 4 || pointMap->desc.Width < 1 || pointMap->desc.Height < 1)
    return Finish(error, kHoleErrorBadMap, 0);
  cv::Mat map = AnalysisPlaneMat(pointMap, 0);
  if (map.empty()) return Finish(error, kHoleErrorBadMap, 0);
  const SLWHoleSearch search = HoleSearchFromOptions(options);
  SLWImage holes;
  if (CreateAnalysisImage(&holes, map.cols, map.rows, LW_PF_GREY8, 1, 1) != 1)
    return Finish(error, kHoleErrorNoMask, 0);
  cv::Mat mask = AnalysisPlaneMat(&holes, 0);
  PointMapHoles filler(map, pointMap->desc.ChnPerPx, threshold);
  try {
    filler.Classify(mask, search);
  } catch (const std::bad_alloc&) {
    return Finish(error, kHoleErrorNoMask, 0);
  }
  // Saved now because KeepSmallOutlines redraws the same mask in place.
  SaveInspection(&holes, baseName, ".HolesMsk.bmp");
  try {
    if (KeepSmallOutlines(mask, static_cast<size_t>(search.maxContourPoints)) == 0)
      return Finish(error, kHoleErrorNothingSmall, 1);
  } catch (const cv::Exception&) {
    return Finish(error, kHoleErrorNoContours, 0);
  } catch (const std::bad_alloc&) {
    return Finish(error, kHoleErrorNoContours, 0);
  }
  SaveInspection(&holes, baseName, ".Holes.bmp");
  filler.Fill(mask);
  return Finish(error, 0, 1);
}

int FillSmallMaskHoles(SLWImage* image, int32_t plane, uint32_t maxContourPoints, float threshold) {
  if (image == nullptr || maxContourPoints == 0 || image->desc.ChnPerPx < 1 ||
      (image->desc.tChannel != LW_CH_BYTE && image->desc.tChannel != LW_CH_FLOAT))
    return 0;
  cv::Mat values = AnalysisPlaneMat(image, plane);
  if (values.empty()) return 0;
  const bool bytes = image->desc.tChannel == LW_CH_BYTE;
  try {
    cv::Mat first;
    // A single channel is used directly and shares the image's pixels; otherwise first is a copy
    // that has to be put back at the end.
    if (values.channels() == 1)
      first = values;
    else
      cv::extractChannel(values, first, 0);
    // 8-bit limits are whole numbers: threshold 0.5 gives 127.5, cut to 127, so 127 is a gap and
    // 128 is not. The clamp keeps thresholds outside 0 to 1 within the byte range.
    const double limit =
        bytes ? std::trunc(std::clamp(double(threshold) * 255.0, 0.0, 255.0)) : double(threshold);
    cv::Mat gaps = first <= limit;
    if (KeepSmallOutlines(gaps, maxContourPoints) == 0) return 1;
    // By now gaps holds the filled small outlines, so enclosed pixels above the limit are set as
    // well.
    first.setTo(bytes ? 255.0 : 1.0, gaps);
    if (values.channels() > 1) cv::insertChannel(first, values, 0);
  } catch (const cv::Exception&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

}  // namespace lw
