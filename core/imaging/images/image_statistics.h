#pragma once
// Brightness statistics of a picture (to set exposure and detection thresholds) and the checks
// and scaling the calibration steps and the display output run on masks and factor maps. One
// plane at a time, laid out as an SLWImageDesc says; 8-bit planes are walked line by line so
// that line padding is never counted.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// 20 bytes. 8-bit pictures give values on the 0..1 scale, float ones in their own units.
struct SLWBrightnessStats {
  float fMin;
  float fMax;
  float fMean;
  int32_t nMinCount;  // pixels at fMin
  int32_t nMaxCount;  // pixels at fMax, not counting those already counted at fMin
};
static_assert(sizeof(SLWBrightnessStats) == 20);

inline constexpr uint32_t kBrightnessStatsSize = sizeof(SLWBrightnessStats);

// A float mask value counts as full when above this (the largest float below 1 passes).
inline constexpr float kMaskFullAbove = 0.9999998807907104f;

// Statistics of the buffer's picture into *record, which is (re)allocated with std::malloc as a
// 20-byte block when missing or of another *recordSize (the old block freed). 1, 0 refused (no
// usable buffer, an invalid descriptor, bytes short of what the descriptor lays out, an
// unsupported format) or no memory (*recordSize 0).
int ComputeBrightnessStats(SLWBrightnessStats** record, uint32_t* recordSize,
                           const SLWImageBuffer* buffer, const SLWImageDesc* desc);

// Brightness (mean of B, G and R; grey pixels their value) statistics of formats 0, 1, 2, 6, 7
// and 8. Counting: a pixel below the minimum restarts its count, one at it adds to it, else one
// at the maximum adds to that count and one above it restarts it, so that a uniform picture
// counts every pixel at the minimum. For BGR pixels the minimum and maximum are whole values of
// the 0..255 mean and the sum adds the unrounded mean. 1; 0 for another format or an empty
// picture, with the record cleared.
int ScanBrightnessStats(const SLWImageDesc* desc, SLWBrightnessStats* record, const uint8_t* bytes);

// Every byte of the 8-bit picture becomes the integer part of byte x the pixel's factor
// (format 8, same size), limited to 0..255; line padding stays. 1, 0 refused.
int ScaleByFactorMap(const SLWImageDesc* desc, uint8_t* bytes, const float* factors,
                     const SLWImageDesc* factorDesc);

// 1 when a pixel of the mask is not full: a grey byte other than 255 (format 2) or a float not
// above kMaskFullAbove (format 8); 0 otherwise, for other formats and missing arguments.
int MaskHasGaps(const uint8_t* bytes, const SLWImageDesc* desc);

// 1 when a value of a float grey picture (format 8) lies strictly between -1e-7 and 1e-7; 0
// otherwise and for other formats.
int HasZeroPixel(const uint8_t* bytes, const SLWImageDesc* desc);

}  // namespace lw
