#pragma once
// What the core reads out of a stored capture mode's format block: the average frame time and
// the bitmap header, at the places the format kind puts them. The helpers trust the mode's kind
// (tAMMediaFormatI) and check its header size (qAMMediaFormatI) against the kind's: 88 video
// info, 112 video info 2, 136 MPEG-2 video, 104 MPEG-1 video.
#include <cstdint>

#include "core/runtime/capture_device_info.h"

namespace lw {

// The platform's bitmap header, as the format block holds it (40 bytes, little-endian).
struct SLWBitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(SLWBitmapInfoHeader) == 40);

// The average frame time (100 ns units) at byte 40 of the format block; false and 0 for kind 5,
// an unknown kind or a header size that is not the kind's.
bool GetFormatFrameTime(const SLWCaptureMode* mode, int64_t* frameTime);
// A copy of the bitmap header: at byte 48 for kinds 1 and 4, at 72 for kinds 2 and 3; false
// (header zeroed) otherwise.
bool GetFormatBitmapHeader(const SLWCaptureMode* mode, SLWBitmapInfoHeader* header);
// 10,000,000 / frame time, truncated; 0 when the frame time is 0, negative or not there.
int GetFormatFrameRate(const SLWCaptureMode* mode);
// biWidth, biHeight, biBitCount, biSizeImage of the bitmap header; 0 when there is none.
int GetFormatWidth(const SLWCaptureMode* mode);
int GetFormatHeight(const SLWCaptureMode* mode);
int GetFormatBitCount(const SLWCaptureMode* mode);
int GetFormatImageSize(const SLWCaptureMode* mode);

}  // namespace lw
