/*
 * Computes correction maps and their sizes in plain memory, without a render context.
 * ComposeSecondMapping first obtains a base map, by conversion or through a homography, and hands
 * it to ComposeBaseDeltaMap, which adds the weighted delta. SetAlphaFromFloatPlane and
 * ApplyBlendCurve read float rows and store through WriteChannel, which encodes by the
 * destination's element type. ChooseWorkingSize and LimitImageArea are integer size rules that
 * touch no pixels. Nothing is kept between calls, and the pixel functions check their arguments
 * before writing the first pixel.
 */
#include "core/output/maps/correction_cpu_maps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {
namespace {

constexpr float kTiny = 1e-7f;

// Also refuses empty images, so the loops of the callers have at least one pixel. Neither pointer
// is checked here; callers test for null first.
bool SameSize(const SLWImageDesc* a, const SLWImageDesc* b) {
  return a->Width == b->Width && a->Height == b->Height && a->Width > 0 && a->Height > 0;
}

// One channel value into the destination by its element type. false for another type.
bool WriteChannel(int32_t type, uint8_t* pixel, int32_t channel, float value) {
  switch (type) {
    case kChannelHalf: {
      uint16_t half = 0;
      d3d::Float32To16Array(&half, &value, 1);
      std::memcpy(pixel + 2 * channel, &half, sizeof(half));
      return true;
    }
    case kChannelFloat:
      std::memcpy(pixel + 4 * channel, &value, sizeof(value));
      return true;
    case kChannel8:
      pixel[channel] = TruncToByte(value);
      return true;
    default:
      return false;
  }
}

// Any other type counts as one byte, so callers must have narrowed the type to the supported ones
// before using this as a stride.
int32_t BytesPerChannel(int32_t type) {
  return type == kChannelHalf ? 2 : type == kChannelFloat ? 4 : 1;
}

}  // namespace

// Truncates instead of rounding: 0.5 gives 127.5 and so 127. The two range tests come first
// because converting an out-of-range float to an integer is undefined.
uint8_t TruncToByte(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and everything up to 0
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f);
}

// Copies the first channel of each source pixel into channel 3 of the destination and leaves the
// other channels alone. Rows are stepped by each image's own BytPerLn, so the two may be padded
// differently. A float destination is refused, although WriteChannel could store one.
int SetAlphaFromFloatPlane(const SLWImageDesc* source, const SLWImageDesc* destination,
                           void* destinationPixels, const void* sourcePlane) {
  if (source == nullptr || destination == nullptr || destinationPixels == nullptr ||
      sourcePlane == nullptr || source->tChannel != kChannelFloat || destination->ChnPerPx < 4 ||
      !SameSize(source, destination) ||
      (destination->tChannel != kChannelHalf && destination->tChannel != kChannel8)) {
    return 0;
  }
  const int32_t pixelBytes = destination->ChnPerPx * BytesPerChannel(destination->tChannel);
  for (int32_t y = 0; y < source->Height; ++y) {
    const auto* in = reinterpret_cast<const float*>(static_cast<const uint8_t*>(sourcePlane) +
                                                    static_cast<size_t>(y) * source->BytPerLn);
    uint8_t* out =
        static_cast<uint8_t*>(destinationPixels) + static_cast<size_t>(y) * destination->BytPerLn;
    for (int32_t x = 0; x < source->Width; ++x) {
      WriteChannel(destination->tChannel, out + static_cast<size_t>(x) * pixelBytes, 3,
                   in[static_cast<size_t>(x) * source->ChnPerPx]);
    }
  }
  return 1;
}

