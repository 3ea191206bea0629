/*
 * Works directly in the pixels of plane 0, which both entry points wrap in a matrix; an image of
 * another format gives an empty matrix, and they return 0 before any write. For a mask the row
 * gaps are closed first, if asked for, and the neighbour passes then run on that result.
 */
#include "core/imaging/images/binary_mask.h"

#include <opencv2/imgproc.hpp>

#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr int kMaxGap = 2;
// Every pass changes at least one pixel; a mask that never settles stops after this many.
constexpr int kMaxPasses = 256;

cv::Mat FloatGreyPlane(SLWImage* image) {
  if (image == nullptr || image->desc.tImage != LW_PF_FLOAT_GREY) return {};
  return PlaneMat(image, 0);
}

void CloseRowGaps(cv::Mat& m) {
  for (int y = 0; y < m.rows; ++y) {
    float* row = m.ptr<float>(y);
    int lastLit = -1;
    for (int x = 0; x < m.cols; ++x) {
      if (row[x] <= 0.5f) continue;
      // Lit pixels at x = 1 and 4 leave a gap of 4 - 1 - 1 = 2, which fills; at 1 and 5 it is 3
      // and stays.
      if (lastLit >= 0 && x - lastLit - 1 <= kMaxGap) {
        for (int g = lastLit + 1; g < x; ++g) row[g] = 1.0f;
      }
      lastLit = x;
    }
  }
}

// One pass in place; whether a pixel changed.
bool CleanPass(cv::Mat& m) {
  bool changed = false;
  const int w = m.cols, h = m.rows;
  for (int y = 0; y < h; ++y) {
    float* row = m.ptr<float>(y);
    const float* up = y > 0 ? m.ptr<float>(y - 1) : nullptr;
    const float* down = y + 1 < h ? m.ptr<float>(y + 1) : nullptr;
    for (int x = 0; x < w; ++x) {
      // The upper and left neighbours already carry this pass's changes, so a thin spur pointing
      // up goes in one pass, while one pointing down loses one pixel per pass.
      const int lit = (up == nullptr || up[x] > 0.5f) + (down == nullptr || down[x] > 0.5f) +
                      (x == 0 || row[x - 1] > 0.5f) + (x + 1 == w || row[x + 1] > 0.5f);
      if (row[x] > 0.5f) {
        if (lit < 2) {
          row[x] = 0.0f;
          changed = true;
        }
      } else if (lit >= 3) {
        row[x] = 1.0f;
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace

int CleanBinaryMask(SLWImage* image, int32_t variant) {
  cv::Mat m = FloatGreyPlane(image);
  if (m.empty()) return 0;
  if (variant == kCleanMaskArea) CloseRowGaps(m);
  for (int pass = 0; pass < kMaxPasses && CleanPass(m); ++pass) {
  }
  return 1;
}

int PrefilterCameraImage(SLWImage* image) {
  cv::Mat m = FloatGreyPlane(image);
  if (m.empty()) return 0;
  cv::blur(m, m, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
  return 1;
}

}  // namespace lw
