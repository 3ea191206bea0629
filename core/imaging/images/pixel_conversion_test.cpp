/*
 * Checks the pixel conversions, the scaled-down copy, the preview size and the format lookups
 * against values worked out by hand. Most conversion tests build a pair of small rasters, fill the
 * source with one pixel given as doubles, convert, then compare the destination pixels.
 * Destination buffers start out full of a sentinel byte, so a write to padding, to an untouched
 * channel or past the end shows up as a changed byte. The rasters own their memory in vectors, and
 * the image buffers handed to ConvertImage only borrow it, so their data pointer is cleared again
 * after use.
 */
#include "core/imaging/images/pixel_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Also serves as an expected value: a case that lists it for a channel demands that the conversion
// leaves that channel alone.
constexpr uint8_t kSentinel = 0xEE;

// These formats hold one 4-byte float per channel, which is why the helpers below step by 4 * c.
bool IsFloat(int32_t format) {
  return format >= 6 && format <= 8;
}
bool IsWord(int32_t format) {
  return format == 10 || format == 11;
}

// Number of doubles WritePixel and ExpectPixel take for one pixel. A 16-bit packed pixel counts as
// one value, because the tables give it as a whole word and not per channel.
int32_t Values(int32_t format) {
  if (IsWord(format)) return 1;
  int32_t channels = 0;
  GetChannelCount(&channels, format);
  return channels;
}

// Byte and word values must lie within the range of their type, since the cast does not clamp;
// out-of-range input such as 1.5 or -0.2 is for float formats only. memcpy is used because a
// pixel's address in the byte vector need not be aligned for its type.
void WritePixel(uint8_t* p, int32_t format, const std::vector<double>& v) {
  for (size_t c = 0; c < v.size(); ++c) {
    if (IsFloat(format)) {
      const float f = static_cast<float>(v[c]);
      std::memcpy(p + 4 * c, &f, 4);
    } else if (IsWord(format)) {
      const uint16_t w = static_cast<uint16_t>(v[c]);
      std::memcpy(p, &w, 2);
    } else {
      p[c] = static_cast<uint8_t>(v[c]);
    }
  }
}

// Checks one pixel; the values are compared in the pixel's own type, bit for bit.
void ExpectPixel(const uint8_t* p, int32_t format, const std::vector<double>& want) {
  // The loop runs over the expected values, so a list shorter than the pixel's channels would
  // leave the rest unchecked.
  for (size_t c = 0; c < want.size(); ++c) {
    SCOPED_TRACE(c);
    if (IsFloat(format)) {
      float f;
      std::memcpy(&f, p + 4 * c, 4);
      // Exact comparison: an expected 51.0 / 255 is rounded to float first, and the conversion has
      // to arrive at that same float.
      EXPECT_EQ(f, static_cast<float>(want[c]));
    } else if (IsWord(format)) {
      uint16_t w;
      std::memcpy(&w, p, 2);
      EXPECT_EQ(w, static_cast<uint16_t>(want[c]));
    } else {
      EXPECT_EQ(p[c], static_cast<uint8_t>(want[c]));
    }
  }
}

// A small image of one repeated pixel with odd width and, for padded formats, padded lines.
struct Raster {
  SLWImageDesc desc;
  std::vector<uint8_t> bytes;
  Raster(int32_t format, int32_t orientation = 0) {
    // EXPECT and not ASSERT, because googletest's fatal assertions return from the function and
    // cannot be used in a constructor.
    EXPECT_EQ(SLWImageDesc::Set(&desc, nullptr, 3, 2, format, 1, 0, orientation, 0), 1);
    bytes.assign(static_cast<size_t>(desc.BytPerBm), kSentinel);
  }
  // y counts lines in memory, not in the picture: the orientation is not applied. In format 0 a
  // line takes 12 bytes, so pixel (2, 1) starts at 12 + 2 * 3 = 18.
  uint8_t* Pixel(int32_t x, int32_t y) {
    int32_t bpp = 0;
    GetBytesPerPixel(&bpp, desc.tImage);
    return bytes.data() + y * desc.BytPerLn + x * bpp;
  }
  void FillWith(const std::vector<double>& v) {
    for (int32_t y = 0; y < desc.Height; ++y) {
      for (int32_t x = 0; x < desc.Width; ++x) WritePixel(Pixel(x, y), desc.tImage, v);
    }
  }
  void ExpectAll(const std::vector<double>& want) {
    for (int32_t y = 0; y < desc.Height; ++y) {
      for (int32_t x = 0; x < desc.Width; ++x) {
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
        ExpectPixel(Pixel(x, y), desc.tImage, want);
      }
      // Padding is never written.
      for (int32_t b = desc.BytPerLn - desc.PadPerLn; b < desc.BytPerLn; ++b) {
        EXPECT_EQ(bytes[y * desc.BytPerLn + b], kSentinel);
      }
    }
  }
};

