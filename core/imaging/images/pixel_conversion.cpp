#include "core/imaging/images/pixel_conversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/images/conversion_kernels.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

namespace {

// ---------------------------------------------------------------------------------------------
// Value conversions

// Byte to float by division: multiplying by 1/255 (OpenCV's scaled convertTo) differs from
// dividing by 255 in the last bit for about half of the byte values. Division, unlike a table,
// vectorises.
inline float ToFloat(uint8_t b) {
  return static_cast<float>(b) / 255.0f;
}

// Float to byte: x 255, clamped, truncated (OpenCV rounds instead). NaN becomes 0.
inline uint8_t ToByte(float v) {
  v *= 255.0f;
  v = v > 0.0f ? v : 0.0f;
  v = v < 255.0f ? v : 255.0f;
  return static_cast<uint8_t>(v);
}

inline uint8_t ClampToByte(float v) {
  v = v > 0.0f ? v : 0.0f;
  v = v < 255.0f ? v : 255.0f;
  return static_cast<uint8_t>(v);
}

inline const float* FloatRow(const uint8_t* p) {
  return reinterpret_cast<const float*>(p);
}
inline float* FloatRow(uint8_t* p) {
  return reinterpret_cast<float*>(p);
}

inline bool SameFloatBits(const float* a, const float* b) {
  return std::memcmp(a, b, 12) == 0;
}

// ---------------------------------------------------------------------------------------------
// Row converters: width pixels from s to d. The key is null when none was given.

using RowFn = void (*)(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey* key);

// N float channels of each source pixel (of SC floats) to N bytes of each destination pixel
// (of DC bytes); further destination bytes are left as they are.
template <int SC, int DC, int N>
void FloatsToBytes(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  const float* f = FloatRow(s);
  if constexpr (SC == N && DC == N) {
    // Every value converts alike: the row is one run of values for the vector kernel.
    FloatValuesToBytes(f, d, static_cast<size_t>(width) * N);
    return;
  }
  for (int32_t x = 0; x < width; ++x, f += SC, d += DC) {
    for (int c = 0; c < N; ++c) d[c] = ToByte(f[c]);
  }
}

// BGRA32 from float RGB: the alpha byte is only written with a key.
void FloatRgbToBgra(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey* key) {
  if (key == nullptr) return FloatsToBytes<3, 4, 3>(s, d, width, nullptr);
  const float* f = FloatRow(s);
  const uint8_t alpha = ToByte(key->c[3]);
  for (int32_t x = 0; x < width; ++x, f += 3, d += 4) {
    for (int c = 0; c < 3; ++c) d[c] = ToByte(f[c]);
    d[3] = SameFloatBits(f, key->c) ? alpha : 255;
  }
}

// N byte channels to N floats; DC > N sets the remaining float (alpha) to A.
template <int SC, int DC, int N>
void BytesToFloats(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  float* f = FloatRow(d);
  if constexpr (SC == N && DC == N) {
    for (int64_t i = 0; i < int64_t{width} * N; ++i) f[i] = ToFloat(s[i]);
    return;
  }
  for (int32_t x = 0; x < width; ++x, s += SC, f += DC) {
    for (int c = 0; c < N; ++c) f[c] = ToFloat(s[c]);
    if constexpr (DC > N) f[N] = 1.0f;
  }
}

void BgrToFloatRgba(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey* key) {
  float* f = FloatRow(d);
  for (int32_t x = 0; x < width; ++x, s += 3, f += 4) {
    f[0] = ToFloat(s[0]);
    f[1] = ToFloat(s[1]);
    f[2] = ToFloat(s[2]);
    f[3] = key != nullptr && f[0] == key->c[0] && f[1] == key->c[1] && f[2] == key->c[2] ? key->c[3]
                                                                                         : 1.0f;
  }
}

void FloatRgbToFloatRgbaKeyed(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey* key) {
  const float* a = FloatRow(s);
  float* f = FloatRow(d);
  for (int32_t x = 0; x < width; ++x, a += 3, f += 4) {
    std::memcpy(f, a, 12);
    f[3] = key != nullptr && SameFloatBits(a, key->c) ? key->c[3] : 1.0f;
  }
}

void BgrToBgraKeyed(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey* key) {
  const uint8_t k0 = ToByte(key->c[0]), k1 = ToByte(key->c[1]), k2 = ToByte(key->c[2]);
  const uint8_t alpha = ToByte(key->c[3]);
  for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = s[0] == k0 && s[1] == k1 && s[2] == k2 ? alpha : 255;
  }
}

