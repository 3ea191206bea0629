#pragma once
// The pictures of the maker's resource library (core/runtime/process/common_res.h): the library's own
// when it is loaded and provides the entry, else a built-in picture drawn on first use.
//
// A resource image is a 128-byte SLWImageDesc immediately followed by its pixels. The memory the
// wrappers hand out belongs to the resource library or the core: callers copy it, never free it.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Image wrappers: both outputs must be given (else 0). The library's picture when its entry
// succeeds, otherwise the built-in one; 1 in both cases.
int LoadStdTestPattern(const SLWImageDesc** desc, const uint8_t** pixels);
int LoadStdTestPatternWide(const SLWImageDesc** desc, const uint8_t** pixels);
int LoadCompanyLogo(const SLWImageDesc** desc, const uint8_t** pixels);
int LoadDeviceLostImage(const SLWImageDesc** desc, const uint8_t** pixels);
int LoadPointMarkerRGBA(const SLWImageDesc** desc, const uint8_t** pixels);
int LoadPointMarkerRGB32(const SLWImageDesc** desc, const uint8_t** pixels);
int LoadPointMarkerRGB32Inverse(const SLWImageDesc** desc, const uint8_t** pixels);
int LoadPointMarkerRGB64(const SLWImageDesc** desc, const uint8_t** pixels);
int LoadPointMarkerRGB64Inverse(const SLWImageDesc** desc, const uint8_t** pixels);

// The logo of the progress picture with its layout: drawn at `scale` of the picture width, `gap`
// pixels from the bar of `barHeight` pixels. Built-in: scale 0.5, gap 25, bar height 40 (each
// written only when its pointer is given). Descriptor and pixel pointers are required (else 0).
int LoadProgressNotifyLogo(const SLWImageDesc** desc, float* scale, const uint8_t** pixels,
                           int32_t* gap, int32_t* barHeight);

// The frame and text colour and the bar fill colour of the progress picture (colour words
// 0x00BBGGRR): the library's when its entry succeeds, else 0xE6E6E6 and 0x64BEC8. Either
// pointer may be null. 1.
int GetProgressBarColors(uint32_t* frameColor, uint32_t* barColor);

}  // namespace lw