// Walks both images as one run of Width * Height pixels and does not read BytPerLn, so the rows
// must follow each other without padding. baseStrideOfDelta tells whether base has the channel
// count of the delta or, when 0, that of the destination.
int ComposeBaseDeltaMap(const SLWImageDesc* delta, const SLWImageDesc* destination,
                        float* destinationPixels, const float* base, const float* deltaPixels,
                        int32_t baseStrideOfDelta, float gain) {
  if (delta == nullptr || destination == nullptr || destinationPixels == nullptr ||
      base == nullptr || deltaPixels == nullptr || delta->tChannel != kChannelFloat ||
      destination->tChannel != kChannelFloat || delta->ChnPerPx < 3 || destination->ChnPerPx < 3 ||
      !SameSize(delta, destination)) {
    return 0;
  }
  // NaN is caught separately because clamp would pass it through; a gain of 0 leaves the base
  // positions unmoved.
  const float g = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
  const size_t a = static_cast<size_t>(delta->ChnPerPx);
  const size_t b = static_cast<size_t>(destination->ChnPerPx);
  const size_t baseStride = baseStrideOfDelta != 0 ? a : b;
  const size_t n = static_cast<size_t>(delta->Width) * static_cast<size_t>(delta->Height);
  for (size_t i = 0; i < n; ++i) {
    const float* p = base + i * baseStride;
    const float* d = deltaPixels + i * a;
    float* out = destinationPixels + i * b;
    // The base's third value is its validity, and exactly 0.5 is not valid. The delta's third
    // value is a weight: base 0.25, delta 0.1, weight 0.5 and gain 1 give 0.3. A valid pixel gets
    // three channels written and keeps any fourth; an invalid one is cleared in all of them.
    if (p[2] > 0.5f) {
      const float w = d[2] * g;
      out[0] = d[0] * w + p[0];
      out[1] = d[1] * w + p[1];
      out[2] = 1.0f;
    } else {
      std::fill(out, out + b, 0.0f);
    }
  }
  return 1;
}

bool ComposeSecondMapping(const SLWImage& map, const SLWImageBuffer* delta,
                          const SLWImageBuffer* fourth, const SLWHomography& homography,
                          SLWImage* composed) {
  SLWImage base;
  SLWImageDesc desc;
  // A fourth plane takes precedence, so the homography has to be filled only when there is none.
  // The fourth plane and the delta are both read with the map's own descriptor and must match its
  // layout.
  if (delta == nullptr || (fourth == nullptr && homography.bFilled == 0) ||
      map.desc.tChannel != LW_CH_FLOAT || map.desc.ChnPerPx < 3 ||
      SLWImageDesc::Set(&desc, "camera map", map.desc.Width, map.desc.Height, LW_PF_FLOAT_RGBA, 1,
                        0, 0, 0) != 1 ||
      SLWImage::Create(&base, &desc, 1) != 1 || SLWImage::Create(composed, &desc, 1) != 1) {
    return false;
  }
  const int converted =
      fourth != nullptr
          ? ConvertImage(&desc, SLWImage::GetFirstPlane(&base), fourth->data, &map.desc)
          : TransformMapByHomography(0, 0, &map, &homography, &base, 1e-7f, 0.0f, 0.0f);
  // Base and composed share the RGBA descriptor, hence the 0 for the base stride. On failure here
  // composed has already been created, so its contents count only when true is returned.
  return converted == 1 &&
         ComposeBaseDeltaMap(&map.desc, &desc,
                             reinterpret_cast<float*>(SLWImage::GetFirstPlane(composed)->data),
                             reinterpret_cast<const float*>(SLWImage::GetFirstPlane(&base)->data),
                             reinterpret_cast<const float*>(delta->data), 0, 1.0f) == 1;
}

int ApplyBlendCurve(const SLWImageDesc* destination, void* destinationPixels,
                    const SLWImageDesc* source, const void* sourcePixels, const float curve[4]) {
  if (destination == nullptr || destinationPixels == nullptr || source == nullptr ||
      sourcePixels == nullptr || curve == nullptr || source->tChannel != kChannelFloat ||
      source->ChnPerPx < 3 || destination->ChnPerPx < 3 || !SameSize(source, destination)) {
    return 0;
  }
  const int32_t type = destination->tChannel;
  if (type != kChannelHalf && type != kChannelFloat && type != kChannel8) return 0;
  // The curve passes through t at v = 0.5, where both branches meet: the upper one gives 1 - (1 -
  // t) * 1 = t. The exponential keeps the exponent u positive for any finite curve[2]. With t =
  // 0.5 and curve[2] = 0, u is 1 and w equals v; g = 2 then turns 0.25 into 0.0625.
  const float t = curve[1];
  const float u = std::exp(curve[2]);
  const float g = curve[3];
  // Destination channels beyond the source's count are left as they were.
  const int32_t channels = std::min(source->ChnPerPx, destination->ChnPerPx);
  const int32_t pixelBytes = destination->ChnPerPx * BytesPerChannel(type);
  for (int32_t y = 0; y < source->Height; ++y) {
    const auto* in = reinterpret_cast<const float*>(static_cast<const uint8_t*>(sourcePixels) +
                                                    static_cast<size_t>(y) * source->BytPerLn);
    uint8_t* out =
        static_cast<uint8_t*>(destinationPixels) + static_cast<size_t>(y) * destination->BytPerLn;
    for (int32_t x = 0; x < source->Width; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        const float v = in[static_cast<size_t>(x) * source->ChnPerPx + c];
        const float w = v < 0.5f ? t * std::pow(2.0f * v, u)
                                 : 1.0f - (1.0f - t) * std::pow(2.0f * (1.0f - v), u);
        WriteChannel(type, out + static_cast<size_t>(x) * pixelBytes, c, std::pow(w, g));
      }
    }
  }
  return 1;
}

