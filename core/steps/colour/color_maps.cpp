/*
 * Turns camera captures of a display into colour maps in display coordinates. The two-level path
 * looks up each display pixel's camera position, samples a dark and a bright capture there and
 * subtracts the dark one. Display pixels that are valid but gave no usable sample become holes,
 * which are grown shut from their edges before both planes are smoothed. The external path runs
 * the other way: it walks the camera pixels, adds each one to the display pixel it maps to and
 * divides by the number of hits. Working state lives in extra image planes, and an optional host
 * receives progress or completes the external plane.
 */
#include "core/steps/colour/color_maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/row_rasters.h"

namespace lw {
namespace {

constexpr int32_t kChannels = 3;
constexpr float kValid = 0.5f;
constexpr int kSmoothRadius = 3;
// A radius of 16 gives a window of 33 by 33 pixels, and the smoothing radius of 3 gives 7 by 7;
// both are limited at the image border.
constexpr int kFillRadius = 16;
// Working planes of the two-level map.
constexpr int32_t kWorkValid = 0;
constexpr int32_t kWorkHoles = 1;
constexpr int32_t kWorkFilled = 2;
constexpr int32_t kWorkNew = 3;
// The same number as kWorkFilled but in another image: this one indexes the display map, the
// others the work image.
constexpr int32_t kWorkCopy = 2;  // display-map plane holding the work copy

float* Row(const SLWImageBuffer* plane, int32_t y) {
  return reinterpret_cast<float*>(plane->rows[y]);
}

bool FloatPlane(const SLWImage& image, int32_t index, int32_t channels) {
  return image.desc.tChannel == LW_CH_FLOAT && image.desc.ChnPerPx == channels &&
         PlaneMatchesDesc(image.desc, SLWImage::GetPlane(&image, index));
}

// Copies the raw bytes, so both planes must have the same size; a missing plane or another size
// gives false and changes nothing.
bool CopyPlane(SLWImage* image, int32_t to, int32_t from) {
  SLWImageBuffer* dst = SLWImage::GetPlane(image, to);
  const SLWImageBuffer* src = SLWImage::GetPlane(image, from);
  if (dst == nullptr || src == nullptr || dst->size != src->size) return false;
  std::memcpy(dst->data, src->data, src->size);
  dst->state = 1;
  return true;
}

// The progress of one filling: the tick the filled total has reached, against those given.
class FillProgress {
 public:
  FillProgress(SLWColorMapHost* host, int32_t holes) : host_(host), holes_(holes) {}
  void Filled(int64_t total) {
    // Zero holes would make the step size below zero, so nothing is reported then, nor without a
    // host.
    if (host_ == nullptr || holes_ <= 0) return;
    const double d = static_cast<double>(holes_) / kColorMapTicksPerPlane;
    const double ticks = static_cast<double>(total) / d;
    double whole = std::floor(ticks);
    // A tick counts as reached a little early: with 50 pixels per tick, 195 filled pixels give 3.9
    // and report 4, while 185 give 3.7 and report 3.
    if (ticks - whole > 0.8) whole += 1.0;
    // The cap keeps the conversion to int32_t in range.
    const auto reached = static_cast<int32_t>(std::min(whole, 1e6));
    // The host wants increments, so only the difference to the ticks already given is sent, and a
    // total that reaches no new tick sends nothing.
    if (reached > given_) {
      host_->AdvanceProgress(reached - given_);
      given_ = reached;
    }
  }
  void Done() {
    if (host_ != nullptr) host_->AdvanceProgress(1);
  }

