/*
 * Turns region codes into ramp values and smooths finished ramps. The image functions check
 * planes, formats and sizes, then work through matrix headers so that results land in the caller's
 * image, and report exceptions as -1. Three of the four kinds share BuildSteps, which grows waves
 * from seed pixels; the distance kind uses BuildDistances, which relies on a ramp already filled
 * with 1. The matrix variants run the same algorithms but leave checking and catching to the
 * caller.
 */
#include "core/imaging/analysis/blend_ramps.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

namespace {

// Selects the codes a BuildSteps run may start from. A wave stays inside its own code, so testing
// this at the seeds is enough and the growth loop does not ask again.
enum class Member { kAll, kHorizontal, kVertical };

bool Handles(Member member, uint8_t code) {
  switch (member) {
    case Member::kAll:
      return code >= kRampFromLeft;
    case Member::kHorizontal:
      return code == kRampFromLeft || code == kRampFromRight;
    case Member::kVertical:
      return code == kRampFromAbove || code == kRampFromBelow;
  }
  return false;
}

struct CodeView {
  const cv::Mat& m;
  int w, h;
  uint8_t at(int x, int y) const { return m.ptr<uint8_t>(y)[x]; }
};

// Whether a handled pixel is a seed: a code-0 pixel on the side its code names (3 x 3 for 255).
bool IsSeed(const CodeView& v, int x, int y, uint8_t code) {
  // Looks at up to three pixels, so a code-0 pixel diagonally behind also makes a seed. A column
  // outside the image counts as having no code 0, so the image border alone starts no ramp.
  auto zeroInColumn = [&](int cx) {
    if (cx < 0 || cx >= v.w) return false;
    for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, v.h - 1); ++yy) {
      if (v.at(cx, yy) == kRampEdge) return true;
    }
    return false;
  };
  auto zeroInRow = [&](int cy) {
    if (cy < 0 || cy >= v.h) return false;
    for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, v.w - 1); ++xx) {
      if (v.at(xx, cy) == kRampEdge) return true;
    }
    return false;
  };
  switch (code) {
    case kRampFromLeft:
      return x != 0 && zeroInColumn(x - 1);
    case kRampFromRight:
      return x != v.w - 1 && zeroInColumn(x + 1);
    case kRampFromAbove:
      return y != 0 && zeroInRow(y - 1);
    case kRampFromBelow:
      return y != v.h - 1 && zeroInRow(y + 1);
    case kRampAllSides:
      return zeroInRow(y - 1) || zeroInRow(y) || zeroInRow(y + 1);
    default:
      return false;
  }
}

void FillFirstChannel(cv::Mat& ramp, float value) {
  const int n = ramp.channels();
  for (int y = 0; y < ramp.rows; ++y) {
    float* r = ramp.ptr<float>(y);
    for (int x = 0; x < ramp.cols; ++x) r[x * n] = value;
  }
}

void BuildSteps(const cv::Mat& code, cv::Mat& ramp, Member member) {
  const CodeView v{code, code.cols, code.rows};
  const int w = v.w, h = v.h;
  // Level 0 means not reached. All scratch memory is allocated before the ramp is written, so a
  // failed allocation leaves the ramp as it was. A pixel is queued at most once per round, so w *
  // h entries are enough for each list.
  std::vector<int32_t> level(static_cast<size_t>(w) * h, 0);
  std::vector<int32_t> current, next;
  current.reserve(static_cast<size_t>(w) * h);
  next.reserve(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t c = v.at(x, y);
      if (Handles(member, c) && IsSeed(v, x, y, c)) {
        level[static_cast<size_t>(y) * w + x] = 1;
        current.push_back(y * w + x);
      }
    }
  }
  if (current.empty()) {
    FillFirstChannel(ramp, 1.0f);
    return;
  }
  // Round k writes k while seeds already hold 1, so a seed and its first follower share the value
  // 1: codes 0, 251, 251, 251, 251 give 1, 1, 1, 2, 3. Directional waves advance one column or row
  // per round and a code-255 pixel is taken once, so the loop ends.
  for (int32_t k = 1; !current.empty(); ++k) {
    next.clear();
    for (const int32_t index : current) {
      const int x = index % w, y = index / w;
      const uint8_t c = v.at(x, y);
      auto visit = [&](int tx, int ty) {
        if (tx < 0 || ty < 0 || tx >= w || ty >= h || v.at(tx, ty) != c) return;
        int32_t& l = level[static_cast<size_t>(ty) * w + tx];
        // A code-255 pixel keeps its first and therefore shortest count. A directional pixel can
        // be raised by later waves and ends with the longest: a seed in column 3 gives column 4
        // the value 1, and a wave from a seed in column 1 can raise that to 3. Testing l >= k also
        // stops a second entry in the same round.
        if (c == kRampAllSides ? l != 0 : l >= k) return;
        l = k;
        next.push_back(ty * w + tx);
      };
      switch (c) {
        case kRampFromLeft:
        case kRampFromRight: {
          const int tx = c == kRampFromLeft ? x + 1 : x - 1;
          for (int dy = -1; dy <= 1; ++dy) visit(tx, y + dy);
          break;
        }
        case kRampFromAbove:
        case kRampFromBelow: {
          const int ty = c == kRampFromAbove ? y + 1 : y - 1;
          for (int dx = -1; dx <= 1; ++dx) visit(x + dx, ty);
          break;
        }
        default:
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              if (dx != 0 || dy != 0) visit(x + dx, y + dy);
            }
          }
          break;
      }
    }
    current.swap(next);
  }
  const int n = ramp.channels();
  for (int y = 0; y < h; ++y) {
    float* r = ramp.ptr<float>(y);
    const int32_t* l = &level[static_cast<size_t>(y) * w];
    // Pixels that no wave reached still hold 0 here and are lifted to 1.
    for (int x = 0; x < w; ++x) r[x * n] = static_cast<float>(std::max(l[x], 1));
  }
}

