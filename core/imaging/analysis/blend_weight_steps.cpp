/*
 * Turns camera-space coverage and weight images into per-projector blend weights, in steps that
 * callers chain. Painting and dilating produce the region codes from which ramps are made.
 * Sampling then divides one display's weighted ramp by the sum over all displays and writes a
 * status per pixel. Growing reads that status to fill pixels that got no sample, so it has to run
 * after sampling on the same status image. The status values 1, 0.8, 0.6 and 0 are the only link
 * between the two.
 */
#include "core/imaging/analysis/blend_weight_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/sampling_kernels.h"

namespace lw {

// Pixels outside otherCovered keep the code they had, so calls for several displays can be
// layered; where these overlap, the last call wins.
void PaintOverlapCodes(cv::Mat& codes, const cv::Mat& ownCovered, const cv::Mat& otherCovered,
                       uint8_t code) {
  for (int y = 0; y < codes.rows; ++y) {
    uint8_t* c = codes.ptr<uint8_t>(y);
    const uint8_t* own = ownCovered.ptr<uint8_t>(y);
    const uint8_t* other = otherCovered.ptr<uint8_t>(y);
    for (int x = 0; x < codes.cols; ++x) {
      if (other[x] != 0) c[x] = own[x] != 0 ? code : 0;
    }
  }
}

void DilateCodes(cv::Mat& codes, float dilation) {
  // The negated test also turns away NaN, which would pass a plain "at or below" check.
  if (!(dilation > kPositiveThreshold)) return;
  const double limit = std::max(codes.cols, codes.rows);
  // The clamp comes before the cast, because converting a float beyond the int range is undefined.
  // A dilation of 2.7 gives 2 passes; 0.5 gives none.
  const int passes = static_cast<int>(std::min(static_cast<double>(dilation), limit));
  if (passes <= 0) return;
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  // The maximum lets higher codes spread over lower ones: kCodeOwnOnly (250) grows into
  // kCodeUncovered (128), never the reverse.
  cv::dilate(codes, codes, element, cv::Point(-1, -1), passes);
}

cv::Mat CoverageMask(const cv::Mat& image, int channel, float threshold) {
  cv::Mat mask(image.rows, image.cols, CV_8U);
  const int n = image.channels();
  cv::parallel_for_(cv::Range(0, image.rows), [&](const cv::Range& range) {
    for (int y = range.start; y < range.end; ++y) {
      // Starting at the wanted channel lets p[x * n] step through interleaved pixels; channel must
      // be below the channel count.
      const float* p = image.ptr<float>(y) + channel;
      uint8_t* m = mask.ptr<uint8_t>(y);
      for (int x = 0; x < image.cols; ++x) {
        const float v = p[x * n];
        // Above the threshold and finite (NaN fails both tests).
        m[x] = v > threshold && v <= std::numeric_limits<float>::max() ? 255 : 0;
      }
    }
  });
  return mask;
}

cv::Mat FiniteCoverage(const cv::Mat& image, int channel, float threshold) {
  cv::Mat out(image.rows, image.cols, CV_32F);
  const int n = image.channels();
  for (int y = 0; y < image.rows; ++y) {
    const float* p = image.ptr<float>(y) + channel;
    float* o = out.ptr<float>(y);
    for (int x = 0; x < image.cols; ++x) {
      const float v = p[x * n];
      // Infinity and NaN become 0 like values at or below the threshold, so later sums stay
      // finite.
      o[x] = v > threshold && v <= std::numeric_limits<float>::max() ? v : 0.0f;
    }
  }
  return out;
}

namespace {

// Every channel of a result pixel takes v; three channels (the usual layout) without a loop.
template <int32_t N>
inline void Put(float* out, int32_t n, float v) {
  if constexpr (N > 0) {
    for (int32_t k = 0; k < N; ++k) out[k] = v;
  } else {
    std::fill(out, out + n, v);
  }
}

// One row of SampleWeightsThroughMap. N is the result's channel count when known at compile
// time, else 0 (then nr holds it).
template <int32_t N>
void SampleWeightRow(const float* p, int32_t n, int32_t w, int32_t nr, const WeightSources& s,
                     float invalid, float* o0, float* o1, float* z) {
  // The sum's size stands for all four sources, which must therefore match it.
  const int32_t wc = s.sum.cols, hc = s.sum.rows;
  const float fw = static_cast<float>(wc), fh = static_cast<float>(hc);
  // Matrix steps are in bytes, hence the byte pointers below.
  const size_t as = s.attenuation.step, ss = s.sum.step, ns = s.numerator.step, ms = s.mask.step;
  const uint8_t* ab = s.attenuation.data;
  const uint8_t* sb = s.sum.data;
  const uint8_t* nb = s.numerator.data;
  const uint8_t* mb = s.mask.data;
  for (int32_t x = 0; x < w; ++x, p += n, o0 += nr, o1 += nr) {
    // Written as a negation so that a NaN in the third channel counts as an invalid point.
    if (!(p[2] > kValidityThreshold)) {
      z[x] = invalid;
      Put<N>(o0, nr, 0.0f);
      Put<N>(o1, nr, 0.0f);
      continue;
    }
    // Map points are fractions of the camera image: 0.25 on a 640 pixel wide image samples at
    // column 160.
    const float sx = p[0] * fw, sy = p[1] * fh;
    if (!sampling::Inside(sx, sy, wc, hc)) {
      z[x] = kStatusOutside;
      Put<N>(o0, nr, 0.0f);
      Put<N>(o1, nr, 0.0f);
      continue;
    }
    const sampling::Corners c = sampling::CornersOf(sx, sy, wc, hc);
    // Written before the masked samples are tried, so the attenuation stays valid even when the
    // weight cannot be sampled.
    Put<N>(o1, nr, sampling::Bilinear(ab, as, 1, c, 0));
    float sum = 0, r = 0;
    if (sampling::MaskedBilinearPair(sb, ss, nb, ns, mb, ms, c, s.threshold, &sum, &r) &&
        sum != 0.0f) {
      // Dividing after interpolation normalises the weight: a numerator of 0.3 with a sum of 1.2
      // gives 0.25.
      Put<N>(o0, nr, r / sum);
      z[x] = kStatusWeighed;
    } else {
      Put<N>(o0, nr, 0.0f);
      z[x] = kStatusNotSampled;
    }
  }
}

}  // namespace

void SampleWeightsThroughMap(const SLWImage* pointMap, const WeightSources& sources,
                             SLWImage* result, cv::Mat& status, int fill) {
  const int32_t w = pointMap->desc.Width, h = pointMap->desc.Height;
  const int32_t n = pointMap->desc.ChnPerPx, nr = result->desc.ChnPerPx;
  const cv::Mat map = AnalysisPlaneMat(pointMap, 0);
  SLWImageBuffer* plane0 = AnalysisPlane(result, 0);
  SLWImageBuffer* plane1 = AnalysisPlane(result, 1);
  // With fill, invalid points get 0.8 and can be grown into later; without it they get 0, below
  // the range that growing accepts.
  const float invalid = fill ? kStatusNotSampled : kStatusInvalid;
  // Rows run in parallel; each is written whole, which is also the first touch of fresh planes.
  cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& range) {
    for (int32_t y = range.start; y < range.end; ++y) {
      const float* p = map.ptr<float>(y);
      float* o0 = reinterpret_cast<float*>(plane0->rows[y]);
      float* o1 = reinterpret_cast<float*>(plane1->rows[y]);
      float* z = status.ptr<float>(y);
      if (nr == 3) {
        SampleWeightRow<3>(p, n, w, nr, sources, invalid, o0, o1, z);
      } else {
        SampleWeightRow<0>(p, n, w, nr, sources, invalid, o0, o1, z);
      }
    }
  });
}

