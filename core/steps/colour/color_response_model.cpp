/*
 * Fits a line from camera value to projector level for each camera pixel and colour channel, evens
 * out the colours and carries the result into display pixels. BuildColorLevels supplies the levels
 * to measure, and their captures go to FitSamples, which fills samples (three records per camera
 * pixel), sampleImage and the mean slope. ApplyColorCut then moves each usable pixel's channels to
 * one common camera value and sets the dark statistics that ambient models 1 and 3 read, so it
 * belongs before AccumulateDisplayMap. That method averages levels and ambient factors per display
 * pixel and marks gaps with -1, which CompleteDisplayMap has filled or clamps away.
 */
#include "core/steps/colour/color_response_model.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Steps below this are refused by BuildColorLevels, and a last level above it still needs a
// closing 0.
constexpr float kTiny = 1e-7f;
constexpr float kValid = 0.5f;
// A channel with either flag has no level to work with. Its level and value are set to 1 as
// placeholders, and its sums in the display map are skipped.
constexpr int32_t kUnusable = kColorBlackOnly | kColorSaturated;

// The three floats of pixel (x, y) of a plane laid out as desc says.
float* PixelAt(const SLWImageDesc& desc, const SLWImageBuffer* plane, int32_t x, int32_t y) {
  // BytPerLn counts bytes while the column offset counts floats, so the cast has to come between
  // the two additions.
  return reinterpret_cast<float*>(plane->data + static_cast<size_t>(y) * desc.BytPerLn) +
         static_cast<size_t>(x) * 3;
}

bool IsFloatImage(const SLWImage* image, int32_t plane) {
  return image != nullptr && image->desc.tImage == LW_PF_FLOAT_RGB &&
         PlaneMatchesDesc(image->desc, SLWImage::GetPlane(image, plane));
}

bool SameSize(const SLWImage* a, const SLWImage* b) {
  // Neither pointer is tested here, so callers run IsFloatImage on both images first.
  return a->desc.Width == b->desc.Width && a->desc.Height == b->desc.Height;
}

// V(x) of the ambient models: the slope applied where it is valid.
float Scaled(const SLWColorSample& s, float x) {
  // Without a fitted slope x passes through as if the slope were 1. A fitted slope of 0 has kind 1
  // and does apply, giving 0.
  return (s.kind & 1) != 0 && s.reserved == 0 ? s.slope * x : x;
}

int MakeFloatImage(SLWImage* image, int32_t width, int32_t height, int32_t planes) {
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, width, height, LW_PF_FLOAT_RGB, planes, 0, 0, 0) != 1) {
    return -1;
  }
  return SLWImage::Create(image, &desc, 1) == 1 ? 1 : -1;
}

// The levels below b: k of them, spaced s, or spread evenly over b when k steps of s overshoot.
void AppendLowerLevels(float b, float s, int32_t q, SLWArray<float>* levels, bool* ok) {
  int32_t k = 0;
  // The count is b / s rounded to the nearest whole number and capped at q.
  if (b > 0.0f && b / s >= 0.5f) k = std::min(q, static_cast<int32_t>(b / s + 0.5f));
  // With b 0.5 and s 0.3, b / s rounds to 2 steps, but 2 * 0.3 would pass below 0. The step
  // becomes 0.25, giving levels 0.25 and 0.
  const float step = static_cast<float>(k) * s > b ? b / static_cast<float>(k) : s;
  float level = b;
  for (int32_t i = 0; i < k; ++i) {
    level -= step;
    *ok = *ok && levels->PushBack(level) == 1;
  }
}

}  // namespace

