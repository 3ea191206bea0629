/*
 * Reads frame time and bitmap header out of a media format block, for stored capture modes as well
 * as for live media types. A stored mode already names its kind, which is accepted if its header
 * size fits; for a live type ClassifyMediaFormat finds the kind from the formattype GUID and the
 * block's length. From there both sides use the same offsets. The readers clear their result
 * before they check anything, so a refused format leaves zeros, and the getters and the summary
 * build on that. MapSubtypeToImageFormat separately turns a subtype into an image format code.
 */
#include "core/formats/capture_mode_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/imaging/images/pixel_formats.h"

namespace lw {

namespace {

// The same place in all four kinds: two rectangles of 16 bytes and two 4-byte rates come first, 16
// + 16 + 4 + 4 = 40.
constexpr size_t kFrameTimeAt = 40;

// The header size of a known kind, 0 for any other.
uint32_t KindHeaderSize(int32_t kind) {
  switch (kind) {
    case 1:
      return 88;
    case 2:
      return 112;
    case 3:
      return 136;
    case 4:
      return 104;
    default:
      return 0;
  }
}

bool KnownKind(const SLWCaptureMode* mode) {
  if (mode == nullptr) return false;
  const uint32_t size = KindHeaderSize(mode->tAMMediaFormatI);
  // The test for 0 is needed: kind 5 with a header size of 0 would otherwise match the 0 that
  // KindHeaderSize gives for unknown kinds.
  return size != 0 && mode->qAMMediaFormatI == size;
}

}  // namespace

bool GetFormatFrameTime(const SLWCaptureMode* mode, int64_t* frameTime) {
  if (frameTime == nullptr) return false;
  *frameTime = 0;
  if (!KnownKind(mode)) return false;
  std::memcpy(frameTime, mode->formatBlock + kFrameTimeAt, sizeof(*frameTime));
  return true;
}

bool GetFormatBitmapHeader(const SLWCaptureMode* mode, SLWBitmapInfoHeader* header) {
  if (header == nullptr) return false;
  std::memset(header, 0, sizeof(*header));
  if (!KnownKind(mode)) return false;
  const int32_t kind = mode->tAMMediaFormatI;
  // The frame time ends at 48, where kinds 1 and 4 put the bitmap header; kinds 2 and 3 have 24
  // more bytes before it. With its 40 bytes the header ends at 88 or 112, within the size
  // KnownKind has checked.
  const size_t at = kind == 1 || kind == 4 ? 48 : 72;
  std::memcpy(header, mode->formatBlock + at, sizeof(*header));
  return true;
}

int GetFormatFrameRate(const SLWCaptureMode* mode) {
  int64_t frameTime = 0;
  // A frame time of 0 must not reach the division. 333667 gives 29.97 and so 29.
  if (!GetFormatFrameTime(mode, &frameTime) || frameTime <= 0) return 0;
  return static_cast<int>(10000000 / frameTime);
}

int GetFormatWidth(const SLWCaptureMode* mode) {
  SLWBitmapInfoHeader h;
  return GetFormatBitmapHeader(mode, &h) ? h.biWidth : 0;
}

// The sign is kept: a top-down image of 1080 lines gives -1080.
int GetFormatHeight(const SLWCaptureMode* mode) {
  SLWBitmapInfoHeader h;
  return GetFormatBitmapHeader(mode, &h) ? h.biHeight : 0;
}

int GetFormatBitCount(const SLWCaptureMode* mode) {
  SLWBitmapInfoHeader h;
  return GetFormatBitmapHeader(mode, &h) ? h.biBitCount : 0;
}

int GetFormatImageSize(const SLWCaptureMode* mode) {
  SLWBitmapInfoHeader h;
  return GetFormatBitmapHeader(mode, &h) ? static_cast<int>(h.biSizeImage) : 0;
}

namespace {

// Serves as a code and as the mark of failure: MapSubtypeToImageFormat returns false exactly when
// it ends with this value.
constexpr int32_t kUnknownImageFormat = 47;
constexpr int32_t kOtherFormatKind = 5;

struct FormatKind {
  const lwos::GUID* formattype;
  int32_t kind;
  uint32_t headerSize;
};

// Kinds and sizes must agree with KindHeaderSize, or a mode built from a live type would be
// refused when it is read back.
constexpr FormatKind kFormatKinds[] = {
    {&lwos::FORMAT_VideoInfo, 1, 88},
    {&lwos::FORMAT_VideoInfo2, 2, 112},
    {&lwos::FORMAT_MPEG2Video, 3, 136},
    {&lwos::FORMAT_MPEGVideo, 4, 104},
};

struct SubtypeCode {
  lwos::GUID subtype;
  int32_t code;
};

// RGB32 and ARGB32 share code 1. HDYC is not listed because its subtype alone does not settle the
// code.
const SubtypeCode kSubtypes[] = {
    {lwos::MEDIASUBTYPE_RGB24, 0},
    {lwos::MEDIASUBTYPE_RGB32, 1},
    {lwos::MEDIASUBTYPE_ARGB32, 1},
    {lwos::MEDIASUBTYPE_RGB8, 2},
    {lwos::MEDIASUBTYPE_RGB555, 10},
    {lwos::MEDIASUBTYPE_RGB565, 11},
    {lwos::FourCCSubtype(lwos::FourCC("AYUV")), 12},
    {lwos::FourCCSubtype(lwos::FourCC("UYVY")), 13},
    {lwos::FourCCSubtype(lwos::FourCC("Y411")), 14},
    {lwos::FourCCSubtype(lwos::FourCC("Y41P")), 15},
    {lwos::FourCCSubtype(lwos::FourCC("Y211")), 16},
    {lwos::FourCCSubtype(lwos::FourCC("YUY2")), 17},
    {lwos::FourCCSubtype(lwos::FourCC("YVYU")), 18},
    {lwos::FourCCSubtype(lwos::FourCC("YUYV")), 19},
    {lwos::FourCCSubtype(lwos::FourCC("dvsl")), 20},
    {lwos::FourCCSubtype(lwos::FourCC("dvsd")), 21},
    {lwos::FourCCSubtype(lwos::FourCC("dvhd")), 22},
    {lwos::FourCCSubtype(lwos::FourCC("dv25")), 23},
    {lwos::FourCCSubtype(lwos::FourCC("dv50")), 24},
    {lwos::FourCCSubtype(lwos::FourCC("dvh1")), 25},
    {lwos::FourCCSubtype(lwos::FourCC("MJPG")), 37},
};

// HDYC modes by line count and nominal frame rate.
struct HdycMode {
  int32_t lines;
  double rate;
  int32_t code;
};

// Rates for the same line count lie at least 0.03 apart, so the tolerance of 0.01 in HdycCode lets
// no frame time match two rows.
constexpr HdycMode kHdycModes[] = {
    {1080, 30.0, 26}, {1080, 29.97, 27}, {1080, 25.0, 28},
    {720, 60.0, 29},  {720, 59.94, 30},  {720, 50.0, 31},
};

int32_t HdycCode(const lwos::AM_MEDIA_TYPE* mediaType) {
  // Only with a VIDEOINFOHEADER-sized format block; its formattype is not tested.
  if (mediaType->pbFormat == nullptr || mediaType->cbFormat < 88) return kUnknownImageFormat;
  SLWBitmapInfoHeader header;
  std::memcpy(&header, mediaType->pbFormat + 48, sizeof(header));
  int64_t frameTime = 0;
  std::memcpy(&frameTime, mediaType->pbFormat + kFrameTimeAt, sizeof(frameTime));
  if (header.biBitCount != 16 || frameTime <= 0) return kUnknownImageFormat;
  // Top-down images have a negative height; the table holds plain line counts.
  const int32_t lines = std::abs(header.biHeight);
  const double rate = 10000000.0 / static_cast<double>(frameTime);
  for (const HdycMode& mode : kHdycModes) {
    // For 1080 lines, 333667 gives 29.97 and code 27, while 333333 gives just over 30 and code 26.
    // 250000 gives 40, which fits no row.
    if (mode.lines == lines && std::fabs(rate - mode.rate) <= 0.01) return mode.code;
  }
  return kUnknownImageFormat;
}

}  // namespace

bool ClassifyMediaFormat(const lwos::AM_MEDIA_TYPE* mediaType, int32_t* kind,
                         uint32_t* headerSize) {
  int32_t k = kOtherFormatKind;
  uint32_t size = 0;
  if (mediaType != nullptr && mediaType->pbFormat != nullptr) {
    for (const FormatKind& f : kFormatKinds) {
      // The block may be longer than the kind's header but not shorter: a video info block of 87
      // bytes stays kind 5.
      if (lwos::IsEqualGUID(mediaType->formattype, *f.formattype) &&
          mediaType->cbFormat >= f.headerSize) {
        k = f.kind;
        size = f.headerSize;
      }
    }
  }
  // Written on failure too, as 5 and 0.
  if (kind != nullptr) *kind = k;
  if (headerSize != nullptr) *headerSize = size;
  return k != kOtherFormatKind;
}

bool GetMediaTypeFrameTime(int64_t* frameTime, const lwos::AM_MEDIA_TYPE* mediaType) {
  if (frameTime == nullptr) return false;
  *frameTime = 0;
  if (!ClassifyMediaFormat(mediaType, nullptr, nullptr)) return false;
  // A known kind implies a format block of at least 88 bytes, so bytes 40 to 47 are there.
  std::memcpy(frameTime, mediaType->pbFormat + kFrameTimeAt, sizeof(*frameTime));
  return true;
}

bool GetMediaTypeBitmapHeader(const lwos::AM_MEDIA_TYPE* mediaType, SLWBitmapInfoHeader* header) {
  if (header == nullptr) return false;
  std::memset(header, 0, sizeof(*header));
  int32_t kind = kOtherFormatKind;
  if (!ClassifyMediaFormat(mediaType, &kind, nullptr)) return false;
  // Same offsets as in GetFormatBitmapHeader; the classified size covers the 40 bytes from either.
  std::memcpy(header, mediaType->pbFormat + (kind == 1 || kind == 4 ? 48 : 72), sizeof(*header));
  return true;
}

bool MapSubtypeToImageFormat(const lwos::AM_MEDIA_TYPE* mediaType, int32_t* code) {
  int32_t found = kUnknownImageFormat;
  if (mediaType != nullptr) {
    for (const SubtypeCode& s : kSubtypes) {
      if (lwos::IsEqualGUID(mediaType->subtype, s.subtype)) found = s.code;
    }
    if (lwos::IsEqualGUID(mediaType->subtype, lwos::FourCCSubtype(lwos::FourCC("HDYC")))) {
      // Needs the format block as well as the subtype, so an HDYC type without a usable block ends
      // as 47.
      found = HdycCode(mediaType);
    }
  }
  if (code != nullptr) *code = found;
  return found != kUnknownImageFormat;
}

void MakeCaptureModeSummary(SLWCaptureModeSummary* out, const SLWCaptureMode* mode) {
  if (out == nullptr) return;
  std::memset(out, 0, sizeof(*out));
  SLWBitmapInfoHeader header;
  // Also turns away a null mode, which is what allows mode->tImage to be read at the end.
  if (!GetFormatBitmapHeader(mode, &header)) return;
  out->width = header.biWidth;
  out->height = header.biHeight;
  out->bitCount = header.biBitCount;
  int64_t frameTime = 0;
  // Without a positive frame time the rate stays 0, but size and name are still filled in. The
  // division is done in floating point, so 29.97 is not cut to 29 as in GetFormatFrameRate.
  if (GetFormatFrameTime(mode, &frameTime) && frameTime > 0) {
    out->frameRate = static_cast<float>(10000000.0 / static_cast<double>(frameTime));
  }
  // A name longer than 31 characters is cut and still terminated.
  std::snprintf(out->formatName, sizeof(out->formatName), "%s", GetImageFormatName(mode->tImage));
}

}  // namespace lw