// The first matching case wins: scale the longer side to the limit, adopt a reference of equal
// aspect, enlarge a small image by a whole factor, or keep the size.
int ChooseWorkingSize(int32_t width, int32_t height, int32_t limit, int32_t maxTextureWidth,
                      int32_t maxTextureHeight, int32_t* outWidth, int32_t* outHeight,
                      int32_t refWidth, int32_t refHeight, uint32_t flags) {
  if (outWidth == nullptr || outHeight == nullptr || width < 1 || height < 1 || refWidth < 1 ||
      refHeight < 1) {
    return 0;
  }
  int32_t l = std::max(limit, 640);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const bool forced = (flags & 1u) != 0;
  if (aspect < 1.0f && (height > l || forced)) {
    // The texture cap comes after the floor of 640 and may go below it; 0 or less means no cap.
    // For 1080 x 1920 and a limit of 1280 the result is 720 x 1280. With flag bit 0 set, smaller
    // images are enlarged the same way.
    if (maxTextureHeight > 0) l = std::min(l, maxTextureHeight);
    *outHeight = l;
    *outWidth = static_cast<int32_t>(static_cast<double>(l) * static_cast<double>(aspect));
    return 1;
  }
  if (aspect >= 1.0f && (width > l || forced)) {
    if (maxTextureWidth > 0) l = std::min(l, maxTextureWidth);
    *outWidth = l;
    // The float aspect divides in double: 2048 / (1920 / 1080) gives 1151, not 1152.
    *outHeight = static_cast<int32_t>(static_cast<double>(l) / static_cast<double>(aspect));
    return 1;
  }
  const float refAspect = static_cast<float>(refWidth) / static_cast<float>(refHeight);
  if (std::fabs(aspect - refAspect) < kTiny && width <= refWidth) {
    *outWidth = refWidth;
    *outHeight = refHeight;
    return 1;
  }
  const double ratio =
      static_cast<double>(width) * height / (static_cast<double>(refWidth) * refHeight);
  if (std::fabs(aspect - refAspect) >= kTiny && ratio <= 0.5) {
    // 640 x 480 against 1920 x 1080 has a ratio of about 0.148, so 2.59 truncates to 2 and gives
    // 1280 x 960. Ratios above 0.25 yield a factor of 1.
    const auto m = static_cast<int32_t>(1.0 / std::sqrt(ratio));
    *outWidth = width * m;
    *outHeight = height * m;
    return 1;
  }
  *outWidth = width;
  *outHeight = height;
  return 1;
}

int LimitImageArea(int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr || *height < 1) return 0;
  // Multiplied in 64 bits, since the product of two large sides can exceed 32.
  int64_t area = static_cast<int64_t>(*width) * *height;
  if (area <= 500000) return 1;
  int k = 0;
  // Each step quarters the area, which is one halving of both sides; one more halving always
  // follows. 4000 x 3000 goes from 12000000 to 3000000 to 750000, so k is 2 and the sides shift by
  // 3 to 500 x 375.
  while (area > 2000003) {
    area >>= 2;
    ++k;
  }
  *width >>= k + 1;
  *height >>= k + 1;
  return 1;
}

}  // namespace lw
