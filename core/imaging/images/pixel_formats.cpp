/*
 * Answers questions about image formats from one constant table in which an entry's position is
 * its format code. The table is built by nesting small constexpr helpers: one lays out a format,
 * others add a bitmap code or the video mark. The lookups below reach the table through
 * FindPixelFormat, which yields null outside 0..46, so they test for null before reading a field.
 * Two byte-copy helpers sit beside the lookups and do not use the table.
 */
#include "core/imaging/images/pixel_formats.h"

#include <cstring>

namespace lw {

namespace {

// A short alias keeps the table rows narrow. The value is one past the last code, so passing it
// back into a display or float lookup finds no entry and yields it again.
constexpr int32_t N = kNoPixelFormat;

// Formats with a layout.
constexpr PixelFormatInfo Laid(const char* label, int32_t channelType, int32_t channels,
                               int32_t bits, int32_t bytes, bool padded, int32_t display,
                               int32_t floatTwin) {
  // The values are positional and must follow the member order of PixelFormatInfo. The entry
  // starts with no code and no video mark; the wrappers below add them.
  return {label,  true,  channelType, channels, bits,      bytes,
          padded, false, 0,           display,  floatTwin, false};
}

// Takes and returns the entry by value so that calls can nest in a constant initialiser. The
// separate flag is needed because kBitmapRgb is 0, which code alone could not tell from "no code".
constexpr PixelFormatInfo WithCode(PixelFormatInfo info, uint32_t code) {
  info.hasCode = true;
  info.code = code;
  return info;
}

constexpr PixelFormatInfo Video(PixelFormatInfo info) {
  info.packedVideo = true;
  return info;
}

// Packed video formats that exist only as codes in bitmap headers: no layout of their own.
constexpr PixelFormatInfo CodeOnly(const char* label, const char (&fourcc)[5]) {
  // The zero channel type equals LW_CH_BYTE, so readers must test hasLayout before they trust
  // channelType.
  return {label, false, 0, 0, 0, 0, false, true, FourCC(fourcc), N, N, true};
}

// The label is empty rather than null, so GetImageFormatName still returns a usable string for the
// gaps in the code range.
constexpr PixelFormatInfo Unassigned() {
  return {"", false, 0, 0, 0, 0, false, false, 0, N, N, false};
}

}  // namespace

// clang-format off
const PixelFormatInfo kPixelFormats[kPixelFormatCount] = {
    /*  0 */ WithCode(Laid("RGB", LW_CH_BYTE, 3, 24, 3, true, 0, 6), kBitmapRgb),
    /*  1 */ WithCode(Laid("RGBA", LW_CH_BYTE, 4, 32, 4, false, 1, 7), kBitmapRgb),
    /*  2 */ WithCode(Laid("GRAY", LW_CH_BYTE, 1, 8, 1, true, 2, 8), kBitmapRgb),
    /*  3 */ Laid("3 x 16 bit", LW_CH_WORD, 3, 48, 6, true, N, N),
    /*  4 */ Laid("4 x 16 bit", LW_CH_WORD, 4, 64, 8, false, N, N),
    /*  5 */ Laid("GREY16", LW_CH_WORD, 1, 16, 2, true, N, N),
    /*  6 */ Laid("float RGB", LW_CH_FLOAT, 3, 96, 12, false, 0, 6),
    /*  7 */ Laid("float RGBA", LW_CH_FLOAT, 4, 128, 16, false, 1, 7),
    /*  8 */ Laid("float grey", LW_CH_FLOAT, 1, 32, 4, false, 2, 8),
    /*  9 */ Unassigned(),
    /* 10 */ Video(WithCode(Laid("RGB (555)", LW_CH_RGB555, 3, 16, 2, true, 10, 6), kBitmapBitFields)),
    /* 11 */ Video(WithCode(Laid("RGB (565)", LW_CH_RGB565, 3, 16, 2, true, 11, 6), kBitmapBitFields)),
    /* 12 */ CodeOnly("AYUV (4:4:4)", "AYUV"),
    /* 13 */ Video(WithCode(Laid("UYVY (4:2:2)", LW_CH_UYVY, 3, 16, 2, true, N, N), FourCC("UYVY"))),
    /* 14 */ CodeOnly("Y411 (4:1:1)", "Y411"),
    /* 15 */ CodeOnly("Y41P (4:1:1)", "Y41P"),
    /* 16 */ CodeOnly("Y211", "Y211"),
    /* 17 */ Video(WithCode(Laid("YUY2 (4:2:2)", LW_CH_YUY2, 3, 16, 2, true, N, N), FourCC("YUY2"))),
    /* 18 */ CodeOnly("YVYU (4:2:2)", "YVYU"),
    /* 19 */ CodeOnly("YUYV (4:2:2)", "YUYV"),
    /* 20 */ CodeOnly("DVSL (12.5)", "dvsl"),
    /* 21 */ CodeOnly("DVSD (25)", "dvsd"),
    /* 22 */ CodeOnly("DVHD (50)", "dvhd"),
    /* 23 */ CodeOnly("DV25 (25)", "dv25"),
    /* 24 */ CodeOnly("DV50 (25)", "dv50"),
    /* 25 */ CodeOnly("DVH1 (100)", "dvh1"),
    /* 26 */ CodeOnly("1080i 30 (4:2:2)", "HDYC"),
    /* 27 */ CodeOnly("1080i 29.97 (4:2:2)", "HDYC"),
    /* 28 */ CodeOnly("1080i 25 (4:2:2)", "HDYC"),
    /* 29 */ CodeOnly("720p 60 (4:2:2)", "HDYC"),
    /* 30 */ CodeOnly("720p 59.94 (4:2:2)", "HDYC"),
    /* 31 */ CodeOnly("720p 50 (4:2:2)", "HDYC"),
    /* 32 */ Unassigned(),
    /* 33 */ Unassigned(),
    /* 34 */ Laid("warp-grid image", LW_CH_WARP_GRID, 1, 416, 52, false, N, N),
    /* 35 */ Laid("596-byte records", LW_CH_RECORD596, 1, 4768, 596, false, N, N),
    /* 36 */ Unassigned(),
    /* 37 */ CodeOnly("MJPG", "MJPG"),
    /* 38 */ Unassigned(),
    /* 39 */ Laid("2 x 16 bit", LW_CH_INT16, 2, 32, 4, false, N, N),
    /* 40 */ Laid("3 x 16 bit", LW_CH_INT16, 3, 48, 6, true, N, N),
    /* 41 */ Laid("4 x 16 bit", LW_CH_INT16, 4, 64, 8, false, N, N),
    /* 42 */ Laid("1 x 16 bit", LW_CH_INT16, 1, 16, 2, true, N, N),
    /* 43 */ Laid("2 x 32 bit", LW_CH_INT32, 2, 64, 8, false, N, N),
    /* 44 */ Laid("3 x 32 bit", LW_CH_INT32, 3, 96, 12, false, N, N),
    /* 45 */ Laid("4 x 32 bit", LW_CH_INT32, 4, 128, 16, false, N, N),
    /* 46 */ Laid("1 x 32 bit", LW_CH_INT32, 1, 32, 4, false, N, N),
};
// clang-format on

int IsPackedVideoFormat(int32_t format) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  return info != nullptr && info->packedVideo ? 1 : 0;
}