// B, G, R copied and a fixed alpha (ConvertImage writes 0).
void BgrToBgraAlpha0(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  for (int32_t x = 0; x < width; ++x, s += 3, d += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 0;
  }
}

void GreyToBgraAlpha0(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  for (int32_t x = 0; x < width; ++x, d += 4) {
    d[0] = d[1] = d[2] = s[x];
    d[3] = 0;
  }
}

template <int DC, bool Alpha>
void FloatGreyToBytes(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  const float* f = FloatRow(s);
  for (int32_t x = 0; x < width; ++x, d += DC) {
    d[0] = d[1] = d[2] = ToByte(f[x]);
    if constexpr (Alpha) d[3] = 255;
  }
}

void GreyToFloatRgb(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  float* f = FloatRow(d);
  for (int32_t x = 0; x < width; ++x, f += 3) f[0] = f[1] = f[2] = ToFloat(s[x]);
}

void GreyToFloatGrey(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  float* f = FloatRow(d);
  for (int32_t x = 0; x < width; ++x) f[x] = ToFloat(s[x]);
}

// Integer mean of B, G and R (the exact value of the floating-point mean, truncated). OpenCV's
// grey conversion weights the channels by luma and rounds, so it cannot stand in; three-byte
// pixels go through a vector kernel first.
template <int SC>
void BgrMeanToGrey(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  int32_t x = SC == 3 ? ConvertBgrMeanToGrey(s, d, width) : 0;
  for (s += static_cast<ptrdiff_t>(x) * SC; x < width; ++x, s += SC)
    d[x] = static_cast<uint8_t>((s[0] + s[1] + s[2]) / 3);
}

template <int SC>
void BgrMeanToFloatGrey(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  float* f = FloatRow(d);
  for (int32_t x = 0; x < width; ++x, s += SC) {
    f[x] = static_cast<float>(s[0] + s[1] + s[2]) / 765.0f;
  }
}

template <int SC>
void FloatMeanToFloatGrey(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  const int32_t done = SC == 3 ? ConvertFloatRgbMeanToGrey(s, d, width) : 0;
  const float* a = FloatRow(s) + static_cast<ptrdiff_t>(done) * SC;
  float* f = FloatRow(d);
  for (int32_t x = done; x < width; ++x, a += SC) f[x] = (a[0] + a[1] + a[2]) / 3.0f;
}

// RGB555 to BGRA32 with alpha 255 (OpenCV takes the alpha from the word's top bit).
void Rgb555ToBgra(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  for (int32_t x = 0; x < width; ++x, s += 2, d += 4) {
    const uint32_t w = static_cast<uint32_t>(s[0] | s[1] << 8);
    d[0] = static_cast<uint8_t>(w << 3);
    d[1] = static_cast<uint8_t>((w >> 2) & 0xF8);
    d[2] = static_cast<uint8_t>((w >> 7) & 0xF8);
    d[3] = 255;
  }
}

// Terms of the BT.601 studio-range conversion per byte value, computed with the same float
// operations as the per-pixel formula, so the table gives bit-identical results.
struct YuvTerms {
  float luma[256];    // (Y - 16) x 1.164
  float blueU[256];   // 2.018 (U - 128)
  float greenU[256];  // 0.391 (U - 128)
  float greenV[256];  // 0.813 (V - 128)
  float redV[256];    // 1.596 (V - 128)
};

const YuvTerms kYuv = [] {
  YuvTerms t{};
  for (int i = 0; i < 256; ++i) {
    const float v = static_cast<float>(i);
    t.luma[i] = (v - 16.0f) * 1.164f;
    t.blueU[i] = 2.018f * (v - 128.0f);
    t.greenU[i] = 0.391f * (v - 128.0f);
    t.greenV[i] = 0.813f * (v - 128.0f);
    t.redV[i] = 1.596f * (v - 128.0f);
  }
  return t;
}();

