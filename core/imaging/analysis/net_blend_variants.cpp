/*
 * Scales a result image by a factor computed from overlapping coverage measures. Each variant
 * takes the same path: Accept checks the inputs, a single coverage returns 1 with the result
 * untouched, a factor is built per camera pixel from plane 1 of the coverages and smoothed within
 * the own coverage (entry 0), and ApplyFactor samples it where each projector pixel maps to. The
 * variants differ in how they build the factor and how they apply it. They return 1 when done, 0
 * for refused input and -1 when an allocation or OpenCV throws.
 */
#include "core/imaging/analysis/net_blend_variants.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <opencv2/core.hpp>
#include <vector>

#include "core/imaging/analysis/blend_weight_steps.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/analysis/sampling_kernels.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

namespace {

// Tells Accept whether to check the brightness list; a variant that ignores brightness also takes
// a null list.
enum class Needs { kBrightness, kNoBrightness };

// At least three channels are required because ApplyFactor reads x, y and the validity from the
// first three.
bool FloatMap(const SLWImage* image) {
  return image != nullptr && image->desc.Width > 0 && image->desc.Height > 0 &&
         image->desc.ChnPerPx > 2 && IsFloatImageWithPlane(image, 0, 3);
}

// The measure is plane 1, hence at least two planes. With own given the sizes must match too,
// since the factor loops index all measures with the same x and y.
bool MeasurePlane(const SLWImage* c, const SLWImage* own) {
  return c != nullptr && SLWImage::PlaneCount(c) >= 2 && AnalysisPlane(c, 1) != nullptr &&
         c->desc.tImage == LW_PF_FLOAT_GREY &&
         (own == nullptr ||
          (c->desc.Width == own->desc.Width && c->desc.Height == own->desc.Height));
}

// The map and the result must have the same size because ApplyFactor walks both with one pair of
// indices, and the list must not be empty because entry 0 is read as the own measure.
bool Accept(const SLWImage* p, const SLWImage* r, const SLWImageList* c, const SLWFloatList* f,
            Needs needs) {
  if (!FloatMap(p) || !FloatMap(r) || r->desc.Width != p->desc.Width ||
      r->desc.Height != p->desc.Height || c == nullptr || c->count <= 0) {
    return false;
  }
  const SLWImage* own = c->data[0];
  if (!MeasurePlane(own, nullptr) || own->desc.Width <= 0 || own->desc.Height <= 0) return false;
  for (int32_t i = 1; i < c->count; ++i) {
    if (!MeasurePlane(c->data[i], own)) return false;
  }
  // One brightness per coverage. The first is a divisor in the ramps, so it must be above the
  // threshold; the negated comparison refuses NaN as well.
  if (needs == Needs::kBrightness) {
    if (f == nullptr || f->count != c->count || f->data == nullptr ||
        !(f->data[0] > kPositiveThreshold)) {
      return false;
    }
  }
  return true;
}

cv::Mat Measure(const SLWImageList* c, int32_t i) {
  return FiniteCoverage(AnalysisPlaneMat(c->data[i], 1), 0, -std::numeric_limits<float>::max());
}

// Applies the smoothed factor to every valid, inside projector pixel where the masked sample
// (mask: the own measure above 1e-7) succeeds.
void ApplyFactor(const SLWImage* p, SLWImage* r, const cv::Mat& factor, const cv::Mat& own,
                 const std::function<float(float r, float s)>& change) {
  const int32_t w = p->desc.Width, h = p->desc.Height, n = p->desc.ChnPerPx, nr = r->desc.ChnPerPx;
  const int32_t wc = factor.cols, hc = factor.rows;
  const cv::Mat map = AnalysisPlaneMat(p, 0);
  SLWImageBuffer* out = AnalysisPlane(r, 0);
  for (int32_t y = 0; y < h; ++y) {
    const float* q = map.ptr<float>(y);
    float* o = reinterpret_cast<float*>(out->rows[y]);
    for (int32_t x = 0; x < w; ++x, q += n) {
      // Skipped pixels, here and below, keep the value they had in the result.
      if (!(q[2] > kValidityThreshold)) continue;
      // Normalised positions are scaled to the factor's size: 0.5 in a factor 640 wide gives 320.
      const float sx = q[0] * static_cast<float>(wc), sy = q[1] * static_cast<float>(hc);
      if (!sampling::Inside(sx, sy, wc, hc)) continue;
      const sampling::Corners c = sampling::CornersOf(sx, sy, wc, hc);
      float s = 0;
      // The own measure serves as the mask, so zeros of the factor outside the own coverage do not
      // pull down samples at its edge.
      if (!sampling::MaskedBilinear(factor.data, factor.step, own.data, own.step, c,
                                    kPositiveThreshold, &s)) {
        continue;
      }
      for (int32_t k = 0; k < nr; ++k) o[x * nr + k] = change(o[x * nr + k], s);
    }
  }
}

// Smallest positive blend measure among the other cores, then own / (that + own), smoothed
// over the own coverage.
cv::Mat RatioFactor(const SLWImageList* c, const cv::Mat& own) {
  // Starts from entry 1, so the list needs at least two entries; the callers return early for a
  // single one.
  cv::Mat t = Measure(c, 1);
  for (int32_t i = 2; i < c->count; ++i) {
    const cv::Mat other = Measure(c, i);
    for (int y = 0; y < t.rows; ++y) {
      float* tr = t.ptr<float>(y);
      const float* o = other.ptr<float>(y);
      for (int x = 0; x < t.cols; ++x) {
        if (!(o[x] > kPositiveThreshold)) continue;
        // A value that is not positive is replaced by the first positive one, a positive one only
        // by a smaller or equal one: 0, 5, 3 ends as 3.
        if (tr[x] > kPositiveThreshold && o[x] > tr[x]) continue;
        tr[x] = o[x];
      }
    }
  }
  for (int y = 0; y < t.rows; ++y) {
    float* tr = t.ptr<float>(y);
    const float* o = own.ptr<float>(y);
    // An own measure of 3 against 1 gives 0.75. Where the other measure is 0 the ratio is 1, and
    // outside the own coverage the factor is 0.
    for (int x = 0; x < t.cols; ++x)
      tr[x] = o[x] > kPositiveThreshold ? o[x] / (tr[x] + o[x]) : 0.0f;
  }
  SmoothMatMasked(t, own, kPositiveThreshold, 5);
  return t;
}

// Index of the first camera pixel (row order) in the overlap of own and other; -1 for none.
int64_t FirstOverlap(const cv::Mat& own, const cv::Mat& other) {
  for (int y = 0; y < own.rows; ++y) {
    const float* a = own.ptr<float>(y);
    const float* b = other.ptr<float>(y);
    for (int x = 0; x < own.cols; ++x) {
      if (a[x] > kPositiveThreshold && b[x] > kPositiveThreshold) {
        // Widened before the multiplication so a large image cannot overflow; callers split the
        // index again with / and % by the column count.
        return static_cast<int64_t>(y) * own.cols + x;
      }
    }
  }
  return -1;
}

// Calls visit(own, other, factor&) for every camera pixel from index `from` on.
template <typename Visit>
void FromOn(const cv::Mat& own, const cv::Mat& other, cv::Mat& t, int64_t from, Visit visit) {
  // The start column applies to the first row only, later rows begin at 0. The index must not be
  // negative, so callers skip a pair for which FirstOverlap gave -1.
  const int w = own.cols;
  for (int y = static_cast<int>(from / w); y < own.rows; ++y) {
    const float* a = own.ptr<float>(y);
    const float* b = other.ptr<float>(y);
    float* f = t.ptr<float>(y);
    for (int x = y == from / w ? static_cast<int>(from % w) : 0; x < w; ++x)
      visit(a[x], b[x], f[x]);
  }
}

bool Overlap(float own, float other) {
  return own > kPositiveThreshold && other > kPositiveThreshold;
}

// Turns a failed allocation or an OpenCV error into -1, distinct from the 0 of refused input;
// other exceptions pass through.
template <typename Body>
int Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
}

}  // namespace