// One conversion, destination format first, although ConvertPixelRows takes the source format
// first. in and out each describe a single pixel that fills the whole raster.
struct PairCase {
  int32_t dst, src;
  std::vector<double> in, out;
  const SLWColorKey* key;
};

// The fourth value is the alpha for a match: 0.5 becomes 127 in a byte pixel (127.5 truncated) and
// stays 0.5 in a float pixel.
const SLWColorKey kBlackKey{{0.0f, 0.0f, 0.0f, 0.5f}};
const SLWColorKey kFloatKey{{0.2f, 0.4f, 1.0f, 0.5f}};
const SLWColorKey kFloatKey2{{0.1f, 0.2f, 0.3f, 0.25f}};

// Packed words are widened by shifting only, so a full 5-bit 31 becomes 31 << 3 = 248 and not 255.
// The lowest bits of the word belong to the first channel: in 5-6-5, (1 << 11) | (2 << 5) | 3
// gives 3 << 3 = 24, 2 << 2 = 8, 1 << 3 = 8. Grey is the plain mean of three channels, truncated
// for bytes: (10 + 20 + 31) / 3 gives 20.
TEST(ConvertPixelRows, EveryPairOnKnownValues) {
  const double s = kSentinel;
  const PairCase cases[] = {
      {0, 6, {1.5, -0.2, 0.5}, {255, 0, 127}, nullptr},
      {1, 0, {1, 2, 3}, {1, 2, 3, 255}, nullptr},
      {1, 0, {0, 0, 0}, {0, 0, 0, 127}, &kBlackKey},
      {1, 0, {1, 0, 0}, {1, 0, 0, 255}, &kBlackKey},
      {1, 6, {0.2, 0.4, 1.0}, {51, 102, 255, s}, nullptr},  // alpha left as it was
      {1, 6, {0.2, 0.4, 1.0}, {51, 102, 255, 127}, &kFloatKey},
      {1, 6, {0.2, 0.4, 0.9}, {51, 102, 229, 255}, &kFloatKey},
      {1, 10, {0x7FFF}, {248, 248, 248, 255}, nullptr},
      {1, 10, {(1 << 10) | (2 << 5) | 3}, {24, 16, 8, 255}, nullptr},
      {1, 11, {(1 << 11) | (2 << 5) | 3}, {24, 8, 8, 255}, nullptr},
      {1, 11, {0xFFFF}, {248, 252, 248, 255}, nullptr},
      {2, 8, {1.5}, {255}, nullptr},
      {2, 8, {0.5}, {127}, nullptr},
      {2, 0, {10, 20, 31}, {20}, nullptr},
      {6, 7, {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3}, nullptr},
      {7, 1, {0, 51, 255, 102}, {0, 51.0 / 255, 1, 102.0 / 255}, nullptr},
      {7, 6, {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3, 1}, nullptr},
      {7, 6, {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3, 0.25}, &kFloatKey2},
      {7, 0, {0, 0, 0}, {0, 0, 0, 1}, nullptr},
      {7, 0, {0, 0, 0}, {0, 0, 0, 0.5}, &kBlackKey},
      {7, 0, {0, 51, 0}, {0, 51.0 / 255, 0, 1}, &kBlackKey},
      {8, 6, {0.0, 0.5, 1.0}, {0.5}, nullptr},
      {8, 7, {0.25, 0.5, 0.75, 9}, {0.5}, nullptr},
      {10, 0, {8, 16, 24}, {(3 << 10) | (2 << 5) | 1}, nullptr},
      {11, 0, {8, 16, 24}, {(3 << 11) | (4 << 5) | 1}, nullptr},
      {11, 0, {255, 255, 255}, {0xFFFF}, nullptr},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dst << " <- " << c.src << (c.key ? " keyed" : ""));
    // Fresh rasters for each case, so that the destination holds nothing but sentinels before the
    // call.
    Raster src(c.src), dst(c.dst);
    src.FillWith(c.in);
    ASSERT_EQ(ConvertPixelRows(c.src, 2, dst.bytes.data(), c.dst, dst.desc.BytPerLn,
                               src.bytes.data(), src.desc.BytPerLn, 3, c.key),
              1);
    dst.ExpectAll(c.out);
  }
}

