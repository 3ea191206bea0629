#pragma once
// The 40-byte bitmap information header of bitmap files, in-memory bitmaps and video formats,
// and its conversions to and from image descriptors.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: bottom-up lines; negative: top-down
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // 0 uncompressed, 3 bit fields, or a FOURCC
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// One palette entry.
struct BitmapPaletteEntry {
  uint8_t blue, green, red, reserved;
};
static_assert(sizeof(BitmapPaletteEntry) == 4);

inline constexpr uint32_t kBitmapHeaderSize = 40;
// Header and a 256-entry grey palette.
inline constexpr uint32_t kBitmapHeaderWithPaletteSize = 40 + 256 * 4;

// Builds the header (with a grey palette for 1-channel images when greyPalette is set) in a
// heap buffer owned by the caller (new[] of bytes), replacing a buffer smaller than needed;
// *capacity holds the buffer's size. 1, 0 for an invalid descriptor, a format without code or a
// failed allocation.
int MakeBitmapInfoHeader(const SLWImageDesc* desc, uint8_t** buffer, uint32_t* capacity,
                         int greyPalette);

// Descriptor of the bitmap a header describes. 1, 0 for an unknown layout or code.
int ImageDescFromBitmapInfo(const BitmapInfoHeader* header, SLWImageDesc* desc, int32_t planeCount,
                            int64_t frameDuration, int32_t conversionTarget);

}  // namespace lw