 private:
  SLWColorMapHost* host_;
  int32_t holes_;
  int32_t given_ = 0;
};

// One pass of the growth: every valid pixel not yet filled with a filled 4-neighbour gets the
// mean of the filled pixels of its window and is marked new. The number filled.
int64_t GrowOnce(SLWImageBuffer* copy, const SLWImageBuffer* valid, SLWImageBuffer* filled,
                 SLWImageBuffer* marks, int32_t w, int32_t h) {
  int64_t count = 0;
  for (int32_t y = 0; y < h; ++y) {
    const float* v = Row(valid, y);
    const float* f = Row(filled, y);
    // Rows beyond the top and bottom edge are null and count as not filled.
    const float* up = y > 0 ? Row(filled, y - 1) : nullptr;
    const float* down = y + 1 < h ? Row(filled, y + 1) : nullptr;
    float* m = Row(marks, y);
    float* c = Row(copy, y);
    for (int32_t x = 0; x < w; ++x) {
      // Written as a negated comparison, so a NaN in the valid plane is skipped too.
      if (!(v[x] > kValid) || f[x] > kValid) continue;
      const bool touches = (x > 0 && f[x - 1] > kValid) || (x + 1 < w && f[x + 1] > kValid) ||
                           (up != nullptr && up[x] > kValid) ||
                           (down != nullptr && down[x] > kValid);
      if (!touches) continue;
      // Only pixels filled before this pass count, so the writes of the pass change nothing
      // that a later pixel of the pass reads.
      WindowMeanMasked(filled->rows, kFillRadius, kFillRadius, c + x * kChannels, x, y, w - 1,
                       h - 1, copy->rows, kChannels, kValid);
      // The mark goes into a separate plane and not into filled; otherwise the growth would run
      // along the row within a single pass and depend on the scan direction.
      m[x] = 1.0f;
      ++count;
    }
  }
  return count;
}

}  // namespace

// Smooths src into dst with the mean of the masked pixels around each masked pixel. Pixels outside
// the mask are copied unchanged. Returns 1, or 0 when the planes and descriptors do not fit
// together.
int MaskedMean7x7(const SLWImageDesc& desc, SLWImageBuffer* dst, const SLWImageBuffer* src,
                  const SLWImageBuffer* mask, const SLWImageDesc& maskDesc) {
  const int32_t w = desc.Width, h = desc.Height, n = desc.ChnPerPx;
  // dst must not be src: the window of a later pixel would otherwise read values already smoothed.
  // The limit of four channels is the size of the mean buffer below.
  if (dst == nullptr || src == nullptr || dst == src || n < 1 || n > 4 ||
      desc.tChannel != LW_CH_FLOAT || !PlaneMatchesDesc(desc, dst) ||
      !PlaneMatchesDesc(desc, src) || !PlaneMatchesDesc(maskDesc, mask) || maskDesc.Width != w ||
      maskDesc.Height != h || maskDesc.ChnPerPx != 1 || maskDesc.tChannel != LW_CH_FLOAT) {
    return 0;
  }
  for (int32_t y = 0; y < h; ++y) {
    const float* m = Row(mask, y);
    const float* s = Row(src, y);
    float* d = Row(dst, y);
    for (int32_t x = 0; x < w; ++x) {
      float mean[4];
      const bool inside = m[x] > kValid;
      const int count = inside ? WindowMeanMasked(mask->rows, kSmoothRadius, kSmoothRadius, mean, x,
                                                  y, w - 1, h - 1, src->rows, n, kValid)
                               : 0;
      // With a count of 1 or less there is nothing to average, and the pixel keeps its source
      // value.
      for (int32_t c = 0; c < n; ++c) d[x * n + c] = count > 1 ? mean[c] : s[x * n + c];
    }
  }
  dst->state = 1;
  return 1;
}

// Fills the holes of plane p and smooths it. The growth works in the copy plane, and the result
// returns to p through the final mean. The valid and hole planes are only read, so the same work
// image serves the next plane; filled and marks are rebuilt on each call.
int FillColorMapPlane(SLWImage* displayMap, int32_t p, SLWImage* work, int32_t holes,
                      SLWColorMapHost* host) {
  const SLWImageDesc& d = displayMap->desc;
  const int32_t w = d.Width, h = d.Height;
  SLWImageBuffer* valid = SLWImage::GetPlane(work, kWorkValid);
  SLWImageBuffer* holeMarks = SLWImage::GetPlane(work, kWorkHoles);
  SLWImageBuffer* filled = SLWImage::GetPlane(work, kWorkFilled);
  SLWImageBuffer* marks = SLWImage::GetPlane(work, kWorkNew);
  SLWImageBuffer* copy = SLWImage::GetPlane(displayMap, kWorkCopy);
  SLWImageBuffer* plane = SLWImage::GetPlane(displayMap, p);
  // Plane p may not be the copy plane itself, which is overwritten here.
  if (valid == nullptr || holeMarks == nullptr || filled == nullptr || marks == nullptr ||
      copy == nullptr || plane == nullptr || p == kWorkCopy) {
    return -1;
  }
  for (int32_t y = 0; y < h; ++y) {
    const float* v = Row(valid, y);
    const float* hole = Row(holeMarks, y);
    float* f = Row(filled, y);
    for (int32_t x = 0; x < w; ++x) f[x] = v[x] > kValid && !(hole[x] > kValid) ? 1.0f : 0.0f;
  }
  // Marks starts equal to filled, so after a pass it holds the old filled pixels plus the new ones
  // and can replace filled as a whole.
  std::memcpy(marks->data, filled->data, filled->size);
  if (!CopyPlane(displayMap, kWorkCopy, p)) return -1;
  FillProgress progress(host, holes);
  int64_t total = 0;
  for (;;) {
    // Each pass moves the edge inward by one pixel: a gap five pixels wide, open on both sides,
    // closes in three passes. The loop ends when a pass fills nothing, so holes with no
    // 4-connected path of valid pixels to a filled one stay unfilled.
    const int64_t count = GrowOnce(copy, valid, filled, marks, w, h);
    if (count == 0) break;
    std::memcpy(filled->data, marks->data, marks->size);
    total += count;
    progress.Filled(total);
  }
  // The mask is filled rather than valid, so pixels the growth never reached do not enter the
  // means.
  if (MaskedMean7x7(d, plane, copy, filled, work->desc) != 1) return -1;
  progress.Done();
  return 1;
}

// Writes the dark samples to display plane 0 and the bright ones less dark to plane 1, and returns
// the number of holes or -1. Only ones are written to valid and holeMarks, so both must arrive
// zeroed.
int32_t SampleTwoLevelCaptures(const SLWImageDesc& cameraDesc, const SLWImageBuffer* darkPlane,
                               const SLWImageBuffer* brightPlane, SLWImage* displayMap,
                               SLWImageBuffer* valid, SLWImageBuffer* holeMarks) {
  const int32_t w = displayMap->desc.Width, h = displayMap->desc.Height;
  const int32_t cw = cameraDesc.Width, ch = cameraDesc.Height;
  SLWImageBuffer* map = SLWImage::GetPlane(displayMap, kTwoLevelDisplayToCamera);
  SLWImageBuffer* darkOut = SLWImage::GetPlane(displayMap, 0);
  SLWImageBuffer* brightOut = SLWImage::GetPlane(displayMap, 1);
  if (!PlaneMatchesDesc(cameraDesc, darkPlane) || !PlaneMatchesDesc(cameraDesc, brightPlane) ||
      cameraDesc.tChannel != LW_CH_FLOAT || cameraDesc.ChnPerPx != kChannels || map == nullptr ||
      darkOut == nullptr || brightOut == nullptr || valid == nullptr || holeMarks == nullptr ||
      valid->rowCount != h || holeMarks->rowCount != h ||
      valid->size < static_cast<uint32_t>(w) * h * sizeof(float) ||
      holeMarks->size < static_cast<uint32_t>(w) * h * sizeof(float)) {
    return -1;
  }
  // The camera positions in pixels; entries that are not valid, or whose position lies outside
  // the camera image, are sampled nowhere.
  const float outside = -1e6f;
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
  cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) {
    for (int32_t y = rows.start; y < rows.end; ++y) {
      const float* m = Row(map, y);
      float* mx = mapX.ptr<float>(y);
      float* my = mapY.ptr<float>(y);
      for (int32_t x = 0; x < w; ++x) {
        const float* e = m + x * kChannels;
        const float px = e[0] * static_cast<float>(cw), py = e[1] * static_cast<float>(ch);
        // The upper limit is the image size and not the last pixel: at a width of 640, a position
        // of 639.4 is accepted, and the repeated border supplies its right neighbour.
        const bool inside = e[2] > kValid && px >= 0.0f && py >= 0.0f &&
                            px < static_cast<float>(cw) && py < static_cast<float>(ch);
        // Both coordinates get the marker together, so the later pass needs to test only mapX. An
        // accepted position is never negative and cannot be mistaken for it.
        mx[x] = inside ? px : outside;
        my[x] = inside ? py : outside;
      }
    }
  });
  // OpenCV's bilinear sampling at pixel centres (the last column and row repeated beyond the
  // image, as SampleMapBilinear does) straight into the display-map planes.
  const auto mat = [](const SLWImageDesc& d, const SLWImageBuffer* plane) {
    return cv::Mat(d.Height, d.Width, CV_32FC3, plane->data, static_cast<size_t>(d.BytPerLn));
  };
  cv::Mat dark = mat(displayMap->desc, darkOut), lit = mat(displayMap->desc, brightOut);
  try {
    // Positions marked outside also receive a value here, taken from the repeated border; the pass
    // below sets those pixels to zero.
    cv::remap(mat(cameraDesc, darkPlane), dark, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::remap(mat(cameraDesc, brightPlane), lit, mapX, mapY, cv::INTER_LINEAR,
              cv::BORDER_REPLICATE);
  } catch (const cv::Exception&) {
    return -1;
  }
  // The level less black, channel by channel; the holes counted per row.
  std::vector<int32_t> rowHoles(static_cast<size_t>(h), 0);
  cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) {
    for (int32_t y = rows.start; y < rows.end; ++y) {
      const float* m = Row(map, y);
      const float* mx = mapX.ptr<float>(y);
      float* v = Row(valid, y);
      float* hole = Row(holeMarks, y);
      float* k = Row(darkOut, y);
      float* b = Row(brightOut, y);
      int32_t holes = 0;
      for (int32_t x = 0; x < w; ++x, k += kChannels, b += kChannels) {
        const bool isValid = m[x * kChannels + 2] > kValid;
        // The exact float comparison works because the marker was stored unchanged from the same
        // constant.
        bool isHole = isValid && mx[x] == outside;
        if (!isValid || isHole) {
          std::fill_n(k, kChannels, 0.0f);
          std::fill_n(b, kChannels, 0.0f);
        } else {
          for (int32_t c = 0; c < kChannels; ++c) {
            // One channel where bright is not above dark makes the whole pixel a hole. Channels
            // before it have already been reduced; the filling later replaces all three when the
            // growth reaches the pixel.
            if (!(b[c] > k[c])) {
              isHole = true;
              break;
            }
            b[c] -= k[c];
          }
        }
        if (!isValid) continue;
        v[x] = 1.0f;
        if (isHole) {
          hole[x] = 1.0f;
          ++holes;
        }
      }
      // Each row writes its own entry, so the parallel rows share no counter and need no lock.
      rowHoles[static_cast<size_t>(y)] = holes;
    }
  });
  int32_t count = 0;
  for (int32_t holes : rowHoles) count += holes;
  darkOut->state = brightOut->state = 1;
  return count;
}

