/*
 * Samples, smooths and repairs float maps, reached through row pointers, image headers or OpenCV
 * matrices. The samplers share one path: check the position, find the four corners and fractions,
 * replace masked corners where there is a mask, then blend. SmoothMatMasked is the masked window
 * mean behind both SmoothPlaneMasked and SmoothDisplacementField, and the latter reads the
 * direction and length form that ComputeDisplacementField writes. RegulariseLengths runs its
 * statistics, marking and repair as separate passes that hand results on through planes of the
 * image. Nothing is kept between calls, and the functions that change an image do so in place.
 */
#include "core/imaging/analysis/point_map_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/sampling_kernels.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

namespace {

void Zero(float* out, int32_t n) {
  if (out != nullptr && n > 0) std::fill(out, out + n, 0.0f);
}

// Tests the pointer array and the sizes only; the individual row pointers are the caller's
// responsibility.
bool RowsUsable(const uint8_t* const* rows, int32_t width, int32_t height, int32_t n,
                const float* out) {
  return rows != nullptr && out != nullptr && width > 0 && height > 0 && n > 0;
}

template <typename T>
const T* PixelAt(const uint8_t* const* rows, int32_t x, int32_t y, int32_t n) {
  // Widening x before the multiplication keeps the channel offset from overflowing 32 bits.
  return reinterpret_cast<const T*>(rows[y]) + static_cast<ptrdiff_t>(x) * n;
}

template <typename T>
int SampleRows(const uint8_t* const* rows, int32_t width, int32_t height, int32_t n, float x,
               float y, float* out, float scale) {
  // Unusable arguments leave out unwritten, while a position outside the image zeroes all n
  // channels.
  if (!RowsUsable(rows, width, height, n, out)) return 0;
  if (!sampling::Inside(x, y, width, height)) {
    Zero(out, n);
    return 0;
  }
  const sampling::Corners c = sampling::CornersOf(x, y, width, height);
  const T* p00 = PixelAt<T>(rows, c.x0, c.y0, n);
  const T* p10 = PixelAt<T>(rows, c.x1, c.y0, n);
  const T* p01 = PixelAt<T>(rows, c.x0, c.y1, n);
  const T* p11 = PixelAt<T>(rows, c.x1, c.y1, n);
  for (int32_t k = 0; k < n; ++k) {
    // Scaling each corner before the blend lets one template serve both element types: float rows
    // pass 1, 8-bit rows 1/255.
    out[k] = sampling::Blend(static_cast<float>(p00[k]) * scale, static_cast<float>(p10[k]) * scale,
                             static_cast<float>(p01[k]) * scale, static_cast<float>(p11[k]) * scale,
                             c.fx, c.fy);
  }
  return 1;
}

// A positive widthStep is required because the samplers convert it to size_t, where a negative
// step would become a huge offset.
bool FloatHeader(const SLWIplHeader* h) {
  return h != nullptr && h->depth == kIplDepth32F && h->imageData != nullptr && h->width > 0 &&
         h->height > 0 && h->nChannels > 0 && h->widthStep > 0;
}

}  // namespace

int SampleMapBilinear(const uint8_t* const* rows, int32_t width, int32_t height, int32_t n, float x,
                      float y, float* out) {
  return SampleRows<float>(rows, width, height, n, x, y, out, 1.0f);
}

// Results lie in 0 to 1: halfway between bytes 51 and 102 the blend of 0.2 and 0.4 gives 0.3.
int SampleMapBilinearU8(const uint8_t* const* rows, int32_t width, int32_t height, int32_t n,
                        float x, float y, float* out) {
  return SampleRows<uint8_t>(rows, width, height, n, x, y, out, 1.0f / 255.0f);
}