// The levels run from bright to dark, and *bIndex is the position of b among them. With b 0.5, s
// 0.25 and q 2 they are 1, 0.75, 0.5, 0.25, 0 and the index is 2. Returns 0 for a step that is too
// small and -1 when the array cannot grow; *bIndex is untouched in both cases.
int BuildColorLevels(float b, float s, int32_t q, SLWArray<float>* levels, int32_t* bIndex) {
  levels->count = 0;
  if (s < kTiny) return 0;
  const float f = b < 1.0f ? (1.0f - b) / s : 0.0f;
  const int32_t index = f >= 1.5f ? 2 : f >= 0.5f ? 1 : 0;
  bool ok = true;
  if (index > 0) ok = levels->PushBack(1.0f) == 1;
  // Between 1.5 and 2 steps the extra level goes halfway, which avoids a narrow gap below 1. With
  // b 0.2 and s 0.5, f is 1.6 and the level is 0.6, not 0.7.
  if (index == 2) ok = ok && levels->PushBack(f < 2.0f ? (1.0f + b) / 2.0f : b + s) == 1;
  ok = ok && levels->PushBack(b) == 1;
  AppendLowerLevels(b, s, q, levels, &ok);
  // The list has to end in black, because the fit takes its last entry as the dark reference. When
  // the lower levels already reach 0, no second 0 is added.
  if (ok && levels->data[levels->count - 1] > kTiny) ok = levels->PushBack(0.0f) == 1;
  if (!ok) return -1;
  *bIndex = index;
  return 1;
}

// --- the per-sample fit --------------------------------------------------------------------------

namespace {

// Means and deviations of one channel of one camera pixel, indexed like the levels. These are
// references into buffers that FitSamples refills for each sample, so a LevelValues must not be
// kept.
struct LevelValues {
  const std::vector<float>& m;
  const std::vector<float>& d;
};

// The pair of fitted levels (v bright, u dim) of one sample, or the flags when there is none.
struct Pair {
  int32_t v = -1;
  int32_t u = -1;
  int32_t flags = 0;
};

// Looks for two levels whose camera means are clearly apart, so that the line through them is not
// noise; j is the index of b and c the least difference. With means 1.0, 0.8, 0.5, 0.2, 0.05,
// deviations of 0.01, c 0.1 and j 2, v starts at 1 (0.81 is below 1), u becomes 3, and v then
// moves to 2 because 0.5 - 0.2 exceeds c.
Pair FindPair(const LevelValues& x, int32_t j, float c) {
  const int32_t last = static_cast<int32_t>(x.m.size()) - 1;
  const float t = x.m[last];
  const float dt = x.d[last];
  Pair pair;
  for (int32_t v = 0; v < last && pair.v < 0; ++v) {
    // The brightest level that stays below full scale even with its deviation added. The black
    // entry is never a candidate.
    if (x.m[v] + x.d[v] < 1.0f) pair.v = v;
  }
  if (pair.v < 0) {
    pair.flags = kColorSaturated;
    return pair;
  }
  const int32_t v = pair.v;
  // The search runs up from the darkest lit level, so the first hit gives the widest span to v. It
  // must stand clear of black as well as of v.
  for (int32_t u = last - 1; u > v && pair.u < 0; --u) {
    const float diff = x.m[v] - x.m[u];
    if (x.m[u] - t > std::max(dt, x.d[u]) && diff > c && diff > std::max(x.d[v], x.d[u])) {
      pair.u = u;
    }
  }
  if (pair.u < 0) {
    // v stays set in the result when it is clear of black, since FitSamples still uses that single
    // level.
    pair.flags = x.m[v] - t > std::max(dt, x.d[v]) ? kColorNoDimLevel : kColorBlackOnly;
    return pair;
  }
  // The bright end is pulled as close to b as the difference test permits. If no level from j up
  // passes, v keeps its place.
  if (j > v && j < pair.u) {
    const int32_t u = pair.u;
    for (int32_t k = j; k > v; --k) {
      const float diff = x.m[k] - x.m[u];
      if (diff > c && diff > std::max(x.d[u], x.d[k])) {
        pair.v = k;
        break;
      }
    }
  }
  return pair;
}

}  // namespace

