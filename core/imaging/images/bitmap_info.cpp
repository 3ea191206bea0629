/*
 * Translates between image descriptors and bitmap headers in both directions. Both header writers
 * share one fill routine and differ in who provides the memory: one writes into the caller's 40
 * bytes, the other manages a reusable heap buffer and can add a palette. The way back picks a
 * pixel format from the compression code, bit depth, line count and frame rate, and then lets the
 * descriptor's own setter check and lay out the rest.
 */
#include "core/imaging/images/bitmap_info.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/imaging/images/pixel_formats.h"

namespace lw {

namespace {

constexpr int32_t kPixelsPerMetre = 5512;

void FillHeader(BitmapInfoHeader* h, const SLWImageDesc* desc, uint32_t code) {
  *h = BitmapInfoHeader{};
  h->biSize = kBitmapHeaderSize;
  h->biWidth = desc->Width;
  // The sign carries the line order: 480 lines with tOrientate 1 give 480, with another value
  // -480. ImageDescFromBitmapInfo reads it back the same way.
  h->biHeight = desc->tOrientate == 1 ? desc->Height : -desc->Height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<uint16_t>(desc->BitPerPx);
  h->biCompression = code;
  h->biSizeImage = static_cast<uint32_t>(desc->BytPerBm);
  h->biXPelsPerMeter = kPixelsPerMetre;
  h->biYPelsPerMeter = kPixelsPerMetre;
}

// Packed video formats by their four-character codes (HDYC is told apart by line count and
// frame rate).
struct CodeFormat {
  uint32_t code;
  int32_t format;
};
constexpr CodeFormat kCodeFormats[] = {
    {FourCC("dv50"), 24}, {FourCC("Y211"), 16}, {FourCC("Y411"), 14}, {FourCC("dvh1"), 25},
    {FourCC("YUY2"), 17}, {FourCC("dv25"), 23}, {FourCC("MJPG"), 37}, {FourCC("Y41P"), 15},
    {FourCC("YVYU"), 18}, {FourCC("AYUV"), 12}, {FourCC("YUYV"), 19}, {FourCC("UYVY"), 13},
    {FourCC("dvhd"), 22}, {FourCC("dvsd"), 21}, {FourCC("dvsl"), 20},
};

int32_t HdycFormat(int32_t lines, int64_t frameDuration) {
  // Durations count ten-millionths of a second: 333667 gives about 29.97, which is 0.03 away from
  // 30 and so fails the 0.01 test for 30 but meets the next one. A duration of zero or less gives
  // rate 0 and ends in the OTHER format of its line count.
  const double rate = frameDuration > 0 ? 10000000.0 / static_cast<double>(frameDuration) : 0.0;
  if (lines == 1080) {
    if (std::fabs(rate - 30.0) <= 0.01) return LW_PF_HDYC_1080_30;
    if (std::fabs(rate - 29.97) <= 0.01) return LW_PF_HDYC_1080_2997;
    return LW_PF_HDYC_1080_OTHER;
  }
  if (lines == 720) {
    if (std::fabs(rate - 60.0) <= 0.01) return LW_PF_HDYC_720_60;
    if (std::fabs(rate - 59.94) <= 0.01) return LW_PF_HDYC_720_5994;
    return LW_PF_HDYC_720_OTHER;
  }
  return -1;
}

}  // namespace

int SLWImageDesc::ToBitmapInfoHeader(void* header, const SLWImageDesc* desc) {
  if (header == nullptr || desc == nullptr) return 0;
  uint32_t code = 0;
  const int hasCode = GetFourCC(&code, desc->tImage);
  BitmapInfoHeader h;
  FillHeader(&h, desc, code);
  // The header is written even when the format has no code; only the return value tells. The byte
  // copy asks no alignment of the target.
  std::memcpy(header, &h, sizeof h);
  return hasCode;
}

int MakeBitmapInfoHeader(const SLWImageDesc* desc, uint8_t** buffer, uint32_t* capacity,
                         int greyPalette) {
  uint32_t code = 0;
  if (buffer == nullptr || capacity == nullptr || !IsValidImageDesc(desc) ||
      !GetFourCC(&code, desc->tImage)) {
    return 0;
  }
  const uint32_t needed =
      greyPalette && desc->ChnPerPx == 1 ? kBitmapHeaderWithPaletteSize : kBitmapHeaderSize;
  // A large enough buffer is kept with its capacity, so after a 1064-byte palette header a plain
  // one reuses it and *capacity stays 1064.
  if (*buffer != nullptr && *capacity < needed) {
    delete[] * buffer;
    *buffer = nullptr;
    *capacity = 0;
  }
  if (*buffer == nullptr) {
    *buffer = new (std::nothrow) uint8_t[needed];
    // The old buffer is already freed here, so the caller is left with a null pointer and capacity
    // 0, not a dangling pointer.
    if (*buffer == nullptr) {
      *capacity = 0;
      return 0;
    }
    *capacity = needed;
  }
  BitmapInfoHeader h;
  FillHeader(&h, desc, code);
  std::memcpy(*buffer, &h, sizeof h);
  if (needed == kBitmapHeaderWithPaletteSize) {
    auto* palette = *buffer + kBitmapHeaderSize;
    for (int i = 0; i < 256; ++i) {
      const BitmapPaletteEntry e{static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                 static_cast<uint8_t>(i), 0};
      std::memcpy(palette + 4 * i, &e, 4);
    }
  }
  return 1;
}

int ImageDescFromBitmapInfo(const BitmapInfoHeader* header, SLWImageDesc* desc, int32_t planeCount,
                            int64_t frameDuration, int32_t conversionTarget) {
  if (header == nullptr || desc == nullptr || header->biSize == 0) return 0;
  // Widened before the sign is dropped, since the lowest 32-bit height has no positive 32-bit
  // counterpart; it becomes 2147483648 and the next line refuses it.
  const int64_t lines = std::llabs(int64_t{header->biHeight});
  if (lines > INT32_MAX) return 0;
  int32_t format = -1;
  if (header->biCompression == kBitmapRgb || header->biCompression == kBitmapBitFields) {
    switch (header->biBitCount) {
      case 8:
        format = LW_PF_GREY8;
        break;
      case 16:
        format = LW_PF_RGB565;
        break;
      case 24:
        format = LW_PF_BGR24;
        break;
      case 32:
        format = LW_PF_BGRA32;
        break;
      default:
        return 0;
    }
  } else if (header->biCompression == FourCC("HDYC")) {
    if (header->biBitCount != 16) return 0;
    format = HdycFormat(static_cast<int32_t>(lines), frameDuration);
  } else {
    for (const CodeFormat& c : kCodeFormats) {
      if (c.code == header->biCompression) format = c.format;
    }
  }
  if (format < 0) return 0;
  // A conversion target replaces only packed video formats: 2 selects BGRA32 and other nonzero
  // values BGR24.
  if (conversionTarget != 0 && IsPackedVideoFormat(format)) {
    format = conversionTarget == 2 ? LW_PF_BGRA32 : LW_PF_BGR24;
  }
  return SLWImageDesc::Set(desc, nullptr, header->biWidth, static_cast<int32_t>(lines), format,
                           planeCount, static_cast<uint64_t>(frameDuration),
                           header->biHeight > 0 ? 1 : 0, conversionTarget);
}

}  // namespace lw
