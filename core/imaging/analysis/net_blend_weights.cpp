/*
 * Turns the camera-space coverages of a group of cores into weights per projector pixel for the
 * core in entry 0. Coverages are first summed and counted per camera pixel; the point map then
 * samples those images into the result, and gaps are grown from confident neighbours. A lone core
 * skips all of this.
 */
#include "core/imaging/analysis/net_blend_weights.h"

#include <new>
#include <opencv2/core.hpp>

#include "core/imaging/analysis/blend_weight_steps.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

namespace {

bool UsableNetPointMap(const SLWImage* map) {
  return map != nullptr && map->desc.Width > 0 && map->desc.Height > 0 &&
         IsFloatImageWithPlane(map, 0, 3);
}

}  // namespace

int ComputeNetBlendWeights(const SLWImageList* coverages, int* error, SLWImage* result,
                           const SLWImage* pointMap, int fill) {
  int scratch = 0;
  int& err = error != nullptr ? *error : scratch;
  if (!UsableNetPointMap(pointMap) || result == nullptr) {
    err = kAnalysisInvalidInput;
    return 0;
  }
  if (coverages == nullptr || coverages->count <= 0 || coverages->data[0] == nullptr ||
      SLWImage::GetPlane(coverages->data[0], 0) == nullptr) {
    err = kAnalysisNoCoverage;
    return 0;
  }
  const SLWImage* own = coverages->data[0];
  if (own->desc.Width <= 0 || own->desc.Height <= 0 || own->desc.tImage != LW_PF_FLOAT_GREY ||
      AnalysisPlane(own, 0) == nullptr) {
    err = kAnalysisInvalidInput;
    return 0;
  }
  for (int32_t i = 1; i < coverages->count; ++i) {
    const SLWImage* c = coverages->data[i];
    if (c == nullptr || AnalysisPlane(c, 0) == nullptr || c->desc.Width != own->desc.Width ||
        c->desc.Height != own->desc.Height || c->desc.tImage != own->desc.tImage) {
      err = kAnalysisInvalidInput;
      return 0;
    }
  }
  const int32_t w = pointMap->desc.Width, h = pointMap->desc.Height;
  // Every refusal returns before this point, so a return of 0 leaves the caller's result
  // untouched.
  if (CreateAnalysisImage(result, w, h, LW_PF_FLOAT_RGB, 2, 1) != 1) {
    err = kAnalysisNoScratchImage;
    return -1;
  }
  if (coverages->count == 1) {
    // The point map's values are not read here, so invalid points get weight 1 too; plane 1 keeps
    // its zero fill.
    AnalysisPlaneMat(result, 0).setTo(cv::Scalar::all(1.0));
    MarkAnalysisPlaneFilled(result, 0);
    MarkAnalysisPlaneFilled(result, 1);
    err = kAnalysisDone;
    return 1;
  }
  try {
    const int wc = own->desc.Width, hc = own->desc.Height;
    cv::Mat sum(hc, wc, CV_32F, cv::Scalar(0)), count(hc, wc, CV_32F, cv::Scalar(0));
    cv::Mat ownCoverage;
    for (int32_t i = 0; i < coverages->count; ++i) {
      // Infinite coverage has to count as uncovered, or one such pixel would make the sum
      // infinite.
      cv::Mat c = FiniteCoverage(AnalysisPlaneMat(coverages->data[i], 0), 0, kPositiveThreshold);
      cv::Mat covered;
      cv::compare(c, kPositiveThreshold, covered, cv::CMP_GT);
      cv::add(sum, c, sum, covered);
      cv::add(count, 1.0, count, covered);
      if (i == 0) ownCoverage = c;
    }
    double largest = 0;
    cv::minMaxLoc(count, nullptr, &largest);
    if (largest > 1) {
      const float m = static_cast<float>(largest);
      cv::Mat covering;
      cv::compare(count, kValidityThreshold, covering, cv::CMP_GT);
      // With m = 3, pixels seen by 1, 2 and 3 cores get 1, 0.5 and 0. The masked copy keeps
      // uncovered pixels at 0, where the formula alone gives 1.5. Without overlap m would be 1 and
      // the divisor 0, hence the test above.
      cv::Mat measure = (m - count) / (m - 1.0f);
      count.setTo(0.0f);
      measure.copyTo(count, covering);
    }
    cv::Mat z0(h, w, CV_32F);
    const WeightSources sources{count, sum, ownCoverage, ownCoverage, kPositiveThreshold};
    SampleWeightsThroughMap(pointMap, sources, result, z0, fill);
    cv::Mat weights = AnalysisPlaneMat(result, 0);
    // Works in place on plane 0: an unsampled pixel beside a weight of 0.5 becomes 0.5^1.2, about
    // 0.435.
    GrowConfidentWeights(weights, z0, nullptr);
    MarkAnalysisPlaneFilled(result, 0);
    MarkAnalysisPlaneFilled(result, 1);
    err = kAnalysisDone;
    return 1;
  } catch (const std::bad_alloc&) {
  } catch (const cv::Exception&) {
  }
  SLWImage::ZeroPlanes(result);
  err = kAnalysisNoScratchImage;
  return -1;
}

}  // namespace lw