// Arrays are indexed alike: means[i] and deviations[i] belong to levels.data[i], with black last.
// bIndex must be a valid index into levels, as it is used to read the means directly.
int SLWColorResponseModel::FitSamples(const SLWArray<float>& levels, int32_t bIndex,
                                      const std::vector<const SLWImage*>& means,
                                      const std::vector<const SLWImage*>& deviations,
                                      const SLWImage* cameraMap, int32_t mapPlane) {
  const size_t count = static_cast<size_t>(levels.count);
  // The inputs are checked before any member changes, so a refusal here leaves an earlier fit as
  // it was. The order matters too: each image is tested for null before its size is read.
  if (count < 2 || means.size() != count || deviations.size() != count ||
      !IsFloatImage(means[0], 0) || !IsFloatImage(cameraMap, mapPlane) ||
      !SameSize(means[0], cameraMap)) {
    return -1;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!IsFloatImage(means[i], 0) || !IsFloatImage(deviations[i], 0) ||
        !SameSize(means[i], means[0]) || !SameSize(deviations[i], means[0])) {
      return -1;
    }
  }
  width_ = means[0]->desc.Width;
  height_ = means[0]->desc.Height;
  try {
    samples.assign(static_cast<size_t>(width_) * height_ * kChannels, SLWColorSample{});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (MakeFloatImage(&sampleImage, width_, height_, 4) != 1) return -1;
  const SLWImageDesc& desc = sampleImage.desc;
  SLWImageBuffer* planes[4];
  for (int32_t p = 0; p < 4; ++p) planes[p] = SLWImage::GetPlane(&sampleImage, p);
  const SLWImageBuffer* map = SLWImage::GetPlane(cameraMap, mapPlane);
  const float c = params.minCamCtrlDiff;
  double slopeSum[kChannels] = {};
  int64_t slopeCount[kChannels] = {};
  float slopeSingle[kChannels] = {1.0f, 1.0f, 1.0f};
  std::vector<float> m(count);
  std::vector<float> d(count);
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      const float* mapped = PixelAt(cameraMap->desc, map, x, y);
      std::copy(mapped, mapped + 3, PixelAt(desc, planes[kMapPlane], x, y));
      // Written as a negated comparison so that a NaN validity also counts as outside. Such pixels
      // are still fitted; they are only flagged and kept out of the mean slope.
      const bool outside = !(mapped[2] > kValid);
      for (int32_t ch = 0; ch < kChannels; ++ch) {
        for (size_t v = 0; v < count; ++v) {
          m[v] = PixelAt(means[v]->desc, SLWImage::GetPlane(means[v], 0), x, y)[ch];
          d[v] = PixelAt(deviations[v]->desc, SLWImage::GetPlane(deviations[v], 0), x, y)[ch];
        }
        SLWColorSample& s = samples[(static_cast<size_t>(y) * width_ + x) * kChannels + ch];
        float& level = PixelAt(desc, planes[kLevelPlane], x, y)[ch];
        float& value = PixelAt(desc, planes[kValuePlane], x, y)[ch];
        PixelAt(desc, planes[kDarkPlane], x, y)[ch] = m[count - 1];
        const Pair pair = FindPair(LevelValues{m, d}, bIndex, c);
        s = SLWColorSample{};
        s.flags = pair.flags | (outside ? kColorOutsideMap : 0);
        if (pair.u >= 0) {
          const float diff = m[pair.v] - m[pair.u];
          s.signalDiff = diff;
          if (diff != 0.0f) {
            // The slope is projector level per camera value: levels 0.5 and 0.25 seen as 0.6 and
            // 0.1 give 0.25 / 0.5 = 0.5. Kind 3 marks a slope that can also be divided by, kind 1
            // a slope of zero.
            s.slope = (levels.data[pair.v] - levels.data[pair.u]) / diff;
            s.kind = s.slope == 0.0f ? 1 : 3;
          }
          s.dimMean = m[pair.u];
          s.dimLevel = levels.data[pair.u];
          level = levels.data[pair.v];
          value = m[pair.v];
          if (!outside) {
            slopeSum[ch] += s.slope;
            slopeSingle[ch] = s.slope;
            ++slopeCount[ch];
          }
        } else if ((pair.flags & kColorNoDimLevel) != 0) {
          // With only one usable level there is no slope yet. The level nearest to b that stands
          // clear of black is taken, or v if there is none, and CompletePixelChannels later lends
          // it a slope.
          int32_t k = pair.v;
          for (int32_t i = bIndex; i > pair.v; --i) {
            if (m[i] - m[count - 1] > d[i]) {
              k = i;
              break;
            }
          }
          level = levels.data[k];
          value = m[k];
          s.dimMean = m[k];
          s.dimLevel = levels.data[k];
        } else {
          level = 1.0f;
          value = 1.0f;
        }
      }
    }
  }
  double meanOfMeans = 0.0;
  for (int32_t ch = 0; ch < kChannels; ++ch) {
    const double channelMean = slopeCount[ch] >= 2   ? slopeSum[ch] / slopeCount[ch]
                               : slopeCount[ch] == 1 ? slopeSingle[ch]
                                                     : 1.0;
    meanOfMeans += channelMean;
  }
  // A channel without any slope inside the map enters this mean as 1. The mean must be ready
  // before the loop below, which falls back on it for pixels where no channel has a slope of its
  // own.
  stats.meanSlope = static_cast<float>(meanOfMeans / kChannels);
  for (int64_t pixel = 0; pixel < static_cast<int64_t>(width_) * height_; ++pixel) {
    CompletePixelChannels(pixel);
  }
  return 1;
}