// Pass a null code to ask just whether the format has one. Format 13 gives 0x59565955, 'U' being
// the lowest byte. Formats 26..31 share HDYC, so a code cannot always be turned back into one
// format.
int GetFourCC(uint32_t* code, int32_t format) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  if (info == nullptr || !info->hasCode) return 0;
  if (code != nullptr) *code = info->code;
  return 1;
}

namespace {

// The formats whose pixels the image code reads one by one: the 8-bit, 16-bit, float, 5-5-5,
// 5-6-5 and packed 4:2:2 families. Records, warp-grid points and the integer families of the
// vision library are only ever copied as bytes.
bool IsPixelAddressed(const PixelFormatInfo* info) {
  // Relies on the order of ELWChannelType: values 0..6 are addressed by pixel, 7..10 are not. A
  // new type must be numbered on the right side of LW_CH_UYVY.
  return info != nullptr && info->hasLayout && info->channelType <= LW_CH_UYVY;
}

}  // namespace

int GetBytesPerPixel(int32_t* out, int32_t format) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  const bool known = IsPixelAddressed(info);
  // Unlike GetFourCC, a refusal also overwrites the output, with 0.
  if (out != nullptr) *out = known ? info->bytesPerPixel : 0;
  return known ? 1 : 0;
}

int GetChannelCount(int32_t* out, int32_t format) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  // UYVY has no channel count of its own: its two bytes per pixel are shared chroma and luma.
  const bool known = IsPixelAddressed(info) && format != LW_PF_UYVY;
  if (out != nullptr) *out = known ? info->channels : 0;
  return known ? 1 : 0;
}

// Float formats 6, 7 and 8 show as 0, 1 and 2, while 10 and 11 show as themselves.
int32_t GetDisplayFormat(int32_t format) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  return info != nullptr ? info->display : kNoPixelFormat;
}

// Several formats share a twin: 0, 6, 10 and 11 all give 6, so going to float and back through the
// display lookup turns 10 into 0.
int32_t GetFloatFormat(int32_t format) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  return info != nullptr ? info->floatTwin : kNoPixelFormat;
}

// The C library's memcpy already copies with wide unaligned vector moves and switches to
// non-temporal stores for large blocks, which is what plane copies need.
void FastCopyBytes(void* dst, const void* src, size_t n) {
  // memcpy requires valid pointers even for zero bytes; the test lets an empty copy come with null
  // ones.
  if (n != 0) std::memcpy(dst, src, n);
}

void FastCopyRows(void* dst, ptrdiff_t dstStride, const void* src, ptrdiff_t srcStride,
                  size_t rowBytes, int32_t rowCount) {
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  // A negative count is raised to one row as well. A caller with nothing to copy has to skip the
  // call or pass zero rowBytes.
  if (rowCount < 1) rowCount = 1;
  for (int32_t i = 0; i < rowCount; ++i, d += dstStride, s += srcStride) {
    FastCopyBytes(d, s, rowBytes);
  }
}

// The text is static and must not be freed. Labels are not unique keys: codes 3 and 40 are both "3
// x 16 bit".
const char* GetImageFormatName(int32_t code) {
  const PixelFormatInfo* info = FindPixelFormat(code);
  return info != nullptr ? info->label : kUnknownFormatName;
}

}  // namespace lw