TEST(ConvertPixelRows, SameFormatCopiesAndRefusals) {
  Raster src(0), dst(0);
  // Distinct bytes throughout, padding included, so a misplaced row cannot pass by chance.
  for (size_t i = 0; i < src.bytes.size(); ++i) src.bytes[i] = static_cast<uint8_t>(i);
  // Equal strides: rows x stride bytes, padding included.
  ASSERT_EQ(ConvertPixelRows(0, 2, dst.bytes.data(), 0, 12, src.bytes.data(), 12, 3, nullptr), 1);
  EXPECT_EQ(dst.bytes, src.bytes);
  // Other strides: row bytes only.
  std::vector<uint8_t> wide(2 * 20, kSentinel);
  ASSERT_EQ(ConvertPixelRows(0, 2, wide.data(), 0, 20, src.bytes.data(), 12, 3, nullptr), 1);
  // The second row starts at byte 20 in the destination and byte 12 in the source; its 9 pixel
  // bytes end just before byte 29, which must still be untouched.
  EXPECT_EQ(std::memcmp(wide.data() + 20, src.bytes.data() + 12, 9), 0);
  EXPECT_EQ(wide[29], kSentinel);
  // A row needs 3 * 3 = 9 bytes, so a destination stride of 8 is refused.
  EXPECT_EQ(ConvertPixelRows(0, 2, wide.data(), 0, 8, src.bytes.data(), 12, 3, nullptr), 0);
  // Equal formats are not enough for a copy: format 34 has no bytes per pixel, so the row length
  // is unknown.
  EXPECT_EQ(ConvertPixelRows(34, 2, wide.data(), 34, 8, src.bytes.data(), 12, 3, nullptr), 0);

  // Format 1 to 2 is refused here, though ConvertImage accepts that pair.
  EXPECT_EQ(ConvertPixelRows(1, 2, wide.data(), 2, 20, src.bytes.data(), 12, 3, nullptr), 0);
  EXPECT_EQ(ConvertPixelRows(0, 0, wide.data(), 1, 20, src.bytes.data(), 12, 3, nullptr), 0);
  EXPECT_EQ(ConvertPixelRows(0, 2, nullptr, 1, 20, src.bytes.data(), 12, 3, nullptr), 0);
  EXPECT_EQ(ConvertPixelRows(0, 2, wide.data(), 1, 0, src.bytes.data(), 12, 3, nullptr), 0);
  EXPECT_EQ(ConvertPixelRows(0, 2, wide.data(), 1, 20, src.bytes.data(), 12, 0, nullptr), 0);
  // Four bytes per pixel make a row of 12 bytes, more than the stride of 8.
  EXPECT_EQ(ConvertPixelRows(0, 2, wide.data(), 1, 8, src.bytes.data(), 12, 3, nullptr), 0);
}