// Brings the three channels of a pixel into one common state: all unusable, some unusable, or all
// extrapolated to level 1. The first two states are flagged on every channel, which is why later
// code can test channel 0 alone.
void SLWColorResponseModel::CompletePixelChannels(int64_t pixel) {
  SLWColorSample* s = &samples[static_cast<size_t>(pixel) * kChannels];
  const int32_t x = static_cast<int32_t>(pixel % width_);
  const int32_t y = static_cast<int32_t>(pixel / width_);
  float* level = PixelAt(sampleImage.desc, SLWImage::GetPlane(&sampleImage, kLevelPlane), x, y);
  float* value = PixelAt(sampleImage.desc, SLWImage::GetPlane(&sampleImage, kValuePlane), x, y);
  int32_t unusable = 0;
  for (int32_t ch = 0; ch < kChannels; ++ch) unusable += (s[ch].flags & kUnusable) != 0 ? 1 : 0;
  if (unusable == kChannels) {
    for (int32_t ch = 0; ch < kChannels; ++ch) s[ch].flags |= kColorAllUnusable;
    return;
  }
  if (unusable > 0) {
    for (int32_t ch = 0; ch < kChannels; ++ch) {
      if ((s[ch].flags & kUnusable) == 0) {
        // One bad channel spoils the colour of the pixel, so its good channels get the same
        // placeholder 1 as the bad ones.
        level[ch] = 1.0f;
        value[ch] = 1.0f;
      }
      s[ch].flags |= kColorSomeUnusable;
    }
    return;
  }
  double otherSum = 0.0;
  int32_t others = 0;
  for (int32_t ch = 0; ch < kChannels; ++ch) {
    if ((s[ch].flags & kColorNoDimLevel) == 0) {
      otherSum += s[ch].slope;
      ++others;
    }
  }
  // A channel without its own slope takes the mean of the pixel's other channels, or the
  // image-wide mean when all three lack one.
  const float borrowed = others > 0 ? static_cast<float>(otherSum / others) : stats.meanSlope;
  for (int32_t ch = 0; ch < kChannels; ++ch) {
    if ((s[ch].flags & kColorNoDimLevel) != 0) {
      s[ch].slope = borrowed;
      s[ch].kind = borrowed == 0.0f ? 1 : 3;
    }
    const bool sloped = (s[ch].kind & 2) != 0 && s[ch].reserved == 0;
    // Follows the line up to full level: level 0.5 seen as 0.6 with slope 0.5 gives 0.6 + 0.5 /
    // 0.5 = 1.6. The value may exceed 1, since it is what an unsaturated camera would have read.
    value[ch] += sloped ? (1.0f - level[ch]) / s[ch].slope : 1.0f - level[ch];
    level[ch] = 1.0f;
  }
}

