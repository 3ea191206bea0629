#include "core/imaging/geometry/homography_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

namespace lw {
namespace {

constexpr double kReprojectionThreshold = 3.0;
// Ratios below this count as zero: a spread or a singular value this much smaller than the
// largest one means the pairs did not determine a transform.
constexpr double kDegenerate = 1e-7;

// The similarity that moves the points' centroid to the origin and their mean squared distance
// from it to 2, so that tests on a fitted matrix do not depend on the units of the points (a map
// of 8000 pixels fitted to coordinates 0..1 has a determinant near 1e-8 and is still sound).
// False when the points (n x 2 or n x 1 two-channel, single precision) are not finite or do not
// spread in two directions: points on one line (or all in one place) determine no homography,
// yet the finder returns a matrix for them; the smaller principal spread must not vanish
// against the larger one.
bool Normaliser(const cv::Mat& points, cv::Matx33d* normaliser) {
  const cv::Mat p = points.reshape(1, points.rows * points.cols * points.channels() / 2);
  if (p.rows < 1 || !cv::checkRange(p)) return false;
  double mx = 0.0;
  double my = 0.0;
  for (int k = 0; k < p.rows; ++k) {
    mx += p.at<float>(k, 0);
    my += p.at<float>(k, 1);
  }
  mx /= p.rows;
  my /= p.rows;
  double sxx = 0.0;
  double syy = 0.0;
  double sxy = 0.0;
  for (int k = 0; k < p.rows; ++k) {
    const double dx = p.at<float>(k, 0) - mx;
    const double dy = p.at<float>(k, 1) - my;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  const double half = 0.5 * (sxx + syy);
  const double root = std::sqrt(std::max(0.0, half * half - (sxx * syy - sxy * sxy)));
  const double largest = half + root;
  const double smallest = half - root;
  if (!(largest > 0.0 && smallest > kDegenerate * largest)) return false;
  const double scale = std::sqrt(2.0 * p.rows / (sxx + syy));
  *normaliser = cv::Matx33d(scale, 0.0, -scale * mx, 0.0, scale, -scale * my, 0.0, 0.0, 1.0);
  return true;
}

// True when the fitted matrix, taken between the normalised source and target points, is far
// from singular: its smallest singular value does not vanish against its largest.
bool IsRegularFit(const cv::Mat& h, const cv::Matx33d& sourceNormaliser,
                  const cv::Matx33d& targetNormaliser) {
  const cv::Matx33d conditioned = targetNormaliser * cv::Matx33d(h) * sourceNormaliser.inv();
  cv::Matx31d singular;
  cv::SVD::compute(conditioned, singular, cv::SVD::NO_UV);
  return singular(0) > 0.0 && singular(2) > kDegenerate * singular(0);
}

// Least-squares fit of source (n x 2) onto target (n x 2) into a 3 x 3 single-precision matrix.
// False for pairs that determine no transform, when the finder gives nothing or throws on its
// input, or when it leaves a singular or non-finite matrix.
bool FitPairs(const cv::Mat& source, const cv::Mat& target, cv::Mat* result) {
  cv::Matx33d sourceNormaliser;
  cv::Matx33d targetNormaliser;
  if (!Normaliser(source, &sourceNormaliser) || !Normaliser(target, &targetNormaliser)) {
    return false;
  }
  cv::Mat h;
  try {
    h = cv::findHomography(source, target, 0, kReprojectionThreshold);
  } catch (const cv::Exception&) {
    return false;
  }
  if (h.empty() || h.type() != CV_64F || !cv::checkRange(h) ||
      !IsRegularFit(h, sourceNormaliser, targetNormaliser)) {
    return false;
  }
  h.convertTo(*result, CV_32F);
  return true;
}

// Fills n x 2 source and target matrices from grid entries (position -> texture).
void FillPairs(const SLWGridEntryArray& entries, cv::Mat* source, cv::Mat* target) {
  for (int32_t k = 0; k < entries.count; ++k) {
    const SLWGridEntry& e = entries.data[k];
    source->at<float>(k, 0) = e.Position.X;
    source->at<float>(k, 1) = e.Position.Y;
    target->at<float>(k, 0) = e.Texture.X;
    target->at<float>(k, 1) = e.Texture.Y;
  }
}

bool HasEntries(const SLWGridEntryArray* entries, int32_t minimum) {
  return entries != nullptr && entries->count >= minimum && entries->data != nullptr;
}

}  // namespace

bool FitHomographyPairs(const cv::Mat& source, const cv::Mat& target, cv::Mat* result) {
  return result != nullptr && FitPairs(source, target, result);
}

int FitGridEntryHomography(const SLWGridEntryArray* entries, cv::Mat* result) {
  if (result == nullptr || !HasEntries(entries, 4)) return 0;
  cv::Mat source;
  cv::Mat target;
  try {
    source.create(entries->count, 2, CV_32F);
    target.create(entries->count, 2, CV_32F);
  } catch (const cv::Exception&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  FillPairs(*entries, &source, &target);
  return FitPairs(source, target, result) ? 1 : 0;
}

int FindGridHomography(const SLWGridEntryArray* entries, cv::Mat* matrix) {
  if (matrix == nullptr || !HasEntries(entries, 4)) return 0;
  cv::Mat h;
  if (FitGridEntryHomography(entries, &h) != 1) return 0;
  h.copyTo(*matrix);
  return 1;
}

int SLWHomographyFitter::Init(SLWHomographyFitter* fitter, int32_t n) {
  if (fitter == nullptr) return 0;
  if (n <= 0) {
    Release(fitter);
    return 0;
  }
  try {
    fitter->source.create(n, 2, CV_32F);
    fitter->target.create(n, 2, CV_32F);
    fitter->homography = cv::Mat::eye(3, 3, CV_32F);
    const int32_t before = fitter->points.count;
    if (fitter->points.Extend(n) != 1) {
      Release(fitter);
      return 0;
    }
    for (int32_t k = before; k < fitter->points.count; ++k) InitGridEntry(&fitter->points[k]);
  } catch (const cv::Exception&) {
    Release(fitter);
    return 0;
  } catch (const std::bad_alloc&) {
    Release(fitter);
    return 0;
  }
  fitter->pointCount = n;
  return 1;
}

void SLWHomographyFitter::Release(SLWHomographyFitter* fitter) {
  if (fitter == nullptr) return;
  fitter->source.release();
  fitter->target.release();
  fitter->homography.release();
  fitter->points.count = 0;
  fitter->pointCount = 0;
}

int SLWHomographyFitter::Fit(SLWHomographyFitter* fitter, const SLWGridEntryArray* entries) {
  if (fitter == nullptr || !HasEntries(entries, 4)) return 0;
  if (entries->count != fitter->pointCount) {
    // Re-sizing empties the fitter's own points; keep them when they are what is being fitted.
    std::vector<SLWGridEntry> kept;
    const bool own = entries == &fitter->points;
    try {
      if (own) kept.assign(entries->data, entries->data + entries->count);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    const int32_t n = entries->count;
    Release(fitter);
    if (Init(fitter, n) != 1) return 0;
    if (own)
      std::memcpy(static_cast<void*>(fitter->points.data), kept.data(),
                  kept.size() * sizeof(SLWGridEntry));
  }
  FillPairs(*entries, &fitter->source, &fitter->target);
  return FitPairs(fitter->source, fitter->target, &fitter->homography) ? 1 : 0;
}

void ReleaseHomographyMats(SLWHomographyFitter* fitter) {
  SLWHomographyFitter::Release(fitter);
}

}  // namespace lw