// Packed 4:2:2 to BGR24: blue = c + 2.018 d, green = c - 0.813 e - 0.391 d, red = c + 1.596 e
// with c = (Y - 16) 1.164, d = U - 128, e = V - 128, clamped and truncated; an odd last pixel is
// left unwritten. OpenCV's converters use other coefficients and fixed-point rounding, which
// moves results by a level or two, so they cannot stand in. A vector kernel with the same float
// arithmetic converts whole vectors of pairs; this loop does the rest of the row.
template <int Y0, int U, int Y1, int V>
void Yuv422ToBgr(const uint8_t* s, uint8_t* d, int32_t width, const SLWColorKey*) {
  const int32_t pairs = ConvertYuv422PairsToBgr(s, d, width / 2, U == 0);
  s += static_cast<ptrdiff_t>(pairs) * 4;
  d += static_cast<ptrdiff_t>(pairs) * 6;
  for (int32_t x = 2 * pairs; x + 1 < width; x += 2, s += 4, d += 6) {
    const float bu = kYuv.blueU[s[U]], gu = kYuv.greenU[s[U]];
    const float gv = kYuv.greenV[s[V]], rv = kYuv.redV[s[V]];
    const float c0 = kYuv.luma[s[Y0]], c1 = kYuv.luma[s[Y1]];
    d[0] = ClampToByte(c0 + bu);
    d[1] = ClampToByte(c0 - gv - gu);
    d[2] = ClampToByte(c0 + rv);
    d[3] = ClampToByte(c1 + bu);
    d[4] = ClampToByte(c1 - gv - gu);
    d[5] = ClampToByte(c1 + rv);
  }
}