// --- the colour cut ------------------------------------------------------------------------------

int SLWColorResponseModel::ApplyColorCut() {
  if (samples.empty()) return 0;
  const SLWImageDesc& desc = sampleImage.desc;
  SLWImageBuffer* levelPlane = SLWImage::GetPlane(&sampleImage, kLevelPlane);
  SLWImageBuffer* valuePlane = SLWImage::GetPlane(&sampleImage, kValuePlane);
  SLWImageBuffer* darkPlane = SLWImage::GetPlane(&sampleImage, kDarkPlane);
  constexpr int32_t kLeftOut = kColorOutsideMap | kColorSomeUnusable | kColorAllUnusable;
  double maxDarkSum = 0.0;
  double meanDarkSum = 0.0;
  int64_t pixels = 0;
  double minSum = 0.0;
  double minSquares = 0.0;
  int64_t minima = 0;
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      const SLWColorSample* s = &samples[(static_cast<size_t>(y) * width_ + x) * kChannels];
      if ((s[0].flags & kLeftOut) != 0) continue;
      const float* dark = PixelAt(desc, darkPlane, x, y);
      const float* value = PixelAt(desc, valuePlane, x, y);
      maxDarkSum += std::max({dark[0], dark[1], dark[2]});
      meanDarkSum += (static_cast<double>(dark[0]) + dark[1] + dark[2]) / kChannels;
      ++pixels;
      float least = 0.0f;
      bool any = false;
      for (int32_t ch = 0; ch < kChannels; ++ch) {
        // Values that rest on a borrowed slope are left out of the minimum, so they cannot set the
        // target.
        if ((s[ch].flags & kColorNoDimLevel) != 0) continue;
        least = any ? std::min(least, value[ch]) : value[ch];
        any = true;
      }
      if (any) {
        minSum += least;
        minSquares += static_cast<double>(least) * least;
        ++minima;
      }
    }
  }
  stats.meanMaxDark = pixels > 0 ? static_cast<float>(maxDarkSum / pixels) : 0.0f;
  stats.meanMeanDark = pixels > 0 ? static_cast<float>(meanDarkSum / pixels) : 0.0f;
  const double mean = minima > 0 ? minSum / minima : 0.0;
  stats.minValueMean = static_cast<float>(mean);
  // This is the sample deviation from running sums, which needs two minima. Rounding can push the
  // difference slightly below 0, hence the max before the root.
  stats.minValueDev =
      minima >= 2
          ? static_cast<float>(std::sqrt(std::max(
                0.0, (minSquares - minima * mean * mean) / static_cast<double>(minima - 1))))
          : 0.0f;
  // Minima of 1.2 and 1.6 have mean 1.4 and deviation about 0.283, so with fCamColorCut 1 the
  // target is about 1.117. A larger factor lowers it, and more pixels can reach it.
  const float target = stats.minValueMean - params.fCamColorCut * stats.minValueDev;
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      SLWColorSample* s = &samples[(static_cast<size_t>(y) * width_ + x) * kChannels];
      if ((s[0].flags & (kColorSomeUnusable | kColorAllUnusable)) != 0) continue;
      float* level = PixelAt(desc, levelPlane, x, y);
      float* value = PixelAt(desc, valuePlane, x, y);
      for (int32_t ch = 0; ch < kChannels; ++ch) {
        // The level must be changed first, as it depends on the old value. From value 1.6, level 1
        // and slope 0.5, a target of 1.0 gives level 1 - 0.5 * 0.6 = 0.7.
        level[ch] -= Scaled(s[ch], value[ch] - target);
        value[ch] = target;
      }
    }
  }
  // This comes after the cut because the slopes refer to the levels as measured. A second call of
  // ApplyColorCut would put the plane through it again.
  SLWImage::PowPlane(&sampleImage, kLevelPlane, params.fPrjKell);
  return 1;
}

// --- display space -------------------------------------------------------------------------------

