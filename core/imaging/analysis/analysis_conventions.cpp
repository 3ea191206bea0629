/*
 * Gives analysis code one guarded way to reach image planes, and builds two per-pixel jobs on it:
 * colouring each pixel by how many point maps have a point there, and turning one float channel
 * into an 8-bit mask. AnalysisPlane is the gate, and both jobs pass it before they lay a matrix
 * over a plane's memory. They write through that matrix straight into the image and mark the plane
 * as filled last, after the pixels are in place.
 */
#include "core/imaging/analysis/analysis_conventions.h"

#include <algorithm>
#include <new>
#include <opencv2/core.hpp>
#include <vector>

#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

// A result other than null means that the index exists and the plane agrees with the image's
// description, so its rows can be walked by that description.
SLWImageBuffer* AnalysisPlane(const SLWImage* image, int32_t index) {
  if (image == nullptr || index < 0 || index >= image->planes.count) return nullptr;
  SLWImageBuffer* plane = image->planes.data[index];
  return PlaneMatchesDesc(image->desc, plane) ? plane : nullptr;
}

cv::Mat AnalysisPlaneMat(const SLWImage* image, int32_t index) {
  // The matrix shares the image's pixels, so writing to it fills the plane, and the image must
  // outlive it.
  return PlaneMat(image, index);
}

bool IsFloatImageWithPlane(const SLWImage* image, int32_t index, int32_t minChannels) {
  return image != nullptr && image->desc.tChannel == LW_CH_FLOAT &&
         image->desc.ChnPerPx >= minChannels && AnalysisPlane(image, index) != nullptr;
}

int CreateAnalysisImage(SLWImage* image, int32_t width, int32_t height, int32_t format,
                        int32_t planeCount, int zero) {
  if (image == nullptr) return 0;
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, width, height, format, planeCount, 0, 0, 0) != 1) return 0;
  if (SLWImage::Create(image, &desc, zero) != 1) return 0;
  // Success promises that each plane passes AnalysisPlane, so callers can use them without asking
  // again.
  for (int32_t i = 0; i < planeCount; ++i) {
    if (AnalysisPlane(image, i) == nullptr) return 0;
  }
  return 1;
}

bool HasPlaneOfLayout(const SLWImage* image, int32_t index, int32_t width, int32_t height,
                      int32_t format) {
  return image != nullptr && image->desc.Width == width && image->desc.Height == height &&
         image->desc.tImage == format && AnalysisPlane(image, index) != nullptr;
}

void MarkAnalysisPlaneFilled(SLWImage* image, int32_t index) {
  SLWImageBuffer* plane = AnalysisPlane(image, index);
  if (plane != nullptr) plane->state = 1;
}

namespace {

// Three channels are the minimum because the third float of each pixel is the one compared with
// the threshold.
bool UsablePointMap(const SLWImage* map, const SLWImageDesc& out) {
  return map->desc.Width == out.Width && map->desc.Height == out.Height &&
         IsFloatImageWithPlane(map, 0, 3);
}

}  // namespace