// BGR or BGRA sample into a 16-bit word (used by the scaled-down copy).
inline uint16_t PackBgr(const uint8_t* p, int32_t format) {
  if (format == LW_PF_RGB555)
    return static_cast<uint16_t>((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
  return static_cast<uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
}

// ---------------------------------------------------------------------------------------------
// Pair tables

constexpr int kNoCv = -1;

struct ConversionPair {
  int32_t dst;
  int32_t src;
  RowFn row;   // null: the pair's result equals OpenCV's (cvCode), also with a key
  int cvCode;  // OpenCV colour conversion giving the same result, kNoCv for none
  bool keyed;  // with a key the row converter runs instead of OpenCV
};

// ConvertPixelRows.
const ConversionPair kRowPairs[] = {
    {LW_PF_BGR24, LW_PF_FLOAT_RGB, FloatsToBytes<3, 3, 3>, kNoCv, false},
    {LW_PF_BGRA32, LW_PF_BGR24, BgrToBgraKeyed, cv::COLOR_BGR2BGRA, true},
    {LW_PF_BGRA32, LW_PF_FLOAT_RGB, FloatRgbToBgra, kNoCv, false},
    {LW_PF_BGRA32, LW_PF_RGB555, Rgb555ToBgra, kNoCv, false},
    {LW_PF_BGRA32, LW_PF_RGB565, nullptr, cv::COLOR_BGR5652BGRA, false},
    {LW_PF_GREY8, LW_PF_FLOAT_GREY, FloatsToBytes<1, 1, 1>, kNoCv, false},
    {LW_PF_GREY8, LW_PF_BGR24, BgrMeanToGrey<3>, kNoCv, false},
    {LW_PF_FLOAT_RGB, LW_PF_FLOAT_RGBA, nullptr, cv::COLOR_BGRA2BGR, false},
    {LW_PF_FLOAT_RGBA, LW_PF_BGRA32, BytesToFloats<4, 4, 4>, kNoCv, false},
    {LW_PF_FLOAT_RGBA, LW_PF_FLOAT_RGB, FloatRgbToFloatRgbaKeyed, cv::COLOR_BGR2BGRA, true},
    {LW_PF_FLOAT_RGBA, LW_PF_BGR24, BgrToFloatRgba, kNoCv, false},
    {LW_PF_FLOAT_GREY, LW_PF_FLOAT_RGB, FloatMeanToFloatGrey<3>, kNoCv, false},
    {LW_PF_FLOAT_GREY, LW_PF_FLOAT_RGBA, FloatMeanToFloatGrey<4>, kNoCv, false},
    {LW_PF_RGB555, LW_PF_BGR24, nullptr, cv::COLOR_BGR2BGR555, false},
    {LW_PF_RGB565, LW_PF_BGR24, nullptr, cv::COLOR_BGR2BGR565, false},
};

// ConvertImage (line copies of equal formats are handled before the table).
const ConversionPair kImagePairs[] = {
    {LW_PF_BGR24, LW_PF_BGRA32, nullptr, cv::COLOR_BGRA2BGR, false},
    {LW_PF_BGR24, LW_PF_GREY8, nullptr, cv::COLOR_GRAY2BGR, false},
    {LW_PF_BGR24, LW_PF_FLOAT_RGB, FloatsToBytes<3, 3, 3>, kNoCv, false},
    {LW_PF_BGR24, LW_PF_FLOAT_GREY, FloatGreyToBytes<3, false>, kNoCv, false},
    {LW_PF_BGR24, LW_PF_RGB555, nullptr, cv::COLOR_BGR5552BGR, false},
    {LW_PF_BGR24, LW_PF_RGB565, nullptr, cv::COLOR_BGR5652BGR, false},
    {LW_PF_BGR24, LW_PF_UYVY, Yuv422ToBgr<1, 0, 3, 2>, kNoCv, false},
    {LW_PF_BGR24, LW_PF_YUY2, Yuv422ToBgr<0, 1, 2, 3>, kNoCv, false},
    {LW_PF_BGRA32, LW_PF_BGR24, BgrToBgraAlpha0, kNoCv, false},
    {LW_PF_BGRA32, LW_PF_GREY8, GreyToBgraAlpha0, kNoCv, false},
    {LW_PF_BGRA32, LW_PF_FLOAT_GREY, FloatGreyToBytes<4, true>, kNoCv, false},
    {LW_PF_BGRA32, LW_PF_RGB555, Rgb555ToBgra, kNoCv, false},
    {LW_PF_BGRA32, LW_PF_RGB565, nullptr, cv::COLOR_BGR5652BGRA, false},
    {LW_PF_GREY8, LW_PF_BGR24, BgrMeanToGrey<3>, kNoCv, false},
    {LW_PF_GREY8, LW_PF_BGRA32, BgrMeanToGrey<4>, kNoCv, false},
    {LW_PF_GREY8, LW_PF_FLOAT_GREY, FloatsToBytes<1, 1, 1>, kNoCv, false},
    {LW_PF_FLOAT_RGB, LW_PF_BGR24, BytesToFloats<3, 3, 3>, kNoCv, false},
    {LW_PF_FLOAT_RGB, LW_PF_BGRA32, BytesToFloats<4, 3, 3>, kNoCv, false},
    {LW_PF_FLOAT_RGB, LW_PF_GREY8, GreyToFloatRgb, kNoCv, false},
    {LW_PF_FLOAT_RGB, LW_PF_FLOAT_GREY, nullptr, cv::COLOR_GRAY2BGR, false},
    {LW_PF_FLOAT_GREY, LW_PF_BGR24, BgrMeanToFloatGrey<3>, kNoCv, false},
    {LW_PF_FLOAT_GREY, LW_PF_BGRA32, BgrMeanToFloatGrey<4>, kNoCv, false},
    {LW_PF_FLOAT_GREY, LW_PF_GREY8, GreyToFloatGrey, kNoCv, false},
    {LW_PF_FLOAT_GREY, LW_PF_FLOAT_RGB, FloatMeanToFloatGrey<3>, kNoCv, false},
};

template <size_t N>
const ConversionPair* FindPair(const ConversionPair (&pairs)[N], int32_t dst, int32_t src) {
  for (const ConversionPair& p : pairs) {
    if (p.dst == dst && p.src == src) return &p;
  }
  return nullptr;
}

int32_t PixelBytes(int32_t format) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  return info != nullptr && info->hasLayout ? info->bytesPerPixel : 0;
}

// OpenCV over rows laid out with positive strides; rows of negative strides one by one.
bool RunCv(int code, int32_t srcFormat, int32_t dstFormat, const uint8_t* src, int32_t srcStride,
           uint8_t* dst, int32_t dstStride, int32_t width, int32_t rows) {
  try {
    const int srcType = CvTypeOfPixelFormat(srcFormat), dstType = CvTypeOfPixelFormat(dstFormat);
    if (srcStride > 0 && dstStride > 0) {
      const cv::Mat s(rows, width, srcType, const_cast<uint8_t*>(src),
                      static_cast<size_t>(srcStride));
      cv::Mat d(rows, width, dstType, dst, static_cast<size_t>(dstStride));
      cv::cvtColor(s, d, code);
      return d.data == dst;
    }
    for (int32_t y = 0; y < rows; ++y) {
      const cv::Mat s(1, width, srcType,
                      const_cast<uint8_t*>(src) + static_cast<ptrdiff_t>(y) * srcStride);
      cv::Mat d(1, width, dstType, dst + static_cast<ptrdiff_t>(y) * dstStride);
      cv::cvtColor(s, d, code);
      if (d.data != dst + static_cast<ptrdiff_t>(y) * dstStride) return false;
    }
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

// Below this many pixels a conversion runs on the calling thread only.
constexpr int64_t kParallelPixels = 1 << 16;

// Rows are independent, so large images are split into bands over OpenCV's worker threads, as
// its own colour conversions are.
bool RunRows(RowFn row, const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
             int32_t width, int32_t rows, const SLWColorKey* key) {
  auto band = [&](int32_t first, int32_t last) {
    const uint8_t* s = src + first * srcStride;
    uint8_t* d = dst + first * dstStride;
    for (int32_t y = first; y < last; ++y, s += srcStride, d += dstStride) row(s, d, width, key);
  };
  if (int64_t{width} * rows < kParallelPixels) {
    band(0, rows);
    return true;
  }
  try {
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& r) { band(r.start, r.end); });
  } catch (const cv::Exception&) {
    return false;
  }
  return true;
}

}  // namespace

