/*
 * Turns the field into separate angle, length and validity planes in a scratch image, cleans them
 * there and writes the valid cells back as unit direction plus length. Lengths are regularised and
 * smoothed first because they weight the angles in both later averages. Each cell's angle is then
 * measured against its neighbourhood, cells that stand out are re-estimated from regular ones, and
 * a last pass smooths all valid angles. FieldRegulariser holds the planes and the sample list that
 * its steps share, so the order in Run is binding. The caller's field is written only in the last
 * step, so a refusal before it leaves the image as it was.
 */
#include "core/imaging/analysis/direction_field.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPresent = 1e-7f;
constexpr float kValidAbove = 0.5f;
constexpr float kNoAngle = -1.0f;  // a valid cell without length

// Into [-pi, pi] by one turn at most.
float Wrap(float d) {
  // One turn is enough for the difference of two angles in [0, 2 pi]: 6.1 - 0.1 = 6.0 becomes
  // about -0.283, the short way round.
  if (d > kPi) return d - kTwoPi;
  if (d < -kPi) return d + kTwoPi;
  return d;
}
float Reduce(float a) {
  return a >= kTwoPi ? a - kTwoPi : a;
}
// Brings a mean back into one turn. Its input is a reference in [0, 2 pi) plus a deviation of at
// most pi either way, so a single correction suffices.
float Normalise(float a) {
  if (a > kTwoPi) return a - kTwoPi;
  if (a < 0.0f) return a + kTwoPi;
  return a;
}

// One neighbour's vote in an angle average; the weight is its closeness to the cell times its
// length, so long vectors count for more.
struct Sample {
  float angle;
  float weight;
};

// The scratch planes and the samples of one window.
class FieldRegulariser {
 public:
  // The cv::Mat arguments are headers on the caller's pixels, so writing field_ changes the image.
  // options is kept by reference and must outlive the object.
  FieldRegulariser(cv::Mat field, cv::Mat points, SLWImage* scratch, int window,
                   const SLWGeometricCorrectionOptions& options)
      : field_(field), points_(points), scratch_(scratch), window_(window), options_(options) {
    angle_ = AnalysisPlaneMat(scratch, 0);
    length_ = AnalysisPlaneMat(scratch, 1);
    valid_ = AnalysisPlaneMat(scratch, 2);
    measure_ = AnalysisPlaneMat(scratch, 3);
    regular_ = AnalysisPlaneMat(scratch, 4);
    smoothing_ = AnalysisPlaneMat(scratch, 5);
    // A window of 3 looks 2 cells each way. Clipping to the longer side keeps y + reach_ and x +
    // reach_ from overflowing for huge windows.
    reach_ = window > 1 ? std::min(window / 2 + 1, std::max(field.rows, field.cols)) : 2;
    // No sample list can exceed the whole field, so gathering never reallocates.
    samples_.reserve(size_t(field.rows) * size_t(field.cols));
  }

  int Run() {
    // With a single valid cell there is no neighbour to compare with, so the field stays untouched
    // and this counts as done.
    if (Split() <= 1) return 1;
    float threshold = 0.0f;
    if (RegulariseLengths(&threshold, scratch_, reach_, options_.fLengthCut) != 1) return 0;
    SmoothLengths();
    // When no cell deviates from its neighbours there is no mean or spread to derive a cut from,
    // and marking and repair are skipped.
    if (MeasureDisagreement()) {
      MarkOutliers();
      RepairOutliers();
    }
    SmoothAngles();
    WriteBack();
    return 1;
  }

 private:
  // window x factor, truncated; a window reaching past the whole field reaches as far as it.
  int HalfSize(float factor) const {
    const float h = float(window_) * factor;
    const float most = float(std::max(Rows(), Cols()));
    if (!(h > 0.0f)) return 0;  // a window of the cell alone
    // The comparison comes before the cast because converting a float beyond the range of int is
    // undefined.
    return h >= most ? static_cast<int>(most) : static_cast<int>(h);
  }
  int Rows() const { return field_.rows; }
  int Cols() const { return field_.cols; }
  float& A(int y, int x) { return angle_.at<float>(y, x); }
  float& L(int y, int x) { return length_.at<float>(y, x); }
  float& M(int y, int x) { return measure_.at<float>(y, x); }
  float& G(int y, int x) { return regular_.at<float>(y, x); }
  // A NaN validity would compare false and so count as invalid.
  bool Valid(int y, int x) const { return valid_.at<float>(y, x) > kValidAbove; }
  const float* Cell(int y, int x) const {
    return field_.ptr<float>(y) + size_t(x) * size_t(field_.channels());
  }