namespace {

// The share of level that remains once the ambient light is taken off; how the dark part is found
// depends on the model.
float AmbientFactor(int32_t model, const SLWColorSample& s, float level, float value, float dark,
                    const SLWColorModelStats& stats) {
  switch (model) {
    case 1:
      if (level == 0.0f) return 0.0f;
      // Uses the image-wide mean of the brightest dark channel. With slope 0.5, value 1.0,
      // meanMaxDark 0.1 and level 0.7 the result is 0.45 / 0.7, about 0.64; the clamp keeps it
      // within 0..1 for a positive level.
      return std::min(std::max(Scaled(s, value - stats.meanMaxDark), 0.0f), level) / level;
    case 2: {
      // e is the level at which the fitted line meets the pixel's own dark value. From dimLevel
      // 0.25, dimMean 0.1, dark 0.05 and slope 0.5 it is 0.225.
      const float e = s.dimLevel - Scaled(s, s.dimMean - dark);
      return level > e ? (level - e) / level : 0.0f;
    }
    case 3: {
      // Like model 1 but with the mean over the dark channels, starting from the pixel's current
      // level instead of its dim one.
      const float e = level - Scaled(s, value - stats.meanMeanDark);
      return level > e ? (level - e) / level : 0.0f;
    }
    case 4:
      // Works on camera values alone, without the slope: value 1.0 over dark 0.05 gives 0.95.
      return value > dark && value != 0.0f ? (value - dark) / value : 1.0f;
    default:
      return 1.0f;
  }
}

int32_t StoredFlags(const float* flags) {
  // Flags are small whole numbers kept in a float plane, so rounding restores them exactly.
  // Channel 0 is enough for the pixel-wide flags, which are set on all three channels.
  return static_cast<int32_t>(std::lround(flags[0]));
}

}  // namespace

