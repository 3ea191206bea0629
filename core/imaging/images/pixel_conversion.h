#pragma once
// Conversions between pixel formats: row by row with separate strides (ConvertPixelRows), whole
// images with orientation handling (ConvertImage), the scaled-down copy for previews and the
// preview size. Float to byte multiplies by 255, clamps to 0..255 and truncates; byte to float
// divides by 255.
#include <cstddef>
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Float values to bytes: x 255, clamped to 0..255, truncated.
void FloatValuesToBytes(const float* src, uint8_t* dst, size_t count);

// Colour key of ConvertPixelRows: three floats in the pixels' own channel order and the alpha
// given to matching pixels.
struct SLWColorKey {
  float c[4];
};

// Converts rowCount rows of width pixels; strides may differ (and be negative). 1, 0 for an
// unsupported pair or bad arguments.
int ConvertPixelRows(int32_t srcFormat, int32_t rowCount, void* dst, int32_t dstFormat,
                     int32_t dstStride, const void* src, int32_t srcStride, int32_t width,
                     const SLWColorKey* key);

// Converts a whole image of srcDesc's layout into dstBuffer (laid out as dstDesc); a source of
// the other orientation is flipped. The destination's state becomes 1. 1, 0.
int ConvertImage(const SLWImageDesc* dstDesc, SLWImageBuffer* dstBuffer, const void* srcBytes,
                 const SLWImageDesc* srcDesc);

// Packed and video formats (5-5-5, 5-6-5, the YUV layouts, MJPEG), which a bitmap does not hold:
// their pictures are turned into 24-bit BGR before they are shown or saved as bitmaps.
bool NeedsBgr24ForBitmap(int32_t format);
// The image's plane in 24-bit BGR (three channels, lines padded to a multiple of 4 bytes, the
// source's orientation kept when it has one) as the one plane of out. 1, 0 when the plane does
// not hold its descriptor's bytes, the pair cannot be converted or no memory.
int ConvertPlaneToBgr24(const SLWImage& image, int32_t plane, SLWImage* out);

// Preview copy: the source is an integer multiple k of the destination in both directions; every
// k-th pixel of every k-th line is taken. 1, 0.
int CopyImageScaledDown(void* dst, const SLWImageDesc* dstDesc, const SLWImageDesc* srcDesc,
                        const SLWImageBuffer* srcBuffer);

// Preview size of an image within maxWidth x maxHeight (below 1: 400 x 300), reduced by an
// integer factor. 1, 0.
int ComputePreviewSize(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight,
                       int32_t* outWidth, int32_t* outHeight);

}  // namespace lw