int ApplyNetBlendRatio(const SLWImage* pointMap, SLWImage* result, const SLWImageList* coverages,
                       const SLWFloatList* brightness) {
  (void)brightness;
  if (!Accept(pointMap, result, coverages, nullptr, Needs::kNoBrightness)) return 0;
  // With no other coverage there is nothing to share, and RatioFactor would read a missing entry
  // 1.
  if (coverages->count == 1) return 1;
  return Guarded([&] {
    const cv::Mat own = Measure(coverages, 0);
    const cv::Mat t = RatioFactor(coverages, own);
    ApplyFactor(pointMap, result, t, own, [](float r, float s) { return r * s; });
    return 1;
  });
}

int ApplyNetBlendBrightnessMix(const SLWImage* pointMap, SLWImage* result,
                               const SLWImageList* coverages, const SLWFloatList* brightness) {
  if (!Accept(pointMap, result, coverages, brightness, Needs::kBrightness)) return 0;
  if (coverages->count == 1) return 1;
  return Guarded([&] {
    const cv::Mat own = Measure(coverages, 0);
    const cv::Mat t = RatioFactor(coverages, own);
    // Mean brightness of the others; the count is at least 2 here, so the divisor is not 0.
    float b = 0;
    for (int32_t i = 1; i < brightness->count; ++i) b += brightness->data[i];
    b /= static_cast<float>(brightness->count - 1);
    // At most 1: an own brightness of 50 against a mean of 100 gives 0.5, and a brighter own one
    // gives 1.
    const float j = b > brightness->data[0] ? brightness->data[0] / b : 1.0f;
    // The added term is largest at s = 0.5 and vanishes at 0 and 1. With r = 1, s = 0.5 and j =
    // 0.5 the result is 0.5 + 0.125 = 0.625.
    ApplyFactor(pointMap, result, t, own,
                [j](float r, float s) { return r * s + s * (1.0f - s) * j; });
    return 1;
  });
}

