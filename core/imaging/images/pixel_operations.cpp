/*
 * Does arithmetic, masking and level cuts on single image planes, checking pointers and descriptor
 * before anything is written. The three arithmetic calls share ElementWise, which lays OpenCV
 * matrix headers over the caller's memory. The two level calls share ToLevel and differ in its
 * normalise flag. Byte planes are stepped by their line stride, while float planes are treated as
 * one packed run of values.
 */
#include "core/imaging/images/pixel_operations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

enum class ElementOp { kAdd, kSubtractClamped, kAbsDiff };

// Channel bytes of an 8-bit plane (padding left out), or all floats of a float plane, as one
// matrix header over the caller's bytes.
cv::Mat Elements(const SLWImageDesc& desc, const uint8_t* bytes) {
  // cv::Mat takes a non-const pointer, so the const is cast away. The source headers must
  // therefore stay read-only in ElementWise.
  auto* data = const_cast<uint8_t*>(bytes);
  // The padding is hidden by giving OpenCV fewer columns than the stride. A 24-bit plane one pixel
  // wide has 3 columns and a step of 4, so the fourth byte is skipped.
  if (desc.tChannel == LW_CH_BYTE)
    return cv::Mat(desc.Height, desc.Width * desc.ChnPerPx, CV_8UC1, data,
                   static_cast<size_t>(desc.BytPerLn));
  // A 2 x 1 float RGB plane of 24 bytes becomes one row of 6 floats.
  return cv::Mat(1, desc.BytPerBm / static_cast<int>(sizeof(float)), CV_32FC1, data);
}

int ElementWise(ElementOp op, uint8_t* dst, const uint8_t* src, const uint8_t* ref,
                const SLWImageDesc* desc) {
  if (dst == nullptr || src == nullptr || ref == nullptr || !IsConsistentImageDesc(desc)) return 0;
  if (desc->tChannel != LW_CH_BYTE && desc->tChannel != LW_CH_FLOAT) return 0;
  const cv::Mat a = Elements(*desc, src);
  const cv::Mat b = Elements(*desc, ref);
  // This header already has the result's size and type, so OpenCV writes straight into the
  // caller's plane instead of allocating.
  cv::Mat d = Elements(*desc, dst);
  try {
    // OpenCV saturates 8-bit results to 0..255, which is the bound these operations need.
    switch (op) {
      case ElementOp::kAdd:
        cv::add(a, b, d);
        break;
      case ElementOp::kSubtractClamped:
        cv::subtract(a, b, d);
        // Float results may go negative, 0.25 - 0.5 giving -0.25, so they need their own floor.
        // Byte results were floored by saturation.
        if (desc->tChannel == LW_CH_FLOAT) cv::max(d, 0.0, d);
        break;
      case ElementOp::kAbsDiff:
        cv::absdiff(a, b, d);
        break;
    }
  } catch (const cv::Exception&) {
    return 0;
  }
  // A differing pointer means that OpenCV put the result into a buffer of its own and the caller's
  // plane does not hold it.
  return d.data == dst ? 1 : 0;
}

// Brightness of one pixel less the reference, never below 0.
inline float LessReference(float s, const float* ref, size_t pixel, float scale) {
  // Without a reference the brightness passes through unchanged. Otherwise scale lifts the 0..1
  // reference to the range of s: 20/255 times 255 takes 20 off a grey byte.
  if (ref == nullptr) return s;
  return std::max(s - ref[pixel] * scale, 0.0f);
}

// Threshold (normalise false) or normalisation of one brightness against the level.
inline uint8_t ByteLevel(float s, int32_t c, bool normalise) {
  // Testing this first also protects the division below: byte brightness is never negative, so a
  // level of 0 always returns here. Past this point s is below c, and the quotient fits a byte.
  if (s >= static_cast<float>(c)) return 255;
  if (!normalise) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(s * 255.0f / static_cast<float>(c)));
}
inline float FloatLevel(float s, float c, bool normalise) {
  if (s >= c) return 1.0f;
  return normalise ? s / c : 0.0f;
}