// Alpha differs from ConvertPixelRows: format 0 to 1 gives alpha 0 here and 255 there. Byte grey
// also gives 0, while float grey and the packed words give 255. Float grey from bytes keeps its
// fraction: (255 + 255 + 0) / 765.
TEST(ConvertImage, EveryPairOnKnownValues) {
  const PairCase cases[] = {
      {0, 1, {1, 2, 3, 4}, {1, 2, 3}, nullptr},
      {0, 2, {7}, {7, 7, 7}, nullptr},
      {0, 6, {1.5, -0.2, 0.5}, {255, 0, 127}, nullptr},
      {0, 8, {0.5}, {127, 127, 127}, nullptr},
      {0, 10, {(1 << 10) | (2 << 5) | 3}, {24, 16, 8}, nullptr},
      {0, 11, {(1 << 11) | (2 << 5) | 3}, {24, 8, 8}, nullptr},
      {1, 0, {1, 2, 3}, {1, 2, 3, 0}, nullptr},
      {1, 2, {7}, {7, 7, 7, 0}, nullptr},
      {1, 8, {0.5}, {127, 127, 127, 255}, nullptr},
      {1, 10, {(1 << 10) | (2 << 5) | 3}, {24, 16, 8, 255}, nullptr},
      {1, 11, {(1 << 11) | (2 << 5) | 3}, {24, 8, 8, 255}, nullptr},
      {2, 0, {10, 20, 31}, {20}, nullptr},
      {2, 1, {10, 20, 31, 99}, {20}, nullptr},
      {2, 8, {1.5}, {255}, nullptr},
      {2, 8, {-0.2}, {0}, nullptr},
      {6, 0, {0, 51, 255}, {0, 51.0 / 255, 1}, nullptr},
      {6, 1, {0, 51, 255, 7}, {0, 51.0 / 255, 1}, nullptr},
      {6, 2, {51}, {51.0 / 255, 51.0 / 255, 51.0 / 255}, nullptr},
      {6, 8, {0.7}, {0.7, 0.7, 0.7}, nullptr},
      {8, 0, {255, 255, 0}, {510.0 / 765}, nullptr},
      {8, 1, {255, 255, 0, 3}, {510.0 / 765}, nullptr},
      {8, 2, {51}, {51.0 / 255}, nullptr},
      {8, 6, {0.0, 0.5, 1.0}, {0.5}, nullptr},
  };
  for (const PairCase& c : cases) {
    // The source is the same pixel throughout, so a flip must not change the expected result; the
    // order of lines is tested separately below.
    for (int32_t orientation : {0, 1}) {
      SCOPED_TRACE(testing::Message()
                   << c.dst << " <- " << c.src << " orientation " << orientation);
      Raster src(c.src, orientation), dst(c.dst);
      src.FillWith(c.in);
      SLWImageBuffer buffer;
      buffer.size = static_cast<uint32_t>(dst.bytes.size());
      buffer.data = dst.bytes.data();
      ASSERT_EQ(ConvertImage(&dst.desc, &buffer, src.bytes.data(), &src.desc), 1);
      EXPECT_EQ(buffer.state, 1);
      dst.ExpectAll(c.out);
      buffer.data = nullptr;  // not owned
    }
  }
}

// The first source line holds 10 and the second 200, so after the flip the destination must start
// with 200. The pairs cover both the same-format copy and the conversion to float.
TEST(ConvertImage, FlipsLinesBetweenOrientations) {
  for (int32_t format : {0, 2, 8}) {
    for (int32_t dstFormat : {format, 6}) {
      if (format == 8 && dstFormat == 6) continue;
      SCOPED_TRACE(testing::Message() << dstFormat << " <- " << format);
      Raster src(format, 1), dst(dstFormat, 0);
      const double scale = IsFloat(format) ? 1.0 / 255 : 1.0;
      for (int32_t x = 0; x < 3; ++x) {
        WritePixel(src.Pixel(x, 0), format, std::vector<double>(Values(format), 10 * scale));
        WritePixel(src.Pixel(x, 1), format, std::vector<double>(Values(format), 200 * scale));
      }
      SLWImageBuffer buffer;
      buffer.size = static_cast<uint32_t>(dst.bytes.size());
      buffer.data = dst.bytes.data();
      ASSERT_EQ(ConvertImage(&dst.desc, &buffer, src.bytes.data(), &src.desc), 1);
      buffer.data = nullptr;
      const double outScale = IsFloat(dstFormat) ? 1.0 / 255 : 1.0;
      ExpectPixel(dst.Pixel(2, 0), dstFormat,
                  std::vector<double>(Values(dstFormat), 200 * outScale));
      ExpectPixel(dst.Pixel(0, 1), dstFormat,
                  std::vector<double>(Values(dstFormat), 10 * outScale));
    }
  }
}

TEST(ConvertImage, PackedYuvPairsAndOddLastPixel) {
  for (int32_t format : {13, 17}) {
    SCOPED_TRACE(format);
    Raster src(format), dst(0);
    for (int32_t y = 0; y < 2; ++y) {
      uint8_t* p = src.bytes.data() + y * src.desc.BytPerLn;
      // Four bytes carry two pixels that share their chroma; 128 is neutral, so only luma counts.
      // Luma 16 has to come out as 0 and 235 as 254. The two formats differ in whether chroma or
      // luma comes first.
      const uint8_t uyvy[4] = {128, 16, 128, 235}, yuy2[4] = {16, 128, 235, 128};
      std::memcpy(p, format == 13 ? uyvy : yuy2, 4);
    }
    SLWImageBuffer buffer;
    buffer.size = static_cast<uint32_t>(dst.bytes.size());
    buffer.data = dst.bytes.data();
    ASSERT_EQ(ConvertImage(&dst.desc, &buffer, src.bytes.data(), &src.desc), 1);
    buffer.data = nullptr;
    ExpectPixel(dst.Pixel(0, 1), 0, {0, 0, 0});
    ExpectPixel(dst.Pixel(1, 1), 0, {254, 254, 254});
    // With a width of 3 the last pixel has no partner to complete a pair, and it is left
    // unwritten.
    ExpectPixel(dst.Pixel(2, 1), 0, {kSentinel, kSentinel, kSentinel});
  }
}

