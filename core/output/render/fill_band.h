#pragma once
// The band conversion of the texture fill: rows of one pixel format into rows of another by the
// image library's row converter, else between float RGB and half-float RGBA (with an optional
// colour key on the way to halves).
#include <cstdint>

namespace lw {

// 1 done, 0 refused (a pointer, pitch, row count or pixel count zero, or an unsupported pair).
// key: four floats or null.
int FillBand(int32_t srcPitch, int32_t rows, void* dst, int32_t dstFormat, int32_t dstPitch,
             const void* src, int32_t srcFormat, int32_t pixelsPerRow, const float* key);

}  // namespace lw