// Exact Euclidean distances of the code-255 pixels to the border pixels (code 0 next to a
// code-255 pixel), by a linear-time transform over the box that holds them all.
void BuildDistances(const cv::Mat& code, cv::Mat& ramp) {
  cv::Mat all;
  cv::compare(code, kRampAllSides, all, cv::CMP_EQ);
  const cv::Rect inner = cv::boundingRect(all);
  // An early return leaves the ramp as the caller filled it, which is why both callers write 1
  // first.
  if (inner.area() == 0) return;
  // Every border pixel touches a code-255 pixel, so it lies in the inner box grown by one.
  const cv::Rect box =
      (inner + cv::Size(2, 2) - cv::Point(1, 1)) & cv::Rect(0, 0, code.cols, code.rows);
  const cv::Mat codeBox = code(box);
  // The clone detaches the box from its parent so that the dilation uses the constant zero border.
  // Nothing is missed, as no code-255 pixel lies outside the box.
  cv::Mat allBox = all(box).clone();
  cv::Mat near;
  cv::dilate(allBox, near, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat edge;
  cv::compare(codeBox, kRampEdge, edge, cv::CMP_EQ);
  cv::Mat border;
  cv::bitwise_and(edge, near, border);
  if (cv::countNonZero(border) == 0) return;
  cv::Mat source;
  // distanceTransform measures to the nearest zero pixel, so the border must become 0 and the rest
  // nonzero. A code-255 pixel is not itself border, so its distance is at least 1.
  cv::bitwise_not(border, source);
  cv::Mat distance;
  cv::distanceTransform(source, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
  cv::Mat rampBox = ramp(box);
  const int n = ramp.channels();
  for (int y = 0; y < box.height; ++y) {
    const uint8_t* a = allBox.ptr<uint8_t>(y);
    const float* d = distance.ptr<float>(y);
    float* r = rampBox.ptr<float>(y);
    for (int x = 0; x < box.width; ++x) {
      if (a[x] != 0) r[x * n] = d[x];
    }
  }
}

bool CodeImageUsable(const SLWImage* code, int32_t plane) {
  return code != nullptr && IsValidImageDesc(&code->desc) && code->desc.tImage == LW_PF_GREY8 &&
         AnalysisPlane(code, plane) != nullptr;
}

bool RampImageUsable(const SLWImage* ramp, int32_t plane) {
  return ramp != nullptr && IsValidImageDesc(&ramp->desc) && IsFloatImageWithPlane(ramp, plane, 1);
}

cv::Mat RampMat(SLWImage* ramp, int32_t plane) {
  // The plane pointer is used without a test, so RampImageUsable must have accepted the image and
  // plane before.
  SLWImageBuffer* p = AnalysisPlane(ramp, plane);
  return cv::Mat(ramp->desc.Height, ramp->desc.Width, CV_32FC(ramp->desc.ChnPerPx), p->data,
                 static_cast<size_t>(ramp->desc.BytPerLn));
}

int RunSteps(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage, int32_t rampPlane,
             Member member) {
  if (!CodeImageUsable(codeImage, codePlane) || !RampImageUsable(rampImage, rampPlane) ||
      codeImage->desc.Width != rampImage->desc.Width ||
      codeImage->desc.Height != rampImage->desc.Height) {
    return 0;
  }
  try {
    cv::Mat ramp = RampMat(rampImage, rampPlane);
    BuildSteps(AnalysisPlaneMat(codeImage, codePlane), ramp, member);
    return 1;
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
}

}  // namespace

void SmoothOverlapRampMat(const cv::Mat& code, const cv::Mat& ramp, cv::Mat& out) {
  // Pixels that smoothing skips must already hold their ramp value; when both matrices share the
  // plane they do.
  if (out.data != ramp.data) ramp.copyTo(out);
  cv::Mat overlap;
  cv::compare(code, 250, overlap, cv::CMP_GT);
  // Only overlap pixels change and only they contribute: work on their bounding box.
  const cv::Rect box = cv::boundingRect(overlap);
  if (box.area() == 0) return;
  const cv::Mat in = overlap(box);
  cv::Mat weight, masked;
  // Weights become 1 inside the overlap and 0 outside, so their box sum counts the contributing
  // pixels.
  in.convertTo(weight, CV_32F, 1.0 / 255.0);
  cv::multiply(ramp(box), weight, masked);
  const cv::Size k(33, 33);
  cv::Mat sums, counts;
  // Pixels beyond the box add nothing to either sum. Both sums are complete before the loop below
  // changes out, so smoothing in place does not read lowered values.
  cv::boxFilter(masked, sums, CV_64F, k, cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
  cv::boxFilter(weight, counts, CV_64F, k, cv::Point(-1, -1), false, cv::BORDER_CONSTANT);
  cv::Mat o = out(box);
  for (int y = 0; y < box.height; ++y) {
    const uint8_t* m = in.ptr<uint8_t>(y);
    const double* s = sums.ptr<double>(y);
    const double* c = counts.ptr<double>(y);
    float* d = o.ptr<float>(y);
    for (int x = 0; x < box.width; ++x) {
      // The 3.5 separates 3 pixels from 4 even when the float weights do not add up to an exact
      // integer, and the rounding below absorbs the same error. With ramp values 1 to 10 in one
      // window the mean is 55 / 10 = 5.5, which lowers 10 to 5.5 and leaves 3.
      if (m[x] == 0 || c[x] < 3.5) continue;
      const float mean = static_cast<float>(s[x] / std::round(c[x]));
      if (mean < d[x]) d[x] = mean;
    }
  }
}

int SmoothOverlapRamp(const SLWImage* codeImage, int32_t codePlane, const SLWImage* rampImage,
                      int32_t rampPlane, SLWImage* outImage, int32_t outPlane) {
  // Sizes and channel counts must match because copyTo would otherwise give out a new buffer, and
  // the result would not reach the plane.
  if (!CodeImageUsable(codeImage, codePlane) || !RampImageUsable(rampImage, rampPlane) ||
      !RampImageUsable(outImage, outPlane) || rampImage->desc.ChnPerPx != 1 ||
      outImage->desc.ChnPerPx != 1) {
    return 0;
  }
  const SLWImageDesc& c = codeImage->desc;
  if (rampImage->desc.Width != c.Width || rampImage->desc.Height != c.Height ||
      outImage->desc.Width != c.Width || outImage->desc.Height != c.Height) {
    return 0;
  }
  try {
    cv::Mat out = AnalysisPlaneMat(outImage, outPlane);
    SmoothOverlapRampMat(AnalysisPlaneMat(codeImage, codePlane),
                         AnalysisPlaneMat(rampImage, rampPlane), out);
    return 1;
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
}

int BlendRampMapMat(const cv::Mat& code, cv::Mat& ramp, int kind) {
  switch (kind) {
    case kRampKindAll:
      BuildSteps(code, ramp, Member::kAll);
      return 1;
    case kRampKindDistance:
      // BuildDistances writes code-255 pixels only, so the fill supplies the others; BuildSteps
      // writes each pixel itself.
      FillFirstChannel(ramp, 1.0f);
      BuildDistances(code, ramp);
      return 1;
    case kRampKindHorizontal:
      BuildSteps(code, ramp, Member::kHorizontal);
      return 1;
    case kRampKindVertical:
      BuildSteps(code, ramp, Member::kVertical);
      return 1;
    default:
      return 0;
  }
}

int BuildRampMapAll(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                    int32_t rampPlane) {
  return RunSteps(codeImage, codePlane, rampImage, rampPlane, Member::kAll);
}

int BuildRampMapHorizontal(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                           int32_t rampPlane) {
  return RunSteps(codeImage, codePlane, rampImage, rampPlane, Member::kHorizontal);
}

int BuildRampMapVertical(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                         int32_t rampPlane) {
  return RunSteps(codeImage, codePlane, rampImage, rampPlane, Member::kVertical);
}

int BuildRampMapByDistance(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                           int32_t rampPlane) {
  if (!RampImageUsable(rampImage, rampPlane)) return 0;
  cv::Mat ramp = RampMat(rampImage, rampPlane);
  // A return of -1 also leaves the plane at 1, because BuildDistances starts writing after its
  // last allocation.
  FillFirstChannel(ramp, 1.0f);
  if (!CodeImageUsable(codeImage, codePlane) || codeImage->desc.Width != rampImage->desc.Width ||
      codeImage->desc.Height != rampImage->desc.Height) {
    return 0;
  }
  try {
    BuildDistances(AnalysisPlaneMat(codeImage, codePlane), ramp);
    return 1;
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const cv::Exception&) {
    return -1;
  }
}

int ComputeBlendRampMap(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                        int32_t rampPlane, int kind) {
  // BlendRampMapMat lists the same kinds, so a new kind needs a case in both.
  switch (kind) {
    case kRampKindAll:
      return BuildRampMapAll(codeImage, codePlane, rampImage, rampPlane);
    case kRampKindDistance:
      return BuildRampMapByDistance(codeImage, codePlane, rampImage, rampPlane);
    case kRampKindHorizontal:
      return BuildRampMapHorizontal(codeImage, codePlane, rampImage, rampPlane);
    case kRampKindVertical:
      return BuildRampMapVertical(codeImage, codePlane, rampImage, rampPlane);
    default:
      return 0;
  }
}

}  // namespace lw