void FloatValuesToBytes(const float* src, uint8_t* dst, size_t count) {
  for (size_t i = ConvertFloatsToBytes(src, dst, count); i < count; ++i) dst[i] = ToByte(src[i]);
}

int ConvertPixelRows(int32_t srcFormat, int32_t rowCount, void* dst, int32_t dstFormat,
                     int32_t dstStride, const void* src, int32_t srcStride, int32_t width,
                     const SLWColorKey* key) {
  if (dst == nullptr || src == nullptr || dstStride == 0 || srcStride == 0 || width <= 0 ||
      rowCount <= 0) {
    return 0;
  }
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  if (srcFormat == dstFormat) {
    if (dstStride == srcStride && dstStride > 0) {
      FastCopyBytes(d, s, static_cast<size_t>(rowCount) * static_cast<uint32_t>(dstStride));
      return 1;
    }
    int32_t bytes = 0;
    if (!GetBytesPerPixel(&bytes, srcFormat)) return 0;
    const int64_t rowBytes = int64_t{width} * bytes;
    if (std::abs(int64_t{dstStride}) < rowBytes || std::abs(int64_t{srcStride}) < rowBytes)
      return 0;
    FastCopyRows(d, dstStride, s, srcStride, static_cast<size_t>(rowBytes), rowCount);
    return 1;
  }
  const ConversionPair* pair = FindPair(kRowPairs, dstFormat, srcFormat);
  if (pair == nullptr) return 0;
  // Rows shorter than their pixels would overlap: refused rather than written over each other.
  if (std::abs(int64_t{dstStride}) < int64_t{width} * PixelBytes(dstFormat) ||
      std::abs(int64_t{srcStride}) < int64_t{width} * PixelBytes(srcFormat)) {
    return 0;
  }
  const bool useCv = pair->cvCode != kNoCv && (key == nullptr || !pair->keyed);
  if (useCv) {
    return RunCv(pair->cvCode, srcFormat, dstFormat, s, srcStride, d, dstStride, width, rowCount)
               ? 1
               : 0;
  }
  return RunRows(pair->row, s, srcStride, d, dstStride, width, rowCount, key) ? 1 : 0;
}