  // Angles, lengths and validity; the number of valid cells.
  int64_t Split() {
    int64_t count = 0;
    for (int y = 0; y < Rows(); ++y) {
      for (int x = 0; x < Cols(); ++x) {
        const float* p = points_.ptr<float>(y) + size_t(x) * size_t(points_.channels());
        const float* f = Cell(y, x);
        // A NaN anywhere in the cell takes it out like an invalid one.
        const bool valid =
            p[2] > kValidAbove && std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]);
        valid_.at<float>(y, x) = valid ? 1.0f : 0.0f;
        if (!valid) {
          A(y, x) = 0.0f;
          L(y, x) = 0.0f;
          continue;
        }
        ++count;
        const float z = f[2];
        // A valid cell with practically no length has no meaningful direction. It keeps the marker
        // kNoAngle, gives no angle to its neighbours, and can still receive one in SmoothAngles.
        if (z > kPresent) {
          float a = std::atan2(f[1], f[0]);
          if (a < 0.0f) a += kTwoPi;
          // A tiny negative angle plus a full turn can round to kTwoPi itself; Reduce makes that
          // 0, so stored angles stay below one turn.
          A(y, x) = Reduce(a);
        } else {
          A(y, x) = kNoAngle;
        }
        L(y, x) = z;
      }
    }
    return count;
  }

  // Replaces each valid length by the plain mean of the valid lengths in its window, cells of zero
  // length included.
  void SmoothLengths() {
    const int h = HalfSize(options_.fLengthSmooth);
    // The means read this copy; reading length_ itself would feed lengths already smoothed into
    // later cells.
    length_.copyTo(smoothing_);
    for (int y = 0; y < Rows(); ++y) {
      for (int x = 0; x < Cols(); ++x) {
        if (!Valid(y, x)) continue;
        double sum = 0.0;
        int n = 0;
        for (int yy = std::max(y - h, 0); yy <= std::min(y + h, Rows() - 1); ++yy)
          for (int xx = std::max(x - h, 0); xx <= std::min(x + h, Cols() - 1); ++xx)
            if (Valid(yy, xx)) sum += smoothing_.at<float>(yy, xx), ++n;
        if (n > 1) L(y, x) = float(sum / n);
      }
    }
  }

  // The disagreement measure of every cell; whether any cell was measured.
  bool MeasureDisagreement() {
    bool any = false;
    for (int y = 0; y < Rows(); ++y) {
      for (int x = 0; x < Cols(); ++x) {
        M(y, x) = 0.0f;
        if (!Valid(y, x)) continue;
        // Real angles are not negative, so this test finds just the kNoAngle cells. Their measure
        // of 1 lies above that of any measured cell, which cannot exceed 0.5.
        if (A(y, x) < -kPresent) {
          M(y, x) = 1.0f;
          continue;
        }
        int n = 0, plus = 0, minus = 0;
        float total = 0.0f;
        for (int yy = std::max(y - reach_, 0); yy <= std::min(y + reach_, Rows() - 1); ++yy) {
          for (int xx = std::max(x - reach_, 0); xx <= std::min(x + reach_, Cols() - 1); ++xx) {
            if (!Valid(yy, xx) || A(yy, xx) < -kPresent) continue;
            ++n;
            const float d = Wrap(A(yy, xx) - A(y, x));
            if (d > kPresent) {
              ++plus;
              total += std::fabs(d);
            } else if (d < -kPresent) {
              ++minus;
              total += std::fabs(d);
            }
          }
        }
        // n includes the cell itself, so below 2 there is no neighbour. Without any deviation the
        // measure stays 0.
        if (n < 2 || plus + minus == 0) continue;
        // Mean deviation as a fraction of a turn, times the share of neighbours on the more common
        // side. A cell at 90 degrees among 24 neighbours at 0 gets 0.25 * 24 / 24 = 0.25, while
        // each of those neighbours seeing 25 cells gets 0.25 * 1 / 24, about 0.01. Noise scattered
        // to both sides is damped by the same share.
        M(y, x) =
            (total / float(plus + minus)) / kTwoPi * float(std::max(plus, minus)) / float(n - 1);
        measuredSum_ += M(y, x);
        ++measuredCount_;
        any = true;
      }
    }
    return any;
  }

  // Sorts the cells by a cut of mean plus fAngleCut standard deviations. Needs at least one
  // measured cell, as measuredCount_ is the divisor; Run ensures that.
  void MarkOutliers() {
    const float mu = float(measuredSum_ / double(measuredCount_));
    double squares = 0.0;
    int64_t n = 0;
    for (int y = 0; y < Rows(); ++y)
      for (int x = 0; x < Cols(); ++x)
        if (M(y, x) > kPresent) {
          const double d = double(M(y, x)) - mu;
          squares += d * d;
          ++n;
        }
    const float sigma = n < 2 ? 0.0f : float(std::sqrt(squares / double(n - 1)));
    const float cut = mu + options_.fAngleCut * sigma;
    // Three marks: 1 regular, 0 outlier, 0.25 invalid. The invalid mark lies between the limits
    // used in RepairOutliers, so such a cell is neither repaired nor used as a source.
    for (int y = 0; y < Rows(); ++y)
      for (int x = 0; x < Cols(); ++x)
        G(y, x) = !Valid(y, x) ? 0.25f : M(y, x) <= cut ? 1.0f : 0.0f;
  }

  // Weighted mean angle of the samples around the best of four references a quarter turn
  // apart: with scoreByFit the reference most samples lie within a quarter turn of (only they
  // count), else the one of the smallest mean deviation (every sample counts). False when the
  // weights vanish.
  bool QuarterTurnMean(bool scoreByFit, float* result) const {
    // samples_ must not be empty, since its size is a divisor; both callers check that first.
    const size_t n = samples_.size();
    float mean = 0.0f;
    for (const Sample& s : samples_) mean += s.angle;
    mean /= float(n);
    float bestScore = 0.0f, bestSum = 0.0f, bestWeight = 0.0f;
    for (int i = 0; i < 4; ++i) {
      // The plain mean fails across the zero angle, hence the other three candidates. For 10 and
      // 350 degrees it is 180, with deviations of 170 each; the reference at 0 has only 10 each
      // and wins.
      const float reference = Reduce(mean + float(i) * kHalfPi);
      float sum = 0.0f, weight = 0.0f, deviation = 0.0f;
      int count = 0;
      for (const Sample& s : samples_) {
        const float d = Wrap(s.angle - reference);
        // The half-open range puts a sample exactly a quarter turn off into one of two opposite
        // references, not both.
        if (scoreByFit && !(d >= -kHalfPi && d < kHalfPi)) continue;
        // reference + d unrolls the angle next to the reference: 350 degrees around 0 is summed as
        // -10, so that 10 and 350 average to 0.
        sum += (reference + d) * s.weight;
        weight += s.weight;
        deviation += std::fabs(d);
        ++count;
      }
      // Higher is better for both rules; the earlier reference wins ties.
      const float score = scoreByFit ? (float(count) * kHalfPi - deviation) / (float(n) * kHalfPi)
                                     : -deviation / float(n);
      if (i == 0 || score > bestScore) {
        bestScore = score;
        bestSum = sum;
        bestWeight = weight;
      }
    }
    // Happens for instance when all the lengths are 0; the caller then keeps its own value.
    if (!(bestWeight > kPresent)) return false;
    *result = Normalise(bestSum / bestWeight);
    return true;
  }

  // Gives each outlier the mean angle of the regular cells in a box around it. The box first
  // reaches along the row and column to the nearest regular cell or the border. Outliers keep
  // their mark after repair and never serve as sources, so the scan order does not affect the
  // result.
  void RepairOutliers() {
    for (int y = 0; y < Rows(); ++y) {
      for (int x = 0; x < Cols(); ++x) {
        if (!(G(y, x) < 0.2f)) continue;
        int left = x, right = x, up = y, down = y;
        while (left > 0 && !(G(y, left) > 0.5f)) --left;
        while (right < Cols() - 1 && !(G(y, right) > 0.5f)) ++right;
        while (up > 0 && !(G(up, x) > 0.5f)) --up;
        while (down < Rows() - 1 && !(G(down, x) > 0.5f)) ++down;
        for (;;) {
          // One more than the largest city-block distance in the box, so the farthest corner still
          // weighs 1 times its length. In a 3 x 3 box e is 3: with length 2, side neighbours weigh
          // 4 and corners 2.
          const int e = std::max(y - up, down - y) + std::max(x - left, right - x) + 1;
          samples_.clear();
          for (int yy = up; yy <= down; ++yy)
            for (int xx = left; xx <= right; ++xx)
              if (G(yy, xx) > 0.5f)
                samples_.push_back(
                    {A(yy, xx), float(e - std::abs(yy - y) - std::abs(xx - x)) * L(yy, xx)});
          if (samples_.size() >= 2) {
            float repaired = 0.0f;
            if (QuarterTurnMean(true, &repaired)) A(y, x) = repaired;
            break;
          }
          // The box already covers the whole field with fewer than two regular cells, so the angle
          // stays as it is; without this exit the loop would not end.
          if (left == 0 && right == Cols() - 1 && up == 0 && down == Rows() - 1) break;
          left = std::max(left - 1, 0);
          right = std::min(right + 1, Cols() - 1);
          up = std::max(up - 1, 0);
          down = std::min(down + 1, Rows() - 1);
        }
      }
    }
  }

  // Averages the angles over the window into the measure plane, whose old values are no longer
  // needed after marking. angle_ stays unchanged, so each mean reads unsmoothed angles.
  void SmoothAngles() {
    const int h = HalfSize(options_.fAngleSmooth);
    for (int y = 0; y < Rows(); ++y) {
      for (int x = 0; x < Cols(); ++x) {
        if (!Valid(y, x)) {
          M(y, x) = 0.0f;
          continue;
        }
        const int up = std::max(y - h, 0), down = std::min(y + h, Rows() - 1);
        const int left = std::max(x - h, 0), right = std::min(x + h, Cols() - 1);
        const int e = std::max(y - up, down - y) + std::max(x - left, right - x) + 1;
        samples_.clear();
        for (int yy = up; yy <= down; ++yy)
          for (int xx = left; xx <= right; ++xx)
            if (Valid(yy, xx) && A(yy, xx) >= -kPresent)
              samples_.push_back(
                  {A(yy, xx), float(e - std::abs(yy - y) - std::abs(xx - x)) * L(yy, xx)});
        float smoothed = 0.0f;
        // Without a usable mean the cell keeps its angle, and kNoAngle becomes 0.
        if (samples_.empty() || !QuarterTurnMean(false, &smoothed))
          smoothed = std::max(A(y, x), 0.0f);
        M(y, x) = smoothed;
      }
    }
  }

  // Takes the angle from measure_, where SmoothAngles left it, so it must run after that. Invalid
  // cells keep their original values, NaN included.
  void WriteBack() {
    for (int y = 0; y < Rows(); ++y) {
      for (int x = 0; x < Cols(); ++x) {
        if (!Valid(y, x)) continue;
        float* f = field_.ptr<float>(y) + size_t(x) * size_t(field_.channels());
        f[0] = std::cos(M(y, x));
        f[1] = std::sin(M(y, x));
        f[2] = L(y, x);
      }
    }
  }

  cv::Mat field_, points_;
  SLWImage* scratch_;
  int window_;
  const SLWGeometricCorrectionOptions& options_;
  cv::Mat angle_, length_, valid_, measure_, regular_, smoothing_;
  int reach_ = 2;
  std::vector<Sample> samples_;
  double measuredSum_ = 0.0;
  int64_t measuredCount_ = 0;
};

}  // namespace

int RegulariseDirectionField(SLWImage* image, int32_t window,
                             const SLWGeometricCorrectionOptions& options) {
  // The negated comparisons also refuse NaN options.
  if (image == nullptr || image->desc.tChannel != LW_CH_FLOAT || image->desc.ChnPerPx < 3 ||
      image->desc.Width <= 1 || image->desc.Height <= 1 || !(options.fLengthSmooth >= 0.0f) ||
      !(options.fAngleSmooth >= 0.0f))
    return 0;
  cv::Mat field = AnalysisPlaneMat(image, 0), points = AnalysisPlaneMat(image, 1);
  if (field.empty() || points.empty()) return 0;
  try {
    SLWImage scratch;
    // Six single-channel planes, one for each matrix the constructor binds.
    if (CreateAnalysisImage(&scratch, field.cols, field.rows, LW_PF_FLOAT_GREY, 6, 1) != 1) return 0;
    return FieldRegulariser(field, points, &scratch, window, options).Run();
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

int RegulariseDirectionField(SLWImage* image, int32_t window) {
  // The run works on its own copy of the global options.
  const SLWGeometricCorrectionOptions options = GlobalGeometricCorrectionOptions;
  return RegulariseDirectionField(image, window, options);
}

}  // namespace lw
