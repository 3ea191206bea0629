#pragma once
// Vector kernels of the busiest row conversions. Each converts the leading part of a row that
// fills whole vectors and returns how much it converted (0 where the processor lacks the
// instructions); the caller's plain loop converts the rest. The kernels do the plain loops'
// arithmetic in the same order and precision, so their results are the same bit for bit.
#include <cstddef>
#include <cstdint>

namespace lw {

// Packed 4:2:2 pixel pairs (UYVY when uyvy is set, else YUY2) to BGR24: six bytes from every four.
// Returns the number of pairs converted.
int32_t ConvertYuv422PairsToBgr(const uint8_t* src, uint8_t* dst, int32_t pairs, bool uyvy);

// BGR24 to GREY8 as (B + G + R) / 3, truncated. Returns the number of pixels converted.
int32_t ConvertBgrMeanToGrey(const uint8_t* src, uint8_t* dst, int32_t width);

// Float RGB to float grey as (c0 + c1 + c2) / 3 in single precision, on rows of floats that
// need no alignment. Returns the number of pixels converted.
int32_t ConvertFloatRgbMeanToGrey(const uint8_t* src, uint8_t* dst, int32_t width);

// Float values to bytes as x 255, clamped to 0..255 (NaN 0), truncated. Returns the number of
// values converted.
size_t ConvertFloatsToBytes(const float* src, uint8_t* dst, size_t count);

}  // namespace lw