bool NeedsBgr24ForBitmap(int32_t format) {
  return (format >= LW_PF_RGB555 && format <= LW_PF_HDYC_720_OTHER) || format == LW_PF_MJPG;
}

int ConvertPlaneToBgr24(const SLWImage& image, int32_t plane, SLWImage* out) {
  if (out == nullptr) return 0;
  SLWImage::Reset(out);
  const SLWImageBuffer* source = SLWImage::GetPlane(&image, plane);
  if (!PlaneMatchesDesc(image.desc, source)) return 0;
  const int32_t orientation = image.desc.tOrientate == 1 ? 1 : 0;
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, image.desc.Width, image.desc.Height, LW_PF_BGR24, 1, 0,
                        orientation, -1) != 1 ||
      SLWImage::Create(out, &desc, 1) != 1) {
    return 0;
  }
  if (ConvertImage(&out->desc, SLWImage::GetPlane(out, 0), source->data, &image.desc) != 1) {
    SLWImage::Reset(out);
    return 0;
  }
  return 1;
}

int ConvertImage(const SLWImageDesc* dstDesc, SLWImageBuffer* dstBuffer, const void* srcBytes,
                 const SLWImageDesc* srcDesc) {
  if (dstDesc == nullptr || dstBuffer == nullptr || srcBytes == nullptr || srcDesc == nullptr ||
      dstBuffer->data == nullptr || dstBuffer->size == 0 || dstDesc->Width < 1 ||
      dstDesc->Height < 1 || dstDesc->Width != srcDesc->Width ||
      dstDesc->Height != srcDesc->Height) {
    return 0;
  }
  // The descriptors' sizes are what the loops walk: they must describe the bytes there are.
  if (!IsConsistentImageDesc(dstDesc) || !IsConsistentImageDesc(srcDesc) ||
      dstBuffer->size < static_cast<uint32_t>(dstDesc->BytPerBm)) {
    return 0;
  }
  const auto* s = static_cast<const uint8_t*>(srcBytes);
  uint8_t* d = dstBuffer->data;
  if (SLWImageDesc::SameGeometry(dstDesc, srcDesc)) {
    FastCopyBytes(d, s, std::min(dstBuffer->size, static_cast<uint32_t>(srcDesc->BytPerBm)));
    dstBuffer->state = 1;
    return 1;
  }
  const int32_t width = dstDesc->Width, height = dstDesc->Height;
  const bool flip = dstDesc->tOrientate != srcDesc->tOrientate;
  // Bottom-up reading of a flipped source: start at its last line and step backwards.
  const uint8_t* srcStart = flip ? s + static_cast<ptrdiff_t>(height - 1) * srcDesc->BytPerLn : s;
  const ptrdiff_t srcStep = flip ? -ptrdiff_t{srcDesc->BytPerLn} : ptrdiff_t{srcDesc->BytPerLn};
  bool done = false;
  if (dstDesc->tImage == srcDesc->tImage) {
    const PixelFormatInfo* info = FindPixelFormat(dstDesc->tImage);
    const bool copyable = dstDesc->tImage == LW_PF_BGR24 || dstDesc->tImage == LW_PF_BGRA32 ||
                          dstDesc->tImage == LW_PF_GREY8 || dstDesc->tImage == LW_PF_FLOAT_RGB ||
                          dstDesc->tImage == LW_PF_FLOAT_GREY;
    if (info == nullptr || !copyable) return 0;
    const size_t line = static_cast<size_t>(std::min(dstDesc->BytPerLn, srcDesc->BytPerLn));
    FastCopyRows(d, dstDesc->BytPerLn, srcStart, srcStep, line, height);
    done = true;
  } else {
    const ConversionPair* pair = FindPair(kImagePairs, dstDesc->tImage, srcDesc->tImage);
    if (pair == nullptr) return 0;
    if (pair->row == nullptr) {
      done = RunCv(pair->cvCode, srcDesc->tImage, dstDesc->tImage, s, srcDesc->BytPerLn, d,
                   dstDesc->BytPerLn, width, height);
      if (done && flip) {
        cv::Mat m(height, width, CvTypeOfPixelFormat(dstDesc->tImage), d,
                  static_cast<size_t>(dstDesc->BytPerLn));
        cv::flip(m, m, 0);
      }
    } else {
      done = RunRows(pair->row, srcStart, srcStep, d, dstDesc->BytPerLn, width, height, nullptr);
    }
  }
  if (!done) return 0;
  dstBuffer->state = 1;
  return 1;
}