// Several camera pixels can land on one display pixel, and the better kind wins whatever the
// order: fully usable ones displace partly usable ones, which displace unusable ones. Only fully
// usable pixels are averaged.
int SLWColorResponseModel::AccumulateDisplayMap(int32_t width, int32_t height) {
  if (samples.empty() || width < 1 || height < 1) return -1;
  if (MakeFloatImage(&displayMap, width, height, 3) != 1) return -1;
  std::vector<int32_t> counts;
  try {
    counts.assign(static_cast<size_t>(width) * height, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const SLWImageDesc& out = displayMap.desc;
  SLWImageBuffer* sums[3];
  for (int32_t p = 0; p < 3; ++p) sums[p] = SLWImage::GetPlane(&displayMap, p);
  const SLWImageDesc& in = sampleImage.desc;
  const SLWImageBuffer* inPlanes[4];
  for (int32_t p = 0; p < 4; ++p) inPlanes[p] = SLWImage::GetPlane(&sampleImage, p);
  int64_t positive = 0;
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      const float* mapped = PixelAt(in, inPlanes[kMapPlane], x, y);
      if (!(mapped[2] > kValid)) continue;
      const auto dx = static_cast<int64_t>(std::trunc(mapped[0] * static_cast<float>(width)));
      const auto dy = static_cast<int64_t>(std::trunc(mapped[1] * static_cast<float>(height)));
      // A position of exactly 1.0 gives an index equal to the width or height and is dropped here.
      if (dx < 0 || dy < 0 || dx >= width || dy >= height) continue;
      const auto cx = static_cast<int32_t>(dx);
      const auto cy = static_cast<int32_t>(dy);
      int32_t& count = counts[static_cast<size_t>(cy) * width + cx];
      float* levelSum = PixelAt(out, sums[0], cx, cy);
      float* factorSum = PixelAt(out, sums[1], cx, cy);
      float* flags = PixelAt(out, sums[2], cx, cy);
      const SLWColorSample* s = &samples[(static_cast<size_t>(y) * width_ + x) * kChannels];
      const int32_t first = s[0].flags;
      if ((first & kColorAllUnusable) != 0) {
        // An unusable pixel only claims a display pixel that is still empty. Its flags are stored
        // and count becomes 1, so the place is not taken for a gap later.
        if (count == 0) {
          for (int32_t ch = 0; ch < kChannels; ++ch) flags[ch] = static_cast<float>(s[ch].flags);
          count = 1;
        }
        continue;
      }
      if ((first & kColorSomeUnusable) != 0) {
        // The first partly usable pixel stays; later ones are skipped and not averaged with it.
        if (count > 0 && (StoredFlags(flags) & kColorAllUnusable) == 0) continue;
        if (count > 0) {
          std::fill(flags, flags + 3, 0.0f);
          count = 0;
        }
      } else if (count > 0 &&
                 (StoredFlags(flags) & (kColorSomeUnusable | kColorAllUnusable)) != 0) {
        // The first fully usable pixel discards what a worse one left, including its count, so the
        // mean is not diluted.
        std::fill(levelSum, levelSum + 3, 0.0f);
        std::fill(factorSum, factorSum + 3, 0.0f);
        std::fill(flags, flags + 3, 0.0f);
        count = 0;
      }
      const float* level = PixelAt(in, inPlanes[kLevelPlane], x, y);
      const float* value = PixelAt(in, inPlanes[kValuePlane], x, y);
      const float* dark = PixelAt(in, inPlanes[kDarkPlane], x, y);
      for (int32_t ch = 0; ch < kChannels; ++ch) {
        flags[ch] = static_cast<float>(static_cast<int32_t>(std::lround(flags[ch])) | s[ch].flags);
        // This skips channels of partly usable pixels only. Fully usable ones add to all three
        // channels, so one count per pixel serves as divisor for each.
        if ((s[ch].flags & kUnusable) != 0) continue;
        const float factor =
            AmbientFactor(params.tCorrAmb, s[ch], level[ch], value[ch], dark[ch], stats);
        levelSum[ch] += level[ch];
        factorSum[ch] += factor;
        if (factor > 0.0f) ++positive;
      }
      ++count;
    }
  }
  // Without a single factor above 0 there is nothing to correct with, and the map counts as
  // failed.
  if (positive == 0) return -1;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t count = counts[static_cast<size_t>(y) * width + x];
      float* levelSum = PixelAt(out, sums[0], x, y);
      float* factorSum = PixelAt(out, sums[1], x, y);
      if (count == 0) {
        // A negative first channel marks a gap for the completion that follows. The flags plane
        // gets no such mark.
        levelSum[0] = -1.0f;
        factorSum[0] = -1.0f;
      } else if (count > 1) {
        for (int32_t ch = 0; ch < kChannels; ++ch) {
          levelSum[ch] /= static_cast<float>(count);
          factorSum[ch] /= static_cast<float>(count);
        }
      }
    }
  }
  for (SLWImageBuffer* plane : sums) plane->state = 1;
  return 1;
}

namespace {

void ClampPlane(SLWImage* image, int32_t index) {
  SLWImageBuffer* plane = SLWImage::GetPlane(image, index);
  if (plane == nullptr) return;
  auto* values = reinterpret_cast<float*>(plane->data);
  const size_t n = plane->size / sizeof(float);
  // Turns the gap mark -1 into 0. The loop covers the plane's whole byte size, so any row padding
  // is clamped along with the pixels.
  for (size_t i = 0; i < n; ++i) values[i] = std::clamp(values[i], 0.0f, 1.0f);
}

}  // namespace

// Plane 1 is attempted even when plane 0 failed. A failure of plane 0 clamps both planes, a
// failure of plane 1 only itself, and the result is 1 either way. progress may be empty, but
// complete must be callable.
int SLWColorResponseModel::CompleteDisplayMap(const std::function<int(int32_t plane)>& complete,
                                              const std::function<void()>& progress) {
  const bool first = complete(0) == 1;
  if (progress) progress();
  const bool second = complete(1) == 1;
  if (!first) {
    ClampPlane(&displayMap, 0);
    ClampPlane(&displayMap, 1);
  } else if (!second) {
    ClampPlane(&displayMap, 1);
  }
  return 1;
}

}  // namespace lw
