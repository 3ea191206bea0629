#pragma once
// Pixel formats (the tImage code of SLWImageDesc) and the lookups over them. kPixelFormats is the
// one table of their facts: layout (channel type, channels, bits, bytes per pixel, line padding),
// bitmap compression code or FOURCC, and the display and float twins.
#include <cstddef>
#include <cstdint>

namespace lw {

inline constexpr int32_t kPixelFormatCount = 47;  // codes 0..46
inline constexpr int32_t kNoPixelFormat = 47;     // "none" of the display and float lookups

// Codes of the formats that the image code reads pixel by pixel.
enum ELWPixelFormat : int32_t {
  LW_PF_BGR24 = 0,
  LW_PF_BGRA32 = 1,
  LW_PF_GREY8 = 2,
  LW_PF_RGB16x3 = 3,
  LW_PF_RGBA16x4 = 4,
  LW_PF_GREY16 = 5,
  LW_PF_FLOAT_RGB = 6,
  LW_PF_FLOAT_RGBA = 7,
  LW_PF_FLOAT_GREY = 8,
  LW_PF_RGB555 = 10,
  LW_PF_RGB565 = 11,
  LW_PF_AYUV = 12,
  LW_PF_UYVY = 13,
  LW_PF_YUY2 = 17,
  LW_PF_HDYC_1080_30 = 26,
  LW_PF_HDYC_1080_2997 = 27,
  LW_PF_HDYC_1080_OTHER = 28,
  LW_PF_HDYC_720_60 = 29,
  LW_PF_HDYC_720_5994 = 30,
  LW_PF_HDYC_720_OTHER = 31,
  LW_PF_WARP_GRID = 34,
  LW_PF_RECORD596 = 35,
  LW_PF_MJPG = 37,
  LW_PF_INT16x2 = 39,
  LW_PF_INT16x3 = 40,
  LW_PF_INT16x4 = 41,
  LW_PF_INT16x1 = 42,
  LW_PF_INT32x2 = 43,
  LW_PF_INT32x3 = 44,
  LW_PF_INT32x4 = 45,
  LW_PF_INT32x1 = 46,
};

// Channel types (tChannel).
enum ELWChannelType : int32_t {
  LW_CH_BYTE = 0,
  LW_CH_RGB555 = 1,
  LW_CH_RGB565 = 2,
  LW_CH_FLOAT = 3,
  LW_CH_WORD = 4,
  LW_CH_YUY2 = 5,
  LW_CH_UYVY = 6,
  LW_CH_WARP_GRID = 7,
  LW_CH_RECORD596 = 8,
  LW_CH_INT16 = 9,
  LW_CH_INT32 = 10,
};

// Bitmap compression codes of uncompressed and bit-field headers.
inline constexpr uint32_t kBitmapRgb = 0;
inline constexpr uint32_t kBitmapBitFields = 3;

// Four-character code as a little-endian word (first character in the lowest byte).
constexpr uint32_t FourCC(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

struct PixelFormatInfo {
  const char* label;
  bool hasLayout;  // a descriptor can be laid out in this format
  int32_t channelType;
  int32_t channels;
  int32_t bitsPerPixel;
  int32_t bytesPerPixel;
  bool padded;   // lines padded to a multiple of 4 bytes
  bool hasCode;  // the format has a bitmap compression code or FOURCC
  uint32_t code;
  int32_t display;    // 8-bit format used to show it, kNoPixelFormat for none
  int32_t floatTwin;  // float format of the same channels, kNoPixelFormat for none
  bool packedVideo;
};

extern const PixelFormatInfo kPixelFormats[kPixelFormatCount];

// Table entry of a format; null outside 0..46.
inline const PixelFormatInfo* FindPixelFormat(int32_t format) {
  return format >= 0 && format < kPixelFormatCount ? &kPixelFormats[format] : nullptr;
}

// 1 for the packed video formats 10..31 and 37.
int IsPackedVideoFormat(int32_t format);
// The format's bitmap compression code or FOURCC; 0 (out untouched) for formats without one.
int GetFourCC(uint32_t* code, int32_t format);
// Bytes per pixel of the formats read pixel by pixel (0..8, 10, 11, 13, 17); others: 0, out 0.
int GetBytesPerPixel(int32_t* out, int32_t format);
// Channel count of the formats 0..8, 10, 11 and 17; others: 0, out 0.
int GetChannelCount(int32_t* out, int32_t format);
// The display and float twins; kNoPixelFormat for none.
int32_t GetDisplayFormat(int32_t format);
int32_t GetFloatFormat(int32_t format);

// Bulk byte copy of all image code; source and destination must not overlap.
void FastCopyBytes(void* dst, const void* src, size_t n);
// Copies rowCount rows of rowBytes bytes (one row even for a count of 0).
void FastCopyRows(void* dst, ptrdiff_t dstStride, const void* src, ptrdiff_t srcStride,
                  size_t rowBytes, int32_t rowCount);

// The image-format name of a code, as capture modes and input entries show it: the table's
// label for 0..46 (empty for the unused codes), "unknown format" for any other value.
inline constexpr const char* kUnknownFormatName = "unknown format";
const char* GetImageFormatName(int32_t code);

}  // namespace lw
