/*
 * Computes how much each display contributes to a pixel where several overlap.
 * ComputeDisplayBlendWeight runs once per display: it paints overlap codes, turns them into a
 * smoothed ramp and adds that to running totals in the shared work image. FinishDisplayBlendWeight
 * then divides the raw weight in plane 0 by the total and derives an attenuation from the number
 * of displays per pixel. Planes 1 (sum) and 2 (count) are only added to, so they must start at
 * zero and hold every display before the finish.
 */
#include "core/imaging/analysis/display_blend_weights.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/blend_ramps.h"
#include "core/imaging/analysis/blend_weight_steps.h"
#include "core/imaging/analysis/overlap_codes.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

namespace {

bool SameSize(const SLWImage* a, const SLWImage* b) {
  return a->desc.Width == b->desc.Width && a->desc.Height == b->desc.Height;
}

// Tests the format as well as the plane, because the callers go on to treat it as one float per
// pixel.
bool FloatGreyPlane(const SLWImage* image, int32_t plane) {
  return image->desc.tImage == LW_PF_FLOAT_GREY && AnalysisPlane(image, plane) != nullptr;
}

}  // namespace

int ComputeDisplayBlendWeight(int32_t weightPlane, const SLWImage* coverage, SLWImage* work,
                              int32_t display, SLWImage* code, int kind,
                              const SLWOverlapOrder* order, float dilation) {
  if (coverage == nullptr || work == nullptr || code == nullptr || coverage->desc.Width <= 0 ||
      coverage->desc.Height <= 0 || !FloatGreyPlane(coverage, display)) {
    return 0;
  }
  if (code->desc.tImage != LW_PF_GREY8 || AnalysisPlane(code, 0) == nullptr ||
      !SameSize(code, coverage)) {
    return 0;
  }
  // Planes 1 to 3 are sum, count and ramp scratch; a weight plane among them would be overwritten
  // or spoil the totals.
  if (!SameSize(work, coverage) || !FloatGreyPlane(work, 1) || !FloatGreyPlane(work, 2) ||
      !FloatGreyPlane(work, 3) || !FloatGreyPlane(work, weightPlane) || weightPlane == 1 ||
      weightPlane == 2 || weightPlane == 3) {
    return 0;
  }
  if (kind < kRampKindAll || kind > kRampKindVertical) return 0;
  try {
    const cv::Mat own = AnalysisPlaneMat(coverage, display);
    cv::Mat codes = AnalysisPlaneMat(code, 0);
    cv::Mat weight = AnalysisPlaneMat(work, weightPlane);
    cv::Mat sum = AnalysisPlaneMat(work, 1);
    cv::Mat count = AnalysisPlaneMat(work, 2);
    cv::Mat ramp = AnalysisPlaneMat(work, 3);
    const cv::Mat covered = CoverageMask(own, 0, kValidityThreshold);
    codes.setTo(kCodeUncovered);
    codes.setTo(kCodeOwnOnly, covered);
    cv::add(count, 1.0, count, covered);
    // A lone display has nothing to blend with, so it gets full weight wherever it covers and no
    // ramp is built.
    if (SLWImage::PlaneCount(coverage) == 1) {
      weight.setTo(0.0f);
      weight.setTo(1.0f, covered);
      cv::add(sum, 1.0, sum, covered);
      return 1;
    }
    int32_t value = kRampAllSides;
    // Without an order no side can be chosen for a neighbour, so each overlap keeps kRampAllSides
    // and the ramp goes by distance, whatever kind was asked for.
    if (order == nullptr) kind = kRampKindDistance;
    for (int32_t other = 0; other < SLWImage::PlaneCount(coverage); ++other) {
      if (other == display || AnalysisPlane(coverage, other) == nullptr) continue;
      if (order != nullptr) {
        // A pair for which the order yields no code paints nothing.
        if (GetOverlapRampCode(order, other, display, &value) != 1) continue;
        if (kind != kRampKindAll) GetOverlapRampCodeByPosition(order, display, &value, other, kind);
      }
      const cv::Mat otherCovered =
          CoverageMask(AnalysisPlaneMat(coverage, other), 0, kValidityThreshold);
      PaintOverlapCodes(codes, covered, otherCovered, static_cast<uint8_t>(value));
    }
    DilateCodes(codes, dilation);
    ramp.setTo(0.0f);
    // The count was already raised by now, so after -1 the totals no longer match and the
    // accumulation has to start again.
    if (BlendRampMapMat(codes, ramp, kind) != 1) return -1;
    SmoothOverlapRampMat(codes, ramp, weight);
    // Sum and weight are both limited to the display's own coverage, so the division in the finish
    // sees matching values.
    cv::add(sum, weight, sum, covered);
    cv::Mat uncovered;
    cv::bitwise_not(covered, uncovered);
    weight.setTo(0.0f, uncovered);
    return 1;
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
}

int FinishDisplayBlendWeight(SLWImage* result, const SLWImage* work) {
  if (result == nullptr || work == nullptr || work->desc.Width <= 0 || work->desc.Height <= 0 ||
      !FloatGreyPlane(work, 0) || !FloatGreyPlane(work, 1) || !FloatGreyPlane(work, 2)) {
    return 0;
  }
  const int32_t w = work->desc.Width, h = work->desc.Height;
  try {
    const cv::Mat raw = AnalysisPlaneMat(work, 0);
    const cv::Mat sum = AnalysisPlaneMat(work, 1);
    const cv::Mat count = AnalysisPlaneMat(work, 2);
    double largest = 0;
    cv::minMaxLoc(count, nullptr, &largest);
    // The largest number of displays on any pixel. A count that is not finite gives 0, which turns
    // the attenuation off everywhere.
    const float m = std::isfinite(largest) ? std::max(static_cast<float>(largest), 0.0f) : 0.0f;
    // A fitting result image is reused; otherwise it is made anew with at least two planes,
    // keeping a larger plane count.
    if (!(SameSize(result, work) && IsFloatImageWithPlane(result, 0, 3) &&
          AnalysisPlane(result, 1) != nullptr)) {
      const int32_t planes = std::max(SLWImage::PlaneCount(result), 2);
      if (CreateAnalysisImage(result, w, h, LW_PF_FLOAT_RGB, planes, 0) != 1) return -1;
    }
    // Read only now, since the image may just have been recreated with another channel count.
    const int32_t n = result->desc.ChnPerPx;
    cv::Mat out0 = AnalysisPlaneMat(result, 0);
    cv::Mat out1 = AnalysisPlaneMat(result, 1);
    for (int32_t y = 0; y < h; ++y) {
      const float* wr = raw.ptr<float>(y);
      const float* sr = sum.ptr<float>(y);
      const float* cr = count.ptr<float>(y);
      float* o0 = reinterpret_cast<float*>(out0.ptr(y));
      float* o1 = reinterpret_cast<float*>(out1.ptr(y));
      for (int32_t x = 0; x < w; ++x) {
        const float s = sr[x], c = cr[x];
        // Raw 0.3 of a total of 1.2 gives 0.25. As all displays divide by the same total, their
        // weights add up to 1 there; a vanishing total gives 0.
        const float weight = s > kPositiveThreshold ? wr[x] / s : 0.0f;
        // With m = 3, a pixel seen by one display gets sqrt(2/3), about 0.82, by two about 0.58
        // and by three 0. Uncovered pixels get 0 too. The test of m also keeps the division from a
        // zero.
        const float attenuation = c > kValidityThreshold && m > 0.0f
                                      ? std::sqrt(std::clamp((m - c) / m, 0.0f, 1.0f))
                                      : 0.0f;
        // Every channel takes the same value, including a fourth if the reused image has one.
        std::fill(o0 + x * n, o0 + (x + 1) * n, weight);
        std::fill(o1 + x * n, o1 + (x + 1) * n, attenuation);
      }
    }
    // Marked only once both planes are completely written, so an exception before this leaves them
    // unmarked.
    MarkAnalysisPlaneFilled(result, 0);
    MarkAnalysisPlaneFilled(result, 1);
    return 1;
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
}

}  // namespace lw