int ToLevel(const SLWImageDesc* desc, uint8_t* dst, const uint8_t* src, float level,
            const float* ref, bool normalise) {
  if (dst == nullptr || src == nullptr || !IsConsistentImageDesc(desc)) return 0;
  const int32_t w = desc->Width, h = desc->Height;
  const size_t stride = static_cast<size_t>(desc->BytPerLn);
  switch (desc->tImage) {
    case LW_PF_BGR24:
    case LW_PF_BGRA32: {
      const int32_t bytes = desc->tImage == LW_PF_BGR24 ? 3 : 4;
      // Brightness is the plain sum of three bytes, 0..765, and the cut is truncated to an
      // integer. Level 0.1 gives 76.
      const int32_t c = static_cast<int32_t>(level * 765.0f);
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = src + y * stride;
        uint8_t* d = dst + y * stride;
        for (int32_t x = 0; x < w; ++x, s += bytes, d += bytes) {
          // The reference has no line padding, so it is indexed by y * w + x and not by the
          // stride.
          const float v = LessReference(static_cast<float>(s[0] + s[1] + s[2]), ref,
                                        static_cast<size_t>(y) * w + x, 765.0f);
          // The fourth byte of 32-bit pixels is left as it was in dst. The pixel is read before it
          // is written, so dst may be src.
          d[0] = d[1] = d[2] = ByteLevel(v, c, normalise);
        }
      }
      return 1;
    }
    case LW_PF_GREY8: {
      const int32_t c = static_cast<int32_t>(level * 255.0f);
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = src + y * stride;
        uint8_t* d = dst + y * stride;
        for (int32_t x = 0; x < w; ++x) {
          const float v =
              LessReference(static_cast<float>(s[x]), ref, static_cast<size_t>(y) * w + x, 255.0f);
          d[x] = ByteLevel(v, c, normalise);
        }
      }
      return 1;
    }
    case LW_PF_FLOAT_RGB:
    case LW_PF_FLOAT_GREY: {
      const int32_t channels = desc->tImage == LW_PF_FLOAT_RGB ? 3 : 1;
      // The sum is compared with the level times the channel count, so level 0.5 means 1.5 for
      // RGB.
      const float c = static_cast<float>(channels) * level;
      const size_t pixels = static_cast<size_t>(w) * h;
      const float* s = reinterpret_cast<const float*>(src);
      float* d = reinterpret_cast<float*>(dst);
      for (size_t i = 0; i < pixels; ++i, s += channels, d += channels) {
        const float sum = channels == 3 ? s[0] + s[1] + s[2] : s[0];
        const float v =
            FloatLevel(LessReference(sum, ref, i, static_cast<float>(channels)), c, normalise);
        for (int32_t k = 0; k < channels; ++k) d[k] = v;
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

int AddImages(uint8_t* dst, const uint8_t* src, const uint8_t* ref, const SLWImageDesc* desc) {
  return ElementWise(ElementOp::kAdd, dst, src, ref, desc);
}

int SubtractImagesClamped(uint8_t* dst, const uint8_t* src, const uint8_t* ref,
                          const SLWImageDesc* desc) {
  return ElementWise(ElementOp::kSubtractClamped, dst, src, ref, desc);
}

int AbsDiffImages(uint8_t* dst, const uint8_t* src, const uint8_t* ref, const SLWImageDesc* desc) {
  return ElementWise(ElementOp::kAbsDiff, dst, src, ref, desc);
}

int ApplyMaskPlane(const SLWImageDesc* desc, uint8_t* dst, const uint8_t* mask, int weighted) {
  if (dst == nullptr || mask == nullptr || !IsConsistentImageDesc(desc)) return 0;
  const int32_t w = desc->Width, h = desc->Height, channels = desc->ChnPerPx;
  if (desc->tChannel == LW_CH_BYTE) {
    // The mask has one byte per pixel whatever the image format, so its stride comes from the
    // width rounded up to 4: width 5 gives 8, width 8 stays 8. The weighted flag has no effect on
    // byte planes.
    const size_t maskStride = (static_cast<size_t>(w) + 3) & ~size_t{3};
    const size_t pixelBytes = static_cast<size_t>(desc->BitPerPx / 8);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* d = dst + static_cast<size_t>(y) * desc->BytPerLn;
      const uint8_t* m = mask + y * maskStride;
      if (pixelBytes == 1) {
        // One byte a pixel: a select the compiler vectorises.
        for (int32_t x = 0; x < w; ++x) d[x] = m[x] == 255 ? d[x] : 0;
        continue;
      }
      // Clears whole pixels, including the fourth byte of 32-bit formats.
      for (int32_t x = 0; x < w; ++x)
        if (m[x] != 255) std::memset(d + x * pixelBytes, 0, pixelBytes);
    }
    return 1;
  }
  if (desc->tChannel == LW_CH_FLOAT) {
    // The largest float below 1: a mask value counts as full only from there up.
    constexpr float kFull = 0.9999998807907104f;
    float* d = reinterpret_cast<float*>(dst);
    const float* m = reinterpret_cast<const float*>(mask);
    const size_t pixels = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < pixels; ++i, d += channels) {
      if (m[i] < kFull) {
        std::memset(d, 0, sizeof(float) * channels);
      } else if (weighted != 0) {
        // The cap applies to the product, so a channel of 1.5 drops to 1 even under a mask value
        // of exactly 1.
        for (int32_t k = 0; k < channels; ++k) d[k] = std::min(d[k] * m[i], 1.0f);
      }
    }
    return 1;
  }
  return 0;
}

int ThresholdToLevel(const SLWImageDesc* desc, uint8_t* dst, const uint8_t* src, float level,
                     const float* ref) {
  return ToLevel(desc, dst, src, level, ref, false);
}

// Brightness at or above the level saturates to white; below it the output rises in proportion.
int NormalizeToLevel(const SLWImageDesc* desc, uint8_t* dst, const uint8_t* src, float level,
                     const float* ref) {
  return ToLevel(desc, dst, src, level, ref, true);
}

}  // namespace lw