void GrowConfidentWeights(cv::Mat& weights, cv::Mat& z0, cv::Mat* z1) {
  // Copied before any growth, so z1 keeps the sampled status of pixels that are never reached.
  if (z1 != nullptr) z0.copyTo(*z1);
  const int w = z0.cols, h = z0.rows, n = weights.channels();
  cv::Mat pending;
  // Both bounds of inRange are inclusive; the next float after 0.5 keeps 0.5 itself out.
  cv::inRange(z0, std::nextafter(0.5f, 1.0f), 0.9f, pending);
  std::vector<cv::Point> points;
  cv::findNonZero(pending, points);
  std::vector<int32_t> waiting;
  waiting.reserve(points.size());
  // Pixels are held as row-major indices: (5, 2) in a 640 wide image is 1285.
  for (const cv::Point& p : points) waiting.push_back(p.y * w + p.x);
  std::vector<int32_t> grown, still;
  auto confident = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && z0.ptr<float>(y)[x] > 0.9f;
  };
  while (!waiting.empty()) {
    grown.clear();
    still.clear();
    for (const int32_t index : waiting) {
      const int x = index % w, y = index / w;
      if (!(confident(x - 1, y) || confident(x + 1, y) || confident(x, y - 1) ||
            confident(x, y + 1))) {
        still.push_back(index);
        continue;
      }
      float* out = weights.ptr<float>(y) + x * n;
      // Unsampled pixels (0.8) take the mean; pixels outside the camera image (0.6) take full
      // weight.
      if (z0.ptr<float>(y)[x] > 0.7f) {
        float sums[16] = {};
        float* acc = n <= 16 ? sums : nullptr;
        std::vector<float> wide;
        if (acc == nullptr) {
          wide.assign(static_cast<size_t>(n), 0.0f);
          acc = wide.data();
        }
        // Never 0 after the loops, because a confident four-neighbour was found above. The centre
        // is still pending and does not count.
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (!confident(x + dx, y + dy)) continue;
            const float* q = weights.ptr<float>(y + dy) + (x + dx) * n;
            for (int k = 0; k < n; ++k) acc[k] += q[k];
            ++count;
          }
        }
        // The power darkens weights below 1 a little more with each pass: neighbours 0.4 and 0.6
        // average 0.5, which becomes about 0.435. A weight of 1 stays 1.
        for (int k = 0; k < n; ++k) out[k] = std::pow(acc[k] / static_cast<float>(count), 1.2f);
      } else {
        std::fill(out, out + n, 1.0f);
      }
      if (z1 != nullptr) z1->ptr<float>(y)[x] = 1.0f;
      grown.push_back(index);
    }
    // Pending pixels with no path to a confident one keep their status and weights.
    if (grown.empty()) break;
    // Status is raised only after the whole pass. Raising it inside the loop would let pixels feed
    // on others grown in the same pass, and the result would depend on scan order.
    for (const int32_t index : grown) z0.ptr<float>(index / w)[index % w] = 1.0f;
    waiting.swap(still);
  }
}

}  // namespace lw
