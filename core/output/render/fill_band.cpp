/*
 * Converts a band of pixel rows, first by offering the whole job to ConvertPixelRows and then, if
 * that does not answer 1, by one of two loops between float RGB and half-float RGBA. Each loop
 * steps the source and target by their own byte pitch, and the colour key matters just on the way
 * to halves.
 */
#include "core/output/render/fill_band.h"

#include <cstring>

#include "core/imaging/images/pixel_conversion.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {
namespace {

constexpr int32_t kFloatRgb = 6;
constexpr int32_t kHalfRgba = 4;
constexpr uint16_t kHalfOne = 0x3C00;

}  // namespace

int FillBand(int32_t srcPitch, int32_t rows, void* dst, int32_t dstFormat, int32_t dstPitch,
             const void* src, int32_t srcFormat, int32_t pixelsPerRow, const float* key) {
  // Only a zero pitch is refused; with a negative one the loops below walk backwards through
  // memory.
  if (dst == nullptr || src == nullptr || srcPitch == 0 || dstPitch == 0 || rows <= 0 ||
      pixelsPerRow <= 0) {
    return 0;
  }
  SLWColorKey colorKey{};
  if (key != nullptr) std::memcpy(colorKey.c, key, sizeof colorKey.c);
  if (ConvertPixelRows(srcFormat, rows, dst, dstFormat, dstPitch, src, srcPitch, pixelsPerRow,
                       key != nullptr ? &colorKey : nullptr) == 1) {
    return 1;
  }
  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dst);
  if (dstFormat == kFloatRgb && srcFormat == kHalfRgba) {
    for (int32_t y = 0; y < rows; ++y, in += srcPitch, out += dstPitch) {
      const auto* h = reinterpret_cast<const uint16_t*>(in);
      auto* f = reinterpret_cast<float*>(out);
      // The fourth half is dropped: pixel 2 reads halves 8 to 10 and writes floats 6 to 8.
      for (int32_t x = 0; x < pixelsPerRow; ++x) d3d::Float16To32Array(f + 3 * x, h + 4 * x, 3);
    }
    return 1;
  }
  if (dstFormat == kHalfRgba && srcFormat == kFloatRgb) {
    uint16_t keyHalves[4] = {};
    if (key != nullptr) d3d::Float32To16Array(keyHalves, key, 4);
    for (int32_t y = 0; y < rows; ++y, in += srcPitch, out += dstPitch) {
      const auto* f = reinterpret_cast<const float*>(in);
      auto* h = reinterpret_cast<uint16_t*>(out);
      for (int32_t x = 0; x < pixelsPerRow; ++x) {
        uint16_t* pixel = h + 4 * x;
        d3d::Float32To16Array(pixel, f + 3 * x, 3);
        // The key is compared after both sides were rounded to halves, so floats that differ by
        // less than a half can hold still match. Six bytes are the three colour halves; a match
        // takes the key's own alpha, anything else becomes opaque.
        const bool keyed = key != nullptr && std::memcmp(pixel, keyHalves, 6) == 0;
        pixel[3] = keyed ? keyHalves[3] : kHalfOne;
      }
    }
    return 1;
  }
  return 0;
}

}  // namespace lw
