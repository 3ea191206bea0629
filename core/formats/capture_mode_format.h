#pragma once
// What the core reads out of a stored capture mode's format block: the average frame time and
// the bitmap header, at the places the format kind puts them. The helpers trust the mode's kind
// (tAMMediaFormatI) and check its header size (qAMMediaFormatI) against the kind's: 88 video
// info, 112 video info 2, 136 MPEG-2 video, 104 MPEG-1 video.
#include <cstdint>

#include "core/runtime/capture/capture_device_info.h"
#include "platform/os/media_type.h"

namespace lw {

// The platform's bitmap header, as the format block holds it (40 bytes, little-endian).
using SLWBitmapInfoHeader = lwos::BITMAPINFOHEADER;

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

// The same reads straight from a live media type, as the camera input builds a capture mode.
// The format kind by formattype: video info 1/88, video info 2 2/112, MPEG-2 video 3/136, MPEG-1
// video 4/104, anything else 5/0; a null media type, no format block or a cbFormat below the
// kind's header size also gives 5/0. Either out may be null. True unless the kind is 5.
bool ClassifyMediaFormat(const lwos::AM_MEDIA_TYPE* mediaType, int32_t* kind, uint32_t* headerSize);
bool GetMediaTypeFrameTime(int64_t* frameTime, const lwos::AM_MEDIA_TYPE* mediaType);
bool GetMediaTypeBitmapHeader(const lwos::AM_MEDIA_TYPE* mediaType, SLWBitmapInfoHeader* header);
// The image format code of the subtype (RGB24 0, RGB32 and ARGB32 1, RGB8 2, RGB555 10, RGB565
// 11, the four-character codes of the YUV, DV and MJPG formats, HDYC by line count and frame
// rate); 47 and false when unrecognised or for a null media type.
bool MapSubtypeToImageFormat(const lwos::AM_MEDIA_TYPE* mediaType, int32_t* code);

// What the front end receives per capture mode (48 bytes).
struct SLWCaptureModeSummary {
  int32_t width;
  int32_t height;
  int32_t bitCount;
  float frameRate;  // frames per second
  char formatName[32];
};
static_assert(sizeof(SLWCaptureModeSummary) == 48);

// Size, bit count and frame rate (10,000,000 / frame time, 0 when the frame time is not
// positive) from the bitmap header and the format block, and the name of the mode's image
// format code; all zero when the mode has no bitmap header. Nothing for a null out.
void MakeCaptureModeSummary(SLWCaptureModeSummary* out, const SLWCaptureMode* mode);

}  // namespace lw