int ComputeTwoLevelColorMap(const SLWImage& samples, SLWImage* displayMap, SLWColorMapHost* host,
                            int32_t* holes, bool* progressShown) {
  *holes = 0;
  *progressShown = false;
  // The level capture is preferred, and the white one serves when the level plane is missing or
  // has another format.
  const int32_t bright = FloatPlane(samples, kTwoLevelSampleLevel, kChannels)
                             ? kTwoLevelSampleLevel
                             : kTwoLevelSampleWhite;
  if (!FloatPlane(samples, bright, kChannels) ||
      !FloatPlane(samples, kTwoLevelSampleBlack, kChannels) ||
      !FloatPlane(*displayMap, kTwoLevelDisplayToCamera, kChannels)) {
    return -1;
  }
  // Planes 0 and 1 take the results and plane 2 the working copy, so all three must be float
  // colour planes.
  for (int32_t p = 0; p < 3; ++p) {
    if (!FloatPlane(*displayMap, p, kChannels)) return -1;
  }
  const int32_t w = displayMap->desc.Width, h = displayMap->desc.Height;
  SLWImage work;
  SLWImageDesc workDesc;
  if (SLWImageDesc::Set(&workDesc, "colour work", w, h, LW_PF_FLOAT_GREY, 4, 0, 0, 0) != 1 ||
      SLWImage::Create(&work, &workDesc, 1) != 1) {
    return -1;
  }
  SLWImageBuffer* valid = SLWImage::GetPlane(&work, kWorkValid);
  const int32_t count =
      SampleTwoLevelCaptures(samples.desc, SLWImage::GetPlane(&samples, kTwoLevelSampleBlack),
                             SLWImage::GetPlane(&samples, bright), displayMap, valid,
                             SLWImage::GetPlane(&work, kWorkHoles));
  if (count < 0) return -1;
  *holes = count;
  // Without holes no growth is needed: each plane is copied and smoothed back over the valid
  // pixels.
  if (count == 0) {
    for (int32_t p = 0; p < 2; ++p) {
      if (!CopyPlane(displayMap, kWorkCopy, p) ||
          MaskedMean7x7(displayMap->desc, SLWImage::GetPlane(displayMap, p),
                        SLWImage::GetPlane(displayMap, kWorkCopy), valid, workDesc) != 1) {
        return -1;
      }
    }
    return 1;
  }
  // Stays null for a small number of holes, without a host, or when StartProgress declines; the
  // filling then runs without reporting. StartProgress is asked only after the first two tests
  // have passed.
  SLWColorMapHost* progress = nullptr;
  if (count > kColorMapQuietHoles && host != nullptr &&
      host->StartProgress("calculating color", kColorMapProgressTicks)) {
    *progressShown = true;
    progress = host;
  }
  for (int32_t p = 0; p < 2; ++p) {
    if (FillColorMapPlane(displayMap, p, &work, count, progress) != 1) return -1;
  }
  return 1;
}