int ApplyNetBlendPairRamp(const SLWImage* pointMap, SLWImage* result, const SLWImageList* coverages,
                          const SLWFloatList* brightness) {
  if (!Accept(pointMap, result, coverages, brightness, Needs::kBrightness)) return 0;
  if (coverages->count == 1) return 1;
  return Guarded([&] {
    const cv::Mat own = Measure(coverages, 0);
    // t0 holds the ratio for the current pair, t1 collects the result over the pairs.
    cv::Mat t0(own.size(), CV_32F), t1(own.size(), CV_32F, cv::Scalar(0));
    const float f0 = brightness->data[0];
    for (int32_t i = 1; i < coverages->count; ++i) {
      const float fi = brightness->data[i];
      const cv::Mat other = Measure(coverages, i);
      const int64_t a = FirstOverlap(own, other);
      if (a < 0 || !(fi > kPositiveThreshold)) continue;
      // Cleared for each pair so that ratios of the previous one do not count again.
      t0.setTo(0.0f);
      FromOn(own, other, t0, a, [](float o, float q, float& f) {
        if (Overlap(o, q)) f = o / (q + o);
      });
      // t1 is walked alongside t0: the same layout, the same start.
      const int w = own.cols;
      for (int y = static_cast<int>(a / w); y < own.rows; ++y) {
        const float* p0 = t0.ptr<float>(y);
        float* p1 = t1.ptr<float>(y);
        for (int x = y == a / w ? static_cast<int>(a % w) : 0; x < w; ++x) {
          if (!(p0[x] > kPositiveThreshold)) continue;
          if (f0 > fi) {
            // The ratio range from ii to 1 is stretched to 0 to 1. With f0 = 100 and fi = 50 both
            // hh and ii are 0.5, so a ratio of 0.75 becomes 0.5.
            const float hh = fi / f0, ii = 1.0f - hh;
            p1[x] = p0[x] <= ii ? 0.0f : std::max(p1[x], (p0[x] - ii) / hh);
          } else {
            p1[x] = std::max(p1[x], p0[x]);
          }
        }
      }
    }
    SmoothMatMasked(t1, own, kPositiveThreshold, 5);
    // The exponent leaves 0 and 1 as they are and lowers what lies between: 0.5 becomes about
    // 0.41.
    ApplyFactor(pointMap, result, t1, own, [](float r, float s) { return r * std::pow(s, 1.3f); });
    return 1;
  });
}

