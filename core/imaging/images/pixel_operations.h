#pragma once
// Per-pixel operations on one image plane at a time, as the calibration steps use them on camera
// pictures of projected patterns: sums and differences with a reference picture, cutting with a
// mask, thresholding and normalising against a level. Planes are described by an SLWImageDesc;
// 8-bit planes are walked line by line so that line padding is never touched.
//
// Results: 1 done, 0 unsupported element type or format, or missing arguments (outputs
// unchanged).
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// dst = src + ref (8-bit: at most 255; float: unbounded, dst may be src).
int AddImages(uint8_t* dst, const uint8_t* src, const uint8_t* ref, const SLWImageDesc* desc);
// dst = max(src - ref, 0).
int SubtractImagesClamped(uint8_t* dst, const uint8_t* src, const uint8_t* ref,
                          const SLWImageDesc* desc);
// dst = |src - ref|.
int AbsDiffImages(uint8_t* dst, const uint8_t* src, const uint8_t* ref, const SLWImageDesc* desc);

// Cuts dst with a mask of one value per pixel: an 8-bit mask (lines padded to 4 bytes) clears
// the pixels whose mask byte is not 255; a float mask clears those below 1 and, weighted,
// scales the others by the mask value (capped at 1.0).
int ApplyMaskPlane(const SLWImageDesc* desc, uint8_t* dst, const uint8_t* mask, int weighted);

// White where a pixel's brightness (less the optional one-float-per-pixel reference, clamped
// at 0) reaches level (0..1), else black. Formats 0, 1, 2, 6, 8.
int ThresholdToLevel(const SLWImageDesc* desc, uint8_t* dst, const uint8_t* src, float level,
                     const float* ref);
// Brightness scaled so that level maps to full white. Formats 0, 1, 2, 6, 8.
int NormalizeToLevel(const SLWImageDesc* desc, uint8_t* dst, const uint8_t* src, float level,
                     const float* ref);

}  // namespace lw