// Returns 1 when done, 0 for unusable input and -1 when memory runs out or OpenCV fails. A null
// list counts as an empty one, and null entries in it are passed over.
int BuildOverlapCountImage(SLWImage* output, const SLWImageList* pointMaps, int32_t plane,
                           const float* startColour, const float* endColour, float threshold) {
  if (output == nullptr || AnalysisPlane(output, plane) == nullptr || output->desc.Width <= 0 ||
      output->desc.Height <= 0) {
    return 0;
  }
  const int32_t count = pointMaps != nullptr ? pointMaps->count : 0;
  // All maps are checked before any counting, so one of the wrong size or format leaves the output
  // untouched.
  for (int32_t i = 0; i < count; ++i) {
    const SLWImage* map = pointMaps->data[i];
    if (map != nullptr && !UsablePointMap(map, output->desc)) return 0;
  }
  const int32_t w = output->desc.Width, h = output->desc.Height;
  try {
    cv::Mat counts(h, w, CV_32S, cv::Scalar(0));
    for (int32_t i = 0; i < count; ++i) {
      const SLWImage* map = pointMaps->data[i];
      if (map == nullptr) continue;
      const cv::Mat m = AnalysisPlaneMat(map, 0);
      const int n = map->desc.ChnPerPx;
      for (int32_t y = 0; y < h; ++y) {
        const float* p = m.ptr<float>(y);
        int32_t* c = counts.ptr<int32_t>(y);
        // Each map adds at most 1 per pixel. A NaN compares false and so does not count.
        for (int32_t x = 0; x < w; ++x) c[x] += p[x * n + 2] > threshold ? 1 : 0;
      }
    }
    double largest = 0;
    cv::minMaxLoc(counts, nullptr, &largest);
    if (output->desc.tChannel != LW_CH_FLOAT) return 1;
    const int32_t n = static_cast<int32_t>(largest);
    static const float kStart[4] = {0, 0, 0, 1};
    static const float kEnd[4] = {1, 1, 1, 1};
    const float* start = startColour != nullptr ? startColour : kStart;
    const float* end = endColour != nullptr ? endColour : kEnd;
    // One entry of four floats for each count from 0 to n, so the count itself is the index. With
    // no points at all n is 0, the loop below does not run and nothing is divided by zero.
    std::vector<float> table(static_cast<size_t>(n + 1) * 4);
    std::copy(start, start + 4, table.begin());
    for (int32_t j = 1; j <= n; ++j) {
      // The start colour serves count 0 alone; higher counts scale the end colour, whose fourth
      // value stays as it is. With n = 4 and the default white, a count of 1 gives 0.25 in the
      // first three.
      const float f = static_cast<float>(j) / static_cast<float>(n);
      float* e = &table[static_cast<size_t>(j) * 4];
      e[0] = end[0] * f;
      e[1] = end[1] * f;
      e[2] = end[2] * f;
      e[3] = end[3];
    }
    // An output with fewer than four channels takes the first ones of the colour; channels beyond
    // the fourth are left as they were.
    const int32_t channels = std::min(output->desc.ChnPerPx, 4);
    const int32_t stride = output->desc.ChnPerPx;
    cv::Mat out = AnalysisPlaneMat(output, plane);
    for (int32_t y = 0; y < h; ++y) {
      const int32_t* c = counts.ptr<int32_t>(y);
      float* o = out.ptr<float>(y);
      for (int32_t x = 0; x < w; ++x) {
        const float* e = &table[static_cast<size_t>(c[x]) * 4];
        for (int32_t k = 0; k < channels; ++k) o[x * stride + k] = e[k];
      }
    }
    MarkAnalysisPlaneFilled(output, plane);
    return 1;
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
}

int ThresholdChannelToMask(SLWImage* mask, const SLWImage* source, int32_t channel,
                           float threshold) {
  if (mask == nullptr || !IsFloatImageWithPlane(source, 0, 1) || channel < 0 ||
      channel >= source->desc.ChnPerPx) {
    return 0;
  }
  const int32_t w = source->desc.Width, h = source->desc.Height;
  // A mask that already fits is used again; any other is created anew in the source's size.
  if (AnalysisPlane(mask, 0) == nullptr || mask->desc.Width != w || mask->desc.Height != h ||
      mask->desc.tImage != LW_PF_GREY8) {
    if (CreateAnalysisImage(mask, w, h, LW_PF_GREY8, 1, 1) != 1) return 0;
  }
  SLWImageBuffer::Clear(AnalysisPlane(mask, 0));
  const cv::Mat src = AnalysisPlaneMat(source, 0);
  cv::Mat dst = AnalysisPlaneMat(mask, 0);
  const int32_t n = source->desc.ChnPerPx;
  for (int32_t y = 0; y < h; ++y) {
    // The row pointer is moved to the wanted channel once, so steps of n stay on it: with three
    // channels and channel 2 the floats read are 2, 5, 8.
    const float* s = src.ptr<float>(y) + channel;
    uint8_t* d = dst.ptr<uint8_t>(y);
    for (int32_t x = 0; x < w; ++x) d[x] = s[x * n] > threshold ? kMaskOn : 0;
  }
  MarkAnalysisPlaneFilled(mask, 0);
  return 1;
}

}  // namespace lw