TEST(ConvertImage, RefusesWhatItCannotConvert) {
  Raster src(0), dst(7), small(0);
  SLWImageBuffer buffer;
  buffer.size = static_cast<uint32_t>(dst.bytes.size());
  buffer.data = dst.bytes.data();
  EXPECT_EQ(ConvertImage(&dst.desc, &buffer, src.bytes.data(), &src.desc), 0);  // no RGBA target
  EXPECT_EQ(ConvertImage(&dst.desc, &buffer, nullptr, &src.desc), 0);
  SLWImageDesc other = src.desc;
  // Format 0 to 1 is a supported pair and the buffer is large enough for 4 x 2, so the width of 4
  // against 3 is what causes the refusal.
  SLWImageDesc::Set(&other, nullptr, 4, 2, 1, 1, 0, 0, 0);
  EXPECT_EQ(ConvertImage(&other, &buffer, src.bytes.data(), &src.desc), 0);  // sizes differ
  buffer.size = 4;  // shorter than the destination layout
  Raster grey(2);
  EXPECT_EQ(ConvertImage(&grey.desc, &buffer, src.bytes.data(), &src.desc), 0);
  buffer.data = nullptr;
}

TEST(CopyImageScaledDown, SamplesEveryKthPixel) {
  // 7 x 7 source of BGR24 into 3 x 3 (k = 2): the last column and line are dropped.
  SLWImageDesc srcDesc, dstDesc;
  ASSERT_EQ(SLWImageDesc::Set(&srcDesc, nullptr, 7, 7, 0, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImageDesc::Set(&dstDesc, nullptr, 3, 3, 0, 1, 0, 0, 0), 1);
  SLWImageBuffer src;
  ASSERT_EQ(SLWImageBuffer::Alloc(&src, static_cast<uint32_t>(srcDesc.BytPerBm), 7, 1), 1);
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      // Each source pixel stores its own column and line, so the copy reveals which pixel was
      // sampled.
      uint8_t* p = src.rows[y] + 3 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 77;
    }
  }
  // The 16 extra bytes catch a write beyond the destination image.
  std::vector<uint8_t> dst(static_cast<size_t>(dstDesc.BytPerBm) + 16, kSentinel);
  ASSERT_EQ(CopyImageScaledDown(dst.data(), &dstDesc, &srcDesc, &src), 1);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 3; ++x) {
      const uint8_t* p = dst.data() + y * dstDesc.BytPerLn + 3 * x;
      // With k = 2, destination pixel (2, 1) must come from source pixel (4, 2).
      EXPECT_EQ(p[0], 2 * x);
      EXPECT_EQ(p[1], 2 * y);
    }
  }
  EXPECT_EQ(dst[dstDesc.BytPerBm], kSentinel);  // nothing past the destination

  SLWImageDesc wordDesc;
  ASSERT_EQ(SLWImageDesc::Set(&wordDesc, nullptr, 3, 3, 11, 1, 0, 0, 0), 1);
  ASSERT_EQ(CopyImageScaledDown(dst.data(), &wordDesc, &srcDesc, &src), 1);
  uint16_t w;
  std::memcpy(&w, dst.data() + wordDesc.BytPerLn + 2, 2);  // pixel (1, 1) = source (2, 2)
  // Only the third channel survives the shifts: 77 >> 3 = 9 goes to the top bits, while 2 >> 2 and
  // 2 >> 3 are both 0, so the word is 9 << 11 = 18432.
  EXPECT_EQ(w, (77 >> 3) << 11 | (2 >> 2) << 5 | 2 >> 3);

  SLWImageDesc flipped = dstDesc;
  // Unlike ConvertImage, this copy does not flip; differing orientations are refused.
  flipped.tOrientate = 1;
  EXPECT_EQ(CopyImageScaledDown(dst.data(), &flipped, &srcDesc, &src), 0);
  SLWImageDesc uneven;
  // The factors disagree: 7 / 3 = 2 across but 7 / 2 = 3 down.
  ASSERT_EQ(SLWImageDesc::Set(&uneven, nullptr, 3, 2, 0, 1, 0, 0, 0), 1);  // 2 vs 3
  EXPECT_EQ(CopyImageScaledDown(dst.data(), &uneven, &srcDesc, &src), 0);
  SLWImageBuffer::Free(&src);
}