int ApplyNetBlendDistanceRamp(const SLWImage* pointMap, SLWImage* result,
                              const SLWImageList* coverages, const SLWFloatList* brightness,
                              float factor) {
  if (!Accept(pointMap, result, coverages, brightness, Needs::kBrightness)) return 0;
  if (coverages->count == 1) return 1;
  return Guarded([&] {
    const cv::Mat own = Measure(coverages, 0);
    // Starts at 1 and can only fall, so own pixels that overlap no other coverage hold 1 until the
    // smoothing.
    cv::Mat t(own.size(), CV_32F, cv::Scalar(1.0));
    float f = factor;
    // Written as a negated comparison so that NaN also becomes 0.01.
    if (!(f >= 0.01f)) f = 0.01f;
    if (f > 1.0f) f = 1.0f;
    const float f0 = brightness->data[0];
    for (int32_t i = 1; i < coverages->count; ++i) {
      const float fi = brightness->data[i];
      const cv::Mat other = Measure(coverages, i);
      const int64_t a = FirstOverlap(own, other);
      if (a < 0 || !(fi > kPositiveThreshold)) continue;
      // The own measure at the first shared pixel seeds both ends of the range, which the pass
      // below widens over the whole overlap.
      const float start = own.ptr<float>(static_cast<int>(a / own.cols))[a % own.cols];
      float hi = start, lo = start;
      FromOn(own, other, t, a, [&](float o, float q, float&) {
        if (!Overlap(o, q)) return;
        hi = std::max(hi, o);
        lo = std::min(lo, o);
      });
      // The lower limit of 1 prevents a division by zero when the own measure is constant over the
      // overlap. With lo = 0, hi = 40 and f = 0.5, q is 20 and a measure of 10 lies halfway up the
      // ramp.
      const float q = std::max((hi - lo) * f, 1.0f);
      if (fi < f0) {
        // A dimmer partner shifts the ramp: for fi / f0 = 0.5 the factor stays 0 up to g = 0.5 and
        // reaches 0.5 at g = 0.75. The smallest value over all pairs is kept.
        const float hh = fi / f0, ii = 1.0f - hh;
        FromOn(own, other, t, a, [&](float o, float other, float& v) {
          if (!(o > kPositiveThreshold)) return;
          const float g = std::min(1.0f, (o - lo) / q);
          if (other > kPositiveThreshold) v = g > ii ? std::min(v, (g - ii) / hh) : 0.0f;
        });
      } else {
        // No cap at 1 is needed here because v is never above 1 and the minimum is taken.
        FromOn(own, other, t, a, [&](float o, float other, float& v) {
          if (Overlap(o, other)) v = std::min(v, (o - lo) / q);
        });
      }
    }
    SmoothMatMasked(t, own, kPositiveThreshold, 5);
    ApplyFactor(pointMap, result, t, own, [](float r, float s) { return r * std::pow(s, 1.3f); });
    return 1;
  });
}

// Any mode other than 1, 2 and 4 takes the plain ratio, and factor matters to mode 2 alone. The
// variant's return value is passed on, including -1.
int MergeBlendGroup(int mode, const SLWImage* pointMap, SLWImage* result,
                    const SLWImageList* coverages, const SLWFloatList* brightness, float factor) {
  switch (mode) {
    case 1:
      return ApplyNetBlendPairRamp(pointMap, result, coverages, brightness);
    case 2:
      return ApplyNetBlendDistanceRamp(pointMap, result, coverages, brightness, factor);
    case 4:
      return ApplyNetBlendBrightnessMix(pointMap, result, coverages, brightness);
    default:
      return ApplyNetBlendRatio(pointMap, result, coverages, brightness);
  }
}

}  // namespace lw