// Averages the captures over the camera pixels that map to each display pixel. Plane 0 of the
// display map must arrive zeroed, because the sums are added to what it holds.
int ComputeExternalColorMap(const SLWImage& samples, SLWImage* displayMap, SLWColorMapHost* host) {
  if (!FloatPlane(samples, kExternalSampleMap, kChannels) ||
      !FloatPlane(samples, kExternalSampleBlack, kChannels) ||
      !FloatPlane(samples, kExternalSampleWhite, kChannels) ||
      !FloatPlane(*displayMap, 0, kChannels)) {
    return -1;
  }
  const int32_t w = displayMap->desc.Width, h = displayMap->desc.Height;
  std::vector<int32_t> counts;
  try {
    counts.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const SLWImageBuffer* map = SLWImage::GetPlane(&samples, kExternalSampleMap);
  const SLWImageBuffer* black = SLWImage::GetPlane(&samples, kExternalSampleBlack);
  const SLWImageBuffer* white = SLWImage::GetPlane(&samples, kExternalSampleWhite);
  SLWImageBuffer* out = SLWImage::GetPlane(displayMap, 0);
  for (int32_t y = 0; y < samples.desc.Height; ++y) {
    const float* m = Row(map, y);
    const float* k = Row(black, y);
    const float* b = Row(white, y);
    for (int32_t x = 0; x < samples.desc.Width; ++x) {
      const float* e = m + x * kChannels;
      if (!(e[2] > kValid)) continue;
      // The position becomes the display pixel that contains it: at a width of 1920, 0.4001 gives
      // 768.19 and so column 768.
      const float fx = std::trunc(e[0] * static_cast<float>(w));
      const float fy = std::trunc(e[1] * static_cast<float>(h));
      // Tested as floats before the conversion, because a huge value or a NaN has no defined
      // int32_t result; the negation rejects NaN as well.
      if (!(fx >= 0.0f && fy >= 0.0f && fx < static_cast<float>(w) && fy < static_cast<float>(h)))
        continue;
      const auto dx = static_cast<int32_t>(fx), dy = static_cast<int32_t>(fy);
      ++counts[static_cast<size_t>(dy) * w + dx];
      float* o = Row(out, dy) + dx * kChannels;
      for (int32_t c = 0; c < kChannels; ++c) {
        // White less black, never below zero: 0.60 and 0.10 add 0.50, while 0.05 and 0.08 add
        // nothing. The pixel is counted either way, so such samples lower the mean.
        o[c] += std::max(0.0f, b[x * kChannels + c] - k[x * kChannels + c]);
      }
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    float* o = Row(out, y);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t n = counts[static_cast<size_t>(y) * w + x];
      float* p = o + x * kChannels;
      if (n == 0) {
        // A negative first channel marks a display pixel that no camera pixel hit; the other two
        // channels are left as they were.
        p[0] = -1.0f;
      } else {
        for (int32_t c = 0; c < kChannels; ++c) p[c] /= static_cast<float>(n);
      }
    }
  }
  out->state = 1;
  // The clamp follows only when the host answers 0. With another answer, or with no host, the
  // plane stays unclamped and may still hold the -1 marks, and the function returns 1 all the
  // same.
  const int completed = host != nullptr ? host->CompletePlane(displayMap, 0) : -1;
  if (completed == 0) ClampPlaneToUnit(out, &displayMap->desc);
  return 1;
}

}  // namespace lw