int SampleMapBilinearMasked(const uint8_t* const* rows, const uint8_t* const* maskRows,
                            int32_t width, int32_t height, int32_t n, float x, float y,
                            float* out) {
  // Without a mask every corner counts as inside, which is the plain sampler.
  if (maskRows == nullptr) return SampleMapBilinear(rows, width, height, n, x, y, out);
  if (!RowsUsable(rows, width, height, n, out)) return 0;
  if (!sampling::Inside(x, y, width, height)) {
    Zero(out, n);
    return 0;
  }
  const sampling::Corners c = sampling::CornersOf(x, y, width, height);
  // The corner (x0, y0) has to be inside because it is the last fallback for the other three.
  // Values below 129 are the complement of the test above 128 used for those corners.
  if (maskRows[c.y0][c.x0] < 129) {
    Zero(out, n);
    return 0;
  }
  const bool f1 = maskRows[c.y0][c.x1] > 128;
  const bool f2 = maskRows[c.y1][c.x0] > 128;
  const bool f3 = maskRows[c.y1][c.x1] > 128;
  const float* p00 = PixelAt<float>(rows, c.x0, c.y0, n);
  const float* p10 = f1 ? PixelAt<float>(rows, c.x1, c.y0, n) : p00;
  const float* p01 = PixelAt<float>(rows, c.x0, c.y1, n);
  const float* p11 = PixelAt<float>(rows, c.x1, c.y1, n);
  // In the lower row one inside corner stands in for the other; with neither inside, the lower row
  // copies the upper and fy loses its effect. With P00 = 2 and P01 = 6 inside, both right corners
  // outside and fx = fy = 0.5, the rows become 2, 2 and 6, 6 and the result is 4.
  if (f2 && !f3) {
    p11 = p01;
  } else if (!f2 && f3) {
    p01 = p11;
  } else if (!f2 && !f3) {
    p01 = p00;
    p11 = p10;
  }
  for (int32_t k = 0; k < n; ++k)
    out[k] = sampling::Blend(p00[k], p10[k], p01[k], p11[k], c.fx, c.fy);
  return 1;
}

int SampleIplBilinear(const SLWIplHeader* image, float x, float y, float* out) {
  if (out == nullptr) return 0;
  if (!FloatHeader(image)) {
    // The channel count of an unusable header cannot be relied on, so only the first value is
    // cleared.
    out[0] = 0.0f;
    return 0;
  }
  const int32_t n = image->nChannels;
  if (!sampling::Inside(x, y, image->width, image->height)) {
    Zero(out, n);
    return 0;
  }
  const sampling::Corners c = sampling::CornersOf(x, y, image->width, image->height);
  for (int32_t k = 0; k < n; ++k) {
    out[k] = sampling::Bilinear(image->imageData, static_cast<size_t>(image->widthStep), n, c, k);
  }
  return 1;
}

int SampleIplBilinearMasked(const SLWIplHeader* image, const SLWIplHeader* mask, float x, float y,
                            float threshold, float* out) {
  if (out == nullptr) return 0;
  // Cleared before the tests so that each refusal below leaves the first channel at 0; further
  // channels keep what the caller had in them.
  out[0] = 0.0f;
  if (!FloatHeader(image) || !FloatHeader(mask) || mask->width != image->width ||
      mask->height != image->height || mask->nChannels != 1 ||
      !sampling::Inside(x, y, image->width, image->height)) {
    return 0;
  }
  const int32_t n = image->nChannels;
  const sampling::Corners c = sampling::CornersOf(x, y, image->width, image->height);
  const size_t ms = static_cast<size_t>(mask->widthStep);
  const float* m0 = sampling::Row(mask->imageData, ms, c.y0);
  const float* m1 = sampling::Row(mask->imageData, ms, c.y1);
  // Written as a negated comparison so that a NaN in the mask also counts as outside.
  if (!(m0[c.x0] > threshold)) return 0;
  const size_t s = static_cast<size_t>(image->widthStep);
  const float* r0 = sampling::Row(image->imageData, s, c.y0);
  const float* r1 = sampling::Row(image->imageData, s, c.y1);
  const bool in10 = m0[c.x1] > threshold, in01 = m1[c.x0] > threshold, in11 = m1[c.x1] > threshold;
  // Each outside corner takes P00 here, unlike SampleMapBilinearMasked, which first looks to its
  // neighbour in the lower row. With P00 = 2 and P01 = 6 inside, the right corners outside and
  // both fractions 0.5, the rows blend to 2 and 4 and the result is 3.
  for (int32_t k = 0; k < n; ++k) {
    const float p00 = r0[c.x0 * n + k];
    const float p10 = in10 ? r0[c.x1 * n + k] : p00;
    const float p01 = in01 ? r1[c.x0 * n + k] : p00;
    const float p11 = in11 ? r1[c.x1 * n + k] : p00;
    out[k] = sampling::Blend(p00, p10, p01, p11, c.fx, c.fy);
  }
  return 1;
}

