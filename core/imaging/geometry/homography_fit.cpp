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

namespace {

// The map of the unit square's corners (0, 0), (1, 0), (0, 1), (1, 1) onto q (same order).
bool SquareToQuad(const double q[4][2], double m[9]) {
  const double x0 = q[0][0], y0 = q[0][1], x1 = q[1][0], y1 = q[1][1];
  const double x3 = q[2][0], y3 = q[2][1], x2 = q[3][0], y2 = q[3][1];
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double g = 0.0, h = 0.0;
  if (sx != 0.0 || sy != 0.0) {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0.0) return false;
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
  }
  const double r[9] = {
      x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1.0};
  std::memcpy(m, r, sizeof(r));
  return true;
}

// The area of the triangle (a, b, c) is zero.
bool Collinear(const double* a, const double* b, const double* c) {
  const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  const double scale = std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]) + std::fabs(c[0] - a[0]) +
                       std::fabs(c[1] - a[1]);
  return !(std::fabs(cross) > 1e-12 * scale * scale);
}

bool GeneralPosition(const double q[4][2]) {
  for (int skip = 0; skip < 4; ++skip) {
    const double* p[3];
    for (int i = 0, k = 0; i < 4; ++i) {
      if (i != skip) p[k++] = q[i];
    }
    if (Collinear(p[0], p[1], p[2])) return false;
  }
  return true;
}

}  // namespace

bool SolveFourPointHomography(const double source[4][2], const double target[4][2], double h[9]) {
  if (!GeneralPosition(source) || !GeneralPosition(target)) return false;
  double s[9], t[9];
  if (!SquareToQuad(source, s) || !SquareToQuad(target, t)) return false;
  // adj(s) is s's inverse up to scale, which the normalisation removes.
  const double a[9] = {
      s[4] * s[8] - s[5] * s[7], s[2] * s[7] - s[1] * s[8], s[1] * s[5] - s[2] * s[4],
      s[5] * s[6] - s[3] * s[8], s[0] * s[8] - s[2] * s[6], s[2] * s[3] - s[0] * s[5],
      s[3] * s[7] - s[4] * s[6], s[1] * s[6] - s[0] * s[7], s[0] * s[4] - s[1] * s[3]};
  double r[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i * 3 + j] = t[i * 3] * a[j] + t[i * 3 + 1] * a[3 + j] + t[i * 3 + 2] * a[6 + j];
    }
  }
  if (r[8] == 0.0) return false;
  for (int i = 0; i < 9; ++i) {
    h[i] = r[i] / r[8];
    if (!std::isfinite(h[i])) return false;
  }
  return true;
}

int SLWHomographyFitter::Solve(SLWHomographyFitter* fitter, const SLWGridEntryArray* entries) {
  if (fitter == nullptr || !HasEntries(entries, 4)) return 0;
  if (entries->count != 4) return Fit(fitter, entries);
  if (fitter->pointCount != 4 && Prepare(fitter, 4) != 1) return 0;
  double source[4][2], target[4][2], h[9];
  for (int i = 0; i < 4; ++i) {
    const SLWGridEntry& e = (*entries)[i];
    source[i][0] = e.Position.X, source[i][1] = e.Position.Y;
    target[i][0] = e.Texture.X, target[i][1] = e.Texture.Y;
  }
  if (!SolveFourPointHomography(source, target, h)) return 0;
  float* out = fitter->homography.ptr<float>(0);
  for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(h[i]);
  return 1;
}

void SLWHomographyFitter::Destroy(SLWHomographyFitter* fitter) {
  if (fitter == nullptr) return;
  Release(fitter);
  fitter->points.Reserve(0, false);
}

void ReleaseHomographyMats(SLWHomographyFitter* fitter) {
  SLWHomographyFitter::Release(fitter);
}

}  // namespace lw