int CopyImageScaledDown(void* dst, const SLWImageDesc* dstDesc, const SLWImageDesc* srcDesc,
                        const SLWImageBuffer* srcBuffer) {
  if (dst == nullptr || dstDesc == nullptr || srcDesc == nullptr || srcBuffer == nullptr ||
      srcBuffer->data == nullptr || dstDesc->tOrientate != srcDesc->tOrientate) {
    return 0;
  }
  if (!IsConsistentImageDesc(dstDesc) || !IsConsistentImageDesc(srcDesc) ||
      srcBuffer->size < static_cast<uint32_t>(srcDesc->BytPerBm)) {
    return 0;
  }
  const int32_t k = srcDesc->Width / dstDesc->Width;
  const int32_t kh = dstDesc->Height >= 1 ? srcDesc->Height / dstDesc->Height : 0;
  if (k <= 0 || k != kh) return 0;
  auto* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = srcBuffer->data;
  if (k == 1) {
    if (dstDesc->tImage != srcDesc->tImage) {
      // A source up to twice as large still gives k = 1: only what the destination holds is
      // written.
      return ConvertPixelRows(srcDesc->tImage, std::min(srcDesc->Height, dstDesc->Height), d,
                              dstDesc->tImage, dstDesc->BytPerLn, s, srcDesc->BytPerLn,
                              std::min(srcDesc->Width, dstDesc->Width), nullptr);
    }
    if (srcBuffer->size != static_cast<uint32_t>(dstDesc->BytPerBm)) return 0;
    FastCopyBytes(d, s, srcBuffer->size);
    return 1;
  }
  int32_t bytes = 0;
  if (!GetBytesPerPixel(&bytes, srcDesc->tImage)) return 0;
  // Every k-th pixel of every k-th line, as many as the destination holds.
  const int32_t width = dstDesc->Width, height = dstDesc->Height;
  if (dstDesc->tImage == srcDesc->tImage) {
    try {
      const cv::Mat source(height * k, width * k, CV_8UC(bytes), const_cast<uint8_t*>(s),
                           static_cast<size_t>(srcDesc->BytPerLn));
      cv::Mat target(height, width, CV_8UC(bytes), d, static_cast<size_t>(dstDesc->BytPerLn));
      // Nearest-neighbour resizing by an integer factor samples exactly pixel (k x, k y).
      cv::resize(source, target, target.size(), 0, 0, cv::INTER_NEAREST);
      return target.data == d ? 1 : 0;
    } catch (const cv::Exception&) {
      return 0;
    }
  }
  const bool toWord = dstDesc->tImage == LW_PF_RGB555 || dstDesc->tImage == LW_PF_RGB565;
  if (!toWord || (srcDesc->tImage != LW_PF_BGR24 && srcDesc->tImage != LW_PF_BGRA32)) return 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* line = s + static_cast<ptrdiff_t>(y) * k * srcDesc->BytPerLn;
    uint8_t* out = d + static_cast<ptrdiff_t>(y) * dstDesc->BytPerLn;
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t w = PackBgr(line + static_cast<ptrdiff_t>(x) * k * bytes, dstDesc->tImage);
      std::memcpy(out + 2 * x, &w, 2);
    }
  }
  return 1;
}

int ComputePreviewSize(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight,
                       int32_t* outWidth, int32_t* outHeight) {
  if (width < 1 || height < 1 || outWidth == nullptr || outHeight == nullptr) return 0;
  if (maxWidth < 1) maxWidth = 400;
  if (maxHeight < 1) maxHeight = 300;
  const int32_t factor = width < height ? width / maxWidth : height / maxHeight;
  if (factor < 2) {
    *outWidth = width;
    *outHeight = height;
  } else {
    *outWidth = width / factor;
    *outHeight = height / factor;
  }
  return 1;
}

}  // namespace lw