// Gets the mean as the ratio of two box sums, one of the values with outside pixels set to 0 and
// one of the inside flags, so the cost per pixel does not grow with the number of pixels in the
// window.
void SmoothMatMasked(cv::Mat& values, const cv::Mat& mask, float threshold, int radius) {
  cv::Mat inside;
  cv::compare(mask, threshold, inside, cv::CMP_GT);
  // The window only changes pixels inside, and only pixels inside contribute: work on the
  // bounding box of the inside pixels.
  const cv::Rect box = cv::boundingRect(inside);
  if (box.area() == 0) return;
  cv::Mat in = inside(box);
  cv::Mat weight;
  // The comparison marks inside pixels with 255; dividing by 255 turns them into weights of 1 that
  // can be summed as a count.
  in.convertTo(weight, CV_32F, 1.0 / 255.0);
  // A view into values, so the results land in the caller's matrix. The products go to a separate
  // matrix, so no already smoothed pixel enters a later mean.
  cv::Mat v = values(box);
  cv::Mat masked;
  cv::multiply(v, weight, masked);
  const cv::Size k(2 * radius + 1, 2 * radius + 1);
  cv::Mat sums, counts;
  // Sums are left unnormalised and the border is 0, so window cells beyond the box add nothing to
  // either sum or count. Doubles keep the running sums accurate.
  cv::boxFilter(masked, sums, CV_64F, k, cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
  cv::boxFilter(weight, counts, CV_64F, k, cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
  for (int y = 0; y < v.rows; ++y) {
    const uint8_t* m = in.ptr<uint8_t>(y);
    const double* s = sums.ptr<double>(y);
    const double* c = counts.ptr<double>(y);
    float* o = v.ptr<float>(y);
    for (int x = 0; x < v.cols; ++x) {
      // The pixel counts itself, so above 1.5 means at least one other contributed; a lone pixel
      // keeps its value. Inside values 2 and 4 in one window give 6 / 2 = 3. Rounding restores the
      // whole number of contributors.
      if (m[x] != 0 && c[x] > 1.5) o[x] = static_cast<float>(s[x] / std::round(c[x]));
    }
  }
}

int SmoothPlaneMasked(SLWImage* image, int32_t plane, const uint8_t* const* maskRows,
                      float threshold) {
  if (image == nullptr || plane < 0 || plane >= image->planes.count || maskRows == nullptr ||
      !IsFloatImageWithPlane(image, plane, 1)) {
    return 0;
  }
  const int32_t w = image->desc.Width, h = image->desc.Height, n = image->desc.ChnPerPx;
  try {
    cv::Mat mask(h, w, CV_32F);
    // Copied row by row because row pointers need not address one continuous block.
    for (int32_t y = 0; y < h; ++y) std::memcpy(mask.ptr(y), maskRows[y], sizeof(float) * w);
    cv::Mat all = AnalysisPlaneMat(image, plane);
    // A header over the plane's own pixels with all n channels, so inserting a channel writes
    // straight into the image.
    cv::Mat planeMat(h, w, CV_32FC(n), all.data, all.step);
    // SmoothMatMasked takes one channel, so each is taken out, smoothed with the same mask and put
    // back.
    for (int32_t k = 0; k < n; ++k) {
      cv::Mat channel;
      cv::extractChannel(planeMat, channel, k);
      SmoothMatMasked(channel, mask, threshold, 5);
      cv::insertChannel(channel, planeMat, k);
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

namespace {

// Row pointers to planes 1 to 4 of the image given to RegulariseLengths. At hands out a writable
// reference even from a const object, as only the pointers are const.
struct LengthPlanes {
  int32_t w, h;
  uint8_t** values;
  uint8_t** mask;
  uint8_t** measure;
  uint8_t** status;
  float& At(uint8_t** rows, int32_t x, int32_t y) const {
    return reinterpret_cast<float*>(rows[y])[x];
  }
  bool Inside(int32_t x, int32_t y) const { return At(mask, x, y) > kValidityThreshold; }
};

// Rates how far each inside pixel stands out from its window: the share of neighbours on the more
// frequent side, times the mean absolute difference over limit, capped at 1. The result lies in 0
// to 1. A value 10 among eight neighbours of 2 with limit 4 gives 8 / 8 x 1 = 1; with four
// neighbours of 2 and four of 18 it gives 4 / 8 x 1 = 0.5.
void LocalMeasures(const LengthPlanes& p, int32_t r, float limit, double* sum, int64_t* measured) {
  for (int32_t y = 0; y < p.h; ++y) {
    for (int32_t x = 0; x < p.w; ++x) {
      float& m = p.At(p.measure, x, y);
      // Outside pixels are cleared too, because the deviation pass in RegulariseLengths reads this
      // plane without asking the mask.
      m = 0.0f;
      if (!p.Inside(x, y)) continue;
      const float own = p.At(p.values, x, y);
      int64_t g = 0, np = 0, nq = 0;
      double sp = 0, sq = 0;
      for (int32_t yy = std::max(0, y - r); yy <= std::min(p.h - 1, y + r); ++yy) {
        for (int32_t xx = std::max(0, x - r); xx <= std::min(p.w - 1, x + r); ++xx) {
          if (!p.Inside(xx, yy)) continue;
          // Counts the pixel itself as well, hence g - 1 neighbours in the division below.
          // Neighbours of nearly equal value raise g but neither side's count, which lowers the
          // measure.
          ++g;
          const float d = own - p.At(p.values, xx, yy);
          if (d > kPositiveThreshold) {
            ++np;
            sp += d;
          } else if (d < kNegativeThreshold) {
            ++nq;
            sq -= d;
          }
        }
      }
      // A pixel without an inside neighbour keeps measure 0 and stays out of the mean of the
      // measures.
      if (g < 2) continue;
      const double d = np + nq > 0 ? (sp + sq) / static_cast<double>(np + nq) : 0.0;
      const double o = std::min(d / limit, 1.0);
      m = static_cast<float>(static_cast<double>(std::max(np, nq)) * o /
                             static_cast<double>(g - 1));
      *sum += m;
      ++*measured;
    }
  }
}

// The weighted mean of the kept pixels of the rectangle around (x, y); false with fewer than two.
bool RepairMean(const LengthPlanes& p, int32_t x, int32_t y, int32_t c, int32_t d, int32_t f,
                int32_t g, float* out) {
  // One more than the largest row plus column distance in the rectangle, so each weight is at
  // least 1. With one pixel on every side k is 3: a direct neighbour weighs 2 and a diagonal one
  // 1.
  const int64_t k = std::max(x - c, d - x) + std::max(y - f, g - y) + 1;
  double sum = 0, weights = 0;
  int n = 0;
  for (int32_t yy = f; yy <= g; ++yy) {
    for (int32_t xx = c; xx <= d; ++xx) {
      // Repaired pixels keep status 0 and are skipped here, so repairs do not feed on each other
      // and their order does not matter.
      if (!(p.At(p.status, xx, yy) > 0.5f)) continue;
      const double w = static_cast<double>(k - std::abs(yy - y) - std::abs(xx - x));
      sum += w * p.At(p.values, xx, yy);
      weights += w;
      ++n;
    }
  }
  if (n < 2 || !(weights > 0)) return false;
  *out = static_cast<float>(sum / weights);
  return true;
}

// Walks from the outlier in the four axis directions until a kept pixel or the image edge, and
// averages the rectangle those stops span. Expects the status plane to be complete.
void Repair(const LengthPlanes& p, int32_t x, int32_t y) {
  auto kept = [&](int32_t xx, int32_t yy) { return p.At(p.status, xx, yy) > 0.5f; };
  int32_t c = x, d = x, f = y, g = y;
  while (c > 0 && !kept(c, y)) --c;
  while (d < p.w - 1 && !kept(d, y)) ++d;
  while (f > 0 && !kept(x, f)) --f;
  while (g < p.h - 1 && !kept(x, g)) ++g;
  // Grows the rectangle by one pixel per side, clipped to the image, until two kept pixels are
  // found. Once it covers the whole image the value is left as it was.
  for (;;) {
    float mean = 0;
    if (RepairMean(p, x, y, c, d, f, g, &mean)) {
      p.At(p.values, x, y) = mean;
      return;
    }
    if (c == 0 && d == p.w - 1 && f == 0 && g == p.h - 1) return;
    c = std::max(c - 1, 0);
    d = std::min(d + 1, p.w - 1);
    f = std::max(f - 1, 0);
    g = std::min(g + 1, p.h - 1);
  }
}

}  // namespace

int RegulariseLengths(float* threshold, SLWImage* image, int32_t r, float k) {
  // Set before any test so that refusals and the early returns with nothing to do report 0.
  if (threshold != nullptr) *threshold = 0.0f;
  if (threshold == nullptr || image == nullptr || r <= 0 || image->desc.Width <= 1 ||
      image->desc.Height <= 1 || image->desc.tImage != LW_PF_FLOAT_GREY) {
    return 0;
  }
  // Plane 5 has to exist but is not read or written here.
  for (int32_t i = 1; i <= 5; ++i) {
    if (AnalysisPlane(image, i) == nullptr) return 0;
  }
  const LengthPlanes p{image->desc.Width,
                       image->desc.Height,
                       AnalysisPlane(image, 1)->rows,
                       AnalysisPlane(image, 2)->rows,
                       AnalysisPlane(image, 3)->rows,
                       AnalysisPlane(image, 4)->rows};
  double sum = 0;
  int64_t count = 0;
  for (int32_t y = 0; y < p.h; ++y) {
    for (int32_t x = 0; x < p.w; ++x) {
      if (p.Inside(x, y)) {
        sum += p.At(p.values, x, y);
        ++count;
      }
    }
  }
  // The sample deviation divides by count - 1, so at least two values are needed.
  if (count <= 1) return 1;
  const double e = sum / static_cast<double>(count);
  if (!(e > kPositiveThreshold)) return 1;
  double squares = 0;
  for (int32_t y = 0; y < p.h; ++y) {
    for (int32_t x = 0; x < p.w; ++x) {
      if (p.Inside(x, y)) squares += (p.At(p.values, x, y) - e) * (p.At(p.values, x, y) - e);
    }
  }
  const double s = std::sqrt(squares / static_cast<double>(count - 1));
  // Values 1, 2 and 3 have mean 2 and deviation 1; with k = 2 the limit is 4.
  const float limit = static_cast<float>(s * k + e);
  *threshold = limit;
  // LocalMeasures divides by limit, so it has to be positive here; the negated form also stops on
  // NaN.
  if (!(limit >= kPositiveThreshold)) return 1;
  double measures = 0;
  int64_t measured = 0;
  // A radius beyond the larger side would reach no further pixels, and the cap keeps y + r and x +
  // r from overflowing.
  LocalMeasures(p, std::min(r, std::max(p.w, p.h)), limit, &measures, &measured);
  // Stays infinite when no pixel had a neighbour to compare with, so every inside pixel is then
  // kept.
  float cut = std::numeric_limits<float>::infinity();
  if (measured > 0) {
    const double mu = measures / static_cast<double>(measured);
    double deviations = 0;
    int64_t above = 0;
    for (int32_t y = 0; y < p.h; ++y) {
      for (int32_t x = 0; x < p.w; ++x) {
        const float m = p.At(p.measure, x, y);
        // The mean mu includes pixels of measure 0, but the deviation is taken over the positive
        // measures alone. With mu 0.2, sigma 0.1 and k = 2 the cut is 0.4.
        if (m > kPositiveThreshold) {
          deviations += (m - mu) * (m - mu);
          ++above;
        }
      }
    }
    const double sigma = above >= 2 ? std::sqrt(deviations / static_cast<double>(above - 1)) : 0.0;
    cut = static_cast<float>(sigma * k + mu);
  }
  for (int32_t y = 0; y < p.h; ++y) {
    for (int32_t x = 0; x < p.w; ++x) {
      // A measure equal to the cut is still kept.
      p.At(p.status, x, y) = !p.Inside(x, y) ? 0.25f : p.At(p.measure, x, y) > cut ? 0.0f : 1.0f;
    }
  }
  // Repairs need their own pass: Repair looks in all directions and must find the final status of
  // pixels later in the scan.
  for (int32_t y = 0; y < p.h; ++y) {
    for (int32_t x = 0; x < p.w; ++x) {
      // The bound 0.2 picks the outliers at 0 and passes over outside pixels at 0.25.
      if (p.At(p.status, x, y) < 0.2f) Repair(p, x, y);
    }
  }
  return 1;
}

// Works in place in row order, so means of later points already see earlier moves. Border points
// serve as neighbours but are not moved.
int SmoothGridOutliers(SLWImage* grid, float a) {
  if (!IsFloatImageWithPlane(grid, 0, 4) || grid->desc.ChnPerPx != 4) return 0;
  const int32_t w = grid->desc.Width, h = grid->desc.Height;
  // Scales the vertical tolerance by the grid's proportions: a = 4 on a 200 x 100 grid allows 4 in
  // x and 2 in y.
  const float ax = a, ay = a * static_cast<float>(h) / static_cast<float>(w);
  uint8_t** rows = AnalysisPlane(grid, 0)->rows;
  auto at = [&](int32_t x, int32_t y) { return reinterpret_cast<float*>(rows[y]) + 4 * x; };
  static const int kOffsets[8][2] = {{-1, 0}, {1, 0},  {-1, -1}, {0, -1},
                                     {1, -1}, {-1, 1}, {0, 1},   {1, 1}};
  for (int32_t y = 1; y + 1 < h; ++y) {
    for (int32_t x = 1; x + 1 < w; ++x) {
      float* p = at(x, y);
      // The third channel decides whether a point may move, the fourth whether it counts as a
      // neighbour, so a point can do one without the other.
      if (p[2] != 1.0f) continue;
      float sx = 0, sy = 0;
      int count = 0;
      for (const auto& o : kOffsets) {
        const float* q = at(x + o[0], y + o[1]);
        if (q[3] != 1.0f) continue;
        sx += q[0];
        sy += q[1];
        ++count;
      }
      if (count == 0) continue;
      const float mx = sx / static_cast<float>(count), my = sy / static_cast<float>(count);
      // Each coordinate is judged alone; an outlier in x keeps a y that is within its tolerance.
      if (std::fabs(p[0] - mx) > ax) p[0] = mx;
      if (std::fabs(p[1] - my) > ay) p[1] = my;
    }
  }
  return 1;
}

// Looks only right and to the next row, so calling it for every pixel of a map meets each adjacent
// pair once. The value at (c, r) itself is not tested.
int CollectForwardNeighbours(int32_t c, int32_t r, const uint8_t* const* rows, int32_t lastColumn,
                             int32_t lastRow, float t, SLWPixelRefArray* out) {
  if (out == nullptr) return 0;
  out->count = 0;
  if (rows == nullptr || c < 0 || r < 0 || c > lastColumn || r > lastRow) return 0;
  auto value = [&](int32_t x, int32_t y) { return reinterpret_cast<const float*>(rows[y])[x]; };
  // Turns both ways the array can fail, a null element or an exception, into false, so the callers
  // have one case to handle.
  auto add = [&](int32_t x, int32_t y) {
    try {
      SLWPixelRef* ref = out->AddNew();
      if (ref == nullptr) return false;
      *ref = {x, y, 0};
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  if (c < lastColumn && value(c + 1, r) > t && !add(c + 1, r)) {
    out->Reserve(0, false);
    return 0;
  }
  if (r < lastRow) {
    // Clips the three lower neighbours at the side edges: in column 0 they are columns 0 and 1, in
    // the last column the one before it and itself.
    const int32_t last = c == lastColumn ? c : c + 1;
    for (int32_t x = std::max(c - 1, 0); x <= last; ++x) {
      if (value(x, r + 1) > t && !add(x, r + 1)) {
        out->Reserve(0, false);
        return 0;
      }
    }
  }
  return out->count > 0 ? 1 : 0;
}

// Overwrites plane 0, so a second call would take directions and lengths for positions. Plane i is
// only read.
int ComputeDisplacementField(SLWImage* image, int32_t i) {
  if (image == nullptr || image->desc.Width <= 0 || image->desc.Height <= 0 ||
      image->desc.tImage != LW_PF_FLOAT_RGB || AnalysisPlane(image, 0) == nullptr ||
      AnalysisPlane(image, i) == nullptr) {
    return 0;
  }
  const int32_t w = image->desc.Width, h = image->desc.Height;
  uint8_t** rows0 = AnalysisPlane(image, 0)->rows;
  uint8_t** rowsI = AnalysisPlane(image, i)->rows;
  for (int32_t y = 0; y < h; ++y) {
    float* p = reinterpret_cast<float*>(rows0[y]);
    const float* q = reinterpret_cast<const float*>(rowsI[y]);
    for (int32_t x = 0; x < w; ++x, p += 3, q += 3) {
      if (!(p[2] > kValidityThreshold) || !(q[2] > kValidityThreshold)) {
        p[0] = p[1] = p[2] = 0.0f;
        continue;
      }
      const float dx = p[0] - q[0], dy = p[1] - q[1];
      // Points (5, 7) and (2, 3) differ by (3, 4), so d is 5 and the cell becomes (0.6, 0.8, 5).
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d > kPositiveThreshold) {
        p[0] = dx / d;
        p[1] = dy / d;
        p[2] = d;
      } else {
        p[0] = p[1] = 0.0f;
        // A tiny positive length instead of 0 tells a valid point that did not move from an
        // invalid one; SmoothDisplacementField takes cells above 0 as having a displacement.
        p[2] = kPositiveThreshold;
      }
    }
  }
  return 1;
}

// Stops at the first unset pixel. A rectangle that lies wholly outside the image leaves nothing to
// visit and gives 0.
int RegionHasUnsetPixel(const SLWImageBuffer* plane, const SLWImageDesc* desc, int32_t firstRow,
                        int32_t rowCount, int32_t firstColumn, int32_t columnCount) {
  if (plane == nullptr || desc == nullptr || plane->data == nullptr || desc->Width <= 0 ||
      desc->Height <= 0 || desc->ChnPerPx != 1 || rowCount <= 0 || columnCount <= 0 ||
      (desc->tChannel != LW_CH_BYTE && desc->tChannel != LW_CH_FLOAT) ||
      !PlaneMatchesDesc(*desc, plane)) {
    return 0;
  }
  const int64_t r0 = std::max(firstRow, 0), c0 = std::max(firstColumn, 0);
  // The end is formed in 64 bits so that start plus count cannot overflow. First row -2 with 5
  // rows visits rows 0 to 2.
  const int64_t r1 = std::min<int64_t>(int64_t{firstRow} + rowCount, desc->Height);
  const int64_t c1 = std::min<int64_t>(int64_t{firstColumn} + columnCount, desc->Width);
  for (int64_t y = r0; y < r1; ++y) {
    const uint8_t* row = plane->rows[y];
    for (int64_t x = c0; x < c1; ++x) {
      if (desc->tChannel == LW_CH_BYTE) {
        // Bytes must be exactly 255 to count as set; in the float branch the negated test makes
        // NaN unset.
        if (row[x] != 255) return 1;
      } else if (!(reinterpret_cast<const float*>(row)[x] > kPositiveThreshold)) {
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace lw

namespace lw {

int ClampMapOutliers(SLWImage* image, float tolerance, int64_t* changed) {
  if (changed != nullptr) *changed = 0;
  if (image == nullptr || image->planes.count < 1) return 0;
  const SLWImageDesc& d = image->desc;
  SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
  if (plane == nullptr || plane->rows == nullptr) return 0;
  // Comes before the format test, so a map this small gives 1 whatever its element type.
  if (d.Width < 3 || d.Height < 3) return 1;
  if (d.tChannel != LW_CH_FLOAT || d.ChnPerPx < 3) return 0;
  const ptrdiff_t n = d.ChnPerPx;
  const int32_t w = d.Width;
  // With tolerance 3 on a 300 x 100 map, y may differ by 1.
  const float toleranceY = tolerance * static_cast<float>(d.Height) / static_cast<float>(w);
  // Per column, the sums of x, y and the count of the points above and below the row: the
  // row above is final once its own pass is done and the row below is not touched yet, so only
  // the left and right neighbours in the row itself are read as the pass goes.
  std::vector<float> pairs;
  try {
    pairs.resize(static_cast<size_t>(w) * 3);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Only x and y are rewritten below, so a point's validity stays the same throughout the pass.
  const auto valid = [](const float* q) { return q[2] == 1.0f; };
  for (int32_t y = 1; y + 1 < d.Height; ++y) {
    const float* above = reinterpret_cast<const float*>(plane->rows[y - 1]);
    float* row = reinterpret_cast<float*>(plane->rows[y]);
    const float* below = reinterpret_cast<const float*>(plane->rows[y + 1]);
    for (int32_t x = 0; x < w; ++x) {
      const float* a = above + x * n;
      const float* b = below + x * n;
      const bool va = valid(a), vb = valid(b);
      float* s = &pairs[static_cast<size_t>(x) * 3];
      s[0] = (va ? a[0] : 0.0f) + (vb ? b[0] : 0.0f);
      s[1] = (va ? a[1] : 0.0f) + (vb ? b[1] : 0.0f);
      s[2] = static_cast<float>(va) + static_cast<float>(vb);
    }
    for (int32_t x = 1; x + 1 < w; ++x) {
      float* p = row + x * n;
      if (!valid(p)) continue;
      // Starts at column x - 1, so s[0], s[3] and s[6] are the x sums of the three columns around
      // the point, with the y sums and counts at the next two offsets.
      const float* s = &pairs[static_cast<size_t>(x - 1) * 3];
      const float* left = p - n;
      const float* right = p + n;
      // The left neighbour may already have been replaced in this row, the right one has not been
      // visited.
      const bool vl = valid(left), vr = valid(right);
      const float count = s[2] + s[5] + s[8] + static_cast<float>(vl) + static_cast<float>(vr);
      if (count == 0.0f) continue;
      const float sx = s[0] + s[3] + s[6] + (vl ? left[0] : 0.0f) + (vr ? right[0] : 0.0f);
      const float sy = s[1] + s[4] + s[7] + (vl ? left[1] : 0.0f) + (vr ? right[1] : 0.0f);
      const float mx = sx / count, my = sy / count;
      const bool moveX = std::abs(p[0] - mx) > tolerance;
      const bool moveY = std::abs(p[1] - my) > toleranceY;
      if (moveX) p[0] = mx;
      if (moveY) p[1] = my;
      // A point moved in both coordinates counts once.
      if ((moveX || moveY) && changed != nullptr) ++*changed;
    }
  }
  return 1;
}

// Turns each cell into its displacement vector, averages the components over the cells that have
// one, and converts back. Neighbours (1, 0, 2) and (-1, 0, 2) become 2 and -2 and cancel to 0.
int SmoothDisplacementField(SLWImage* image, int32_t plane, int32_t lineWidth) {
  if (image == nullptr || lineWidth < 1 || image->desc.Width <= 0 || image->desc.Height <= 0 ||
      image->desc.tImage != LW_PF_FLOAT_RGB || AnalysisPlane(image, plane) == nullptr) {
    return 0;
  }
  const int32_t w = image->desc.Width, h = image->desc.Height;
  uint8_t** rows = AnalysisPlane(image, plane)->rows;
  // The vectors, not direction and length apart: opposite directions cancel as they should.
  cv::Mat dx(h, w, CV_32F), dy(h, w, CV_32F), length(h, w, CV_32F);
  for (int32_t y = 0; y < h; ++y) {
    const float* p = reinterpret_cast<const float*>(rows[y]);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      const bool moved = p[2] > 0.0f;
      dx.at<float>(y, x) = moved ? p[0] * p[2] : 0.0f;
      dy.at<float>(y, x) = moved ? p[1] * p[2] : 0.0f;
      // Despite its name this matrix holds a flag, 1 for a cell with a displacement and 0
      // otherwise; it is the mask for both smoothing calls, which leave it unchanged.
      length.at<float>(y, x) = moved ? 1.0f : 0.0f;
    }
  }
  // Widths 1 to 3 give radius 1, a 3 x 3 window; widths 4 and 5 give radius 2, a 5 x 5 window.
  const int radius = std::max(1, lineWidth / 2);
  SmoothMatMasked(dx, length, 0.5f, radius);
  SmoothMatMasked(dy, length, 0.5f, radius);
  for (int32_t y = 0; y < h; ++y) {
    float* p = reinterpret_cast<float*>(rows[y]);
    for (int32_t x = 0; x < w; ++x, p += 3) {
      if (!(p[2] > 0.0f)) continue;
      const float vx = dx.at<float>(y, x), vy = dy.at<float>(y, x);
      const float d = std::sqrt(vx * vx + vy * vy);
      if (d > kPositiveThreshold) {
        p[0] = vx / d;
        p[1] = vy / d;
        p[2] = d;
      } else {
        p[0] = p[1] = 0.0f;
        // Keeps a cell whose vectors cancelled above 0, so it still counts as having a
        // displacement if the field is smoothed again.
        p[2] = kPositiveThreshold;
      }
    }
  }
  return 1;
}

}  // namespace lw