TEST(CopyImageScaledDown, FactorOneConvertsOnlyWhatFits) {
  SLWImageDesc srcDesc, dstDesc;
  ASSERT_EQ(SLWImageDesc::Set(&srcDesc, nullptr, 5, 5, 0, 1, 0, 0, 0), 1);
  // 5 / 3 truncates to 1, so the pixels are taken one for one and the two surplus columns and
  // lines must be left out.
  ASSERT_EQ(SLWImageDesc::Set(&dstDesc, nullptr, 3, 3, 1, 1, 0, 0, 0), 1);  // k = 1
  SLWImageBuffer src;
  ASSERT_EQ(SLWImageBuffer::Alloc(&src, static_cast<uint32_t>(srcDesc.BytPerBm), 5, 1), 1);
  std::vector<uint8_t> dst(static_cast<size_t>(dstDesc.BytPerBm) + 16, kSentinel);
  ASSERT_EQ(CopyImageScaledDown(dst.data(), &dstDesc, &srcDesc, &src), 1);
  // The added alpha is 255 here, as in ConvertPixelRows.
  EXPECT_EQ(dst[3], 255);
  EXPECT_EQ(dst[dstDesc.BytPerBm], kSentinel);
  SLWImageBuffer::Free(&src);
}

// The expected sizes follow from the smaller of the two truncated quotients. For 1920 x 1080 in
// 400 x 300 these are 4 and 3, so both sides are divided by 3, giving 640 x 360. The result can
// therefore be larger than the limits, as 400 x 600 in the last case also shows.
TEST(ComputePreviewSize, IntegerFactors) {
  struct Case {
    int32_t w, h, mw, mh, ow, oh;
  };
  const Case cases[] = {{1920, 1080, 0, 0, 640, 360},
                        {1000, 500, 0, 0, 1000, 500},
                        {1000, 700, 0, 0, 500, 350},
                        {800, 1200, 400, 300, 400, 600}};
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    ASSERT_EQ(ComputePreviewSize(c.w, c.h, c.mw, c.mh, &w, &h), 1);
    EXPECT_EQ(w, c.ow);
    EXPECT_EQ(h, c.oh);
  }
  int32_t w, h;
  EXPECT_EQ(ComputePreviewSize(0, 10, 0, 0, &w, &h), 0);
}

TEST(PixelFormats, Lookups) {
  int32_t v = -1;
  EXPECT_EQ(GetBytesPerPixel(&v, 8), 1);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(GetBytesPerPixel(&v, 34), 0);
  // A failed lookup of bytes per pixel sets the output to 0, whereas a failed GetFourCC below
  // leaves it as it was.
  EXPECT_EQ(v, 0);
  EXPECT_EQ(GetBytesPerPixel(&v, 13), 1);
  // A format can have a pixel size and still no channel count, so success of one lookup says
  // nothing about the other.
  EXPECT_EQ(GetChannelCount(&v, 13), 0);
  EXPECT_EQ(GetChannelCount(&v, 17), 1);
  EXPECT_EQ(v, 3);
  uint32_t code = 7;
  EXPECT_EQ(GetFourCC(&code, 17), 1);
  // The first character sits in the lowest byte: 0x59 is Y, 0x55 is U, 0x59 is Y, 0x32 is 2.
  EXPECT_EQ(code, 0x32595559u);  // "YUY2"
  EXPECT_EQ(GetFourCC(&code, 10), 1);
  EXPECT_EQ(code, 3u);
  code = 7;
  EXPECT_EQ(GetFourCC(&code, 6), 0);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(GetDisplayFormat(7), 1);
  EXPECT_EQ(GetDisplayFormat(13), kNoPixelFormat);
  EXPECT_EQ(GetFloatFormat(11), 6);
  // An index below the table must yield the no-format value.
  EXPECT_EQ(GetFloatFormat(-1), kNoPixelFormat);
  // The range runs past both ends of the packed block, so its borders at 10 and 31 and the lone 37
  // are all checked.
  for (int32_t f = 0; f < 50; ++f) {
    EXPECT_EQ(IsPackedVideoFormat(f), (f >= 10 && f <= 31) || f == 37) << f;
  }
}

}  // namespace
}  // namespace lw
