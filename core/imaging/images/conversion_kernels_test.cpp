// The vector kernels against plain reference loops written out here from the conversion rules:
// random pixels and exhaustive value grids, widths that leave every possible remainder for the
// plain tail, images large enough to be split over worker threads, both orientations.
#include "core/imaging/images/conversion_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr uint8_t kSentinel = 0xEE;

struct Plane {
  SLWImage image;
  SLWImageDesc desc;
  Plane(int32_t width, int32_t height, int32_t format, int32_t orientation = 0) {
    EXPECT_EQ(SLWImageDesc::Set(&desc, nullptr, width, height, format, 1, 0, orientation, 0), 1);
    EXPECT_EQ(SLWImage::Create(&image, &desc, 1), 1);
    std::memset(buffer()->data, kSentinel, buffer()->size);
  }
  SLWImageBuffer* buffer() { return SLWImage::GetFirstPlane(&image); }
  uint8_t* Line(int32_t y) { return buffer()->data + static_cast<ptrdiff_t>(y) * desc.BytPerLn; }
};

// Line y of dst corresponds to this line of src (ConvertImage flips between orientations).
int32_t SourceLine(const Plane& dst, const Plane& src, int32_t y) {
  return dst.desc.tOrientate == src.desc.tOrientate ? y : src.desc.Height - 1 - y;
}

uint8_t ClampTruncate(float v) {
  if (!(v > 0.0f)) return 0;
  if (!(v < 255.0f)) return 255;
  return static_cast<uint8_t>(v);
}

// One luma sample with its pair's chroma, as the conversion rule states it.
void YuvToBgr(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgr) {
  const float c = (static_cast<float>(y) - 16.0f) * 1.164f;
  const float d = static_cast<float>(u) - 128.0f, e = static_cast<float>(v) - 128.0f;
  bgr[0] = ClampTruncate(c + 2.018f * d);
  bgr[1] = ClampTruncate(c - 0.813f * e - 0.391f * d);
  bgr[2] = ClampTruncate(c + 1.596f * e);
}

void ExpectYuvConverted(Plane& src, Plane& dst) {
  const bool uyvy = src.desc.tImage == LW_PF_UYVY;
  const int iy0 = uyvy ? 1 : 0, iu = uyvy ? 0 : 1, iy1 = uyvy ? 3 : 2, iv = uyvy ? 2 : 3;
  const int32_t width = src.desc.Width;
  for (int32_t y = 0; y < dst.desc.Height; ++y) {
    const uint8_t* s = src.Line(SourceLine(dst, src, y));
    const uint8_t* d = dst.Line(y);
    for (int32_t x = 0; x + 1 < width; x += 2, s += 4) {
      uint8_t want[6];
      YuvToBgr(s[iy0], s[iu], s[iv], want);
      YuvToBgr(s[iy1], s[iu], s[iv], want + 3);
      if (std::memcmp(d + 3 * x, want, 6) != 0) {
        ADD_FAILURE() << "pair at " << x << "," << y << " of " << width << " x " << src.desc.Height
                      << ": bytes " << int{s[0]} << " " << int{s[1]} << " " << int{s[2]} << " "
                      << int{s[3]};
        return;
      }
    }
    // An odd last pixel and the line padding stay as they were.
    for (int32_t b = 3 * (width & ~1); b < dst.desc.BytPerLn; ++b) {
      if (d[b] != kSentinel) {
        ADD_FAILURE() << "byte " << b << " of line " << y << " written";
        return;
      }
    }
  }
}

TEST(ConversionKernels, PackedYuvMatchesTheRuleOnRandomPixels) {
  std::mt19937 random(11);
  struct Size {
    int32_t width, height;
  };
  // Widths with every remainder of the 16-pixel step, odd ones among them; two images are large
  // enough to be split into bands.
  std::vector<Size> sizes = {{1, 3}, {2, 1}, {3, 5}, {1921, 3}, {513, 257}, {640, 240}};
  for (int32_t w = 4; w <= 40; ++w) sizes.push_back({w, 2});
  for (int32_t format : {LW_PF_UYVY, LW_PF_YUY2}) {
    for (const Size& size : sizes) {
      for (int32_t orientation : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", " << size.width << " x "
                                        << size.height << ", orientation " << orientation);
        Plane src(size.width, size.height, format, orientation), dst(size.width, size.height, 0);
        for (uint32_t i = 0; i < src.buffer()->size; ++i)
          src.buffer()->data[i] = static_cast<uint8_t>(random());
        ASSERT_EQ(ConvertImage(&dst.desc, dst.buffer(), src.buffer()->data, &src.desc), 1);
        ExpectYuvConverted(src, dst);
      }
    }
  }
}

// Every luma value with every U (blue depends on those two) and with every V (red), the other
// chroma and the second luma random; green sees all 256 x 256 of one of its chroma pairings.
TEST(ConversionKernels, PackedYuvMatchesTheRuleOnEveryLumaChromaPair) {
  std::mt19937 random(12);
  for (int32_t format : {LW_PF_UYVY, LW_PF_YUY2}) {
    for (bool gridOverU : {true, false}) {
      SCOPED_TRACE(testing::Message() << "format " << format << (gridOverU ? ", U" : ", V"));
      const bool uyvy = format == LW_PF_UYVY;
      Plane src(512, 256, format), dst(512, 256, 0);
      for (int32_t y = 0; y < 256; ++y) {
        uint8_t* s = src.Line(y);
        for (int32_t pair = 0; pair < 256; ++pair, s += 4) {
          const auto other = static_cast<uint8_t>(random());
          const auto u = static_cast<uint8_t>(gridOverU ? pair : other);
          const auto v = static_cast<uint8_t>(gridOverU ? other : pair);
          s[uyvy ? 1 : 0] = static_cast<uint8_t>(y);
          s[uyvy ? 0 : 1] = u;
          s[uyvy ? 3 : 2] = static_cast<uint8_t>(random());
          s[uyvy ? 2 : 3] = v;
        }
      }
      ASSERT_EQ(ConvertImage(&dst.desc, dst.buffer(), src.buffer()->data, &src.desc), 1);
      ExpectYuvConverted(src, dst);
    }
  }
}

// BGR24 to GREY8, through both entry points, with random pixels and one line holding every sum
// 0..765 of the three bytes.
TEST(ConversionKernels, ByteMeanGreyMatchesTheRule) {
  std::mt19937 random(13);
  for (int32_t width : {1, 31, 32, 33, 63, 95, 766, 1919, 1920}) {
    for (int32_t height : {1, 3, 97}) {
      for (bool rows : {true, false}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height << (rows ? " rows" : ""));
        Plane src(width, height, LW_PF_BGR24, rows ? 0 : 1), dst(width, height, LW_PF_GREY8);
        for (uint32_t i = 0; i < src.buffer()->size; ++i)
          src.buffer()->data[i] = static_cast<uint8_t>(random());
        if (width >= 766) {
          for (int32_t sum = 0; sum <= 765; ++sum) {
            uint8_t* p = src.Line(0) + 3 * sum;
            p[0] = static_cast<uint8_t>(std::min(sum, 255));
            p[1] = static_cast<uint8_t>(std::clamp(sum - 255, 0, 255));
            p[2] = static_cast<uint8_t>(std::max(sum - 510, 0));
          }
        }
        if (rows) {
          ASSERT_EQ(ConvertPixelRows(LW_PF_BGR24, height, dst.buffer()->data, LW_PF_GREY8,
                                     dst.desc.BytPerLn, src.buffer()->data, src.desc.BytPerLn,
                                     width, nullptr),
                    1);
        } else {
          ASSERT_EQ(ConvertImage(&dst.desc, dst.buffer(), src.buffer()->data, &src.desc), 1);
        }
        for (int32_t y = 0; y < height; ++y) {
          const uint8_t* s = src.Line(SourceLine(dst, src, y));
          const uint8_t* d = dst.Line(y);
          for (int32_t x = 0; x < width; ++x, s += 3) {
            ASSERT_EQ(d[x], (s[0] + s[1] + s[2]) / 3) << "pixel " << x << "," << y;
          }
          for (int32_t b = width; b < dst.desc.BytPerLn; ++b) ASSERT_EQ(d[b], kSentinel);
        }
      }
    }
  }
}

// The rule of float values to bytes: x 255, clamped, truncated, NaN 0.
uint8_t FloatToByteRule(float value) {
  float v = value * 255.0f;
  v = v > 0.0f ? v : 0.0f;
  v = v < 255.0f ? v : 255.0f;
  return static_cast<uint8_t>(v);
}

// Odd values (at the byte rule's edges, negative, huge, infinite, NaN, denormal), mixed into the
// random ones of the float tests.
const float kOddFloatValues[] = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 1.0f / 255.0f,
                                 254.5f / 255.0f,
                                 3.0e38f,
                                 -3.0e38f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min()};

// Float RGB to float grey, bit for bit, with ordinary values and the odd ones (negative, above
// one, huge, infinite, NaN, denormal).
TEST(ConversionKernels, FloatMeanGreyMatchesTheRule) {
  std::mt19937 random(14);
  std::uniform_real_distribution<float> values(-0.5f, 1.5f);
  const auto& odd = kOddFloatValues;
  for (int32_t width : {1, 7, 8, 9, 15, 17, 1920, 2049}) {
    for (int32_t height : {1, 2, 61}) {
      for (bool rows : {true, false}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height << (rows ? " rows" : ""));
        Plane src(width, height, LW_PF_FLOAT_RGB, rows ? 0 : 1);
        Plane dst(width, height, LW_PF_FLOAT_GREY);
        for (int32_t y = 0; y < height; ++y) {
          for (int32_t i = 0; i < 3 * width; ++i) {
            const float v = random() % 8 == 0 ? odd[random() % std::size(odd)] : values(random);
            std::memcpy(src.Line(y) + 4 * i, &v, 4);
          }
        }
        if (rows) {
          ASSERT_EQ(ConvertPixelRows(LW_PF_FLOAT_RGB, height, dst.buffer()->data, LW_PF_FLOAT_GREY,
                                     dst.desc.BytPerLn, src.buffer()->data, src.desc.BytPerLn,
                                     width, nullptr),
                    1);
        } else {
          ASSERT_EQ(ConvertImage(&dst.desc, dst.buffer(), src.buffer()->data, &src.desc), 1);
        }
        for (int32_t y = 0; y < height; ++y) {
          const uint8_t* s = src.Line(SourceLine(dst, src, y));
          for (int32_t x = 0; x < width; ++x) {
            float c[3], got;
            std::memcpy(c, s + 12 * x, 12);
            std::memcpy(&got, dst.Line(y) + 4 * x, 4);
            const float want = (c[0] + c[1] + c[2]) / 3.0f;
            if (std::isnan(want)) {
              ASSERT_TRUE(std::isnan(got)) << "pixel " << x << "," << y;
            } else {
              ASSERT_EQ(std::memcmp(&got, &want, 4), 0)
                  << "pixel " << x << "," << y << ": " << got << " for " << want;
            }
          }
        }
      }
    }
  }
}

// Float values to bytes with ordinary and odd values, at lengths around the kernel's vector.
TEST(ConversionKernels, FloatsToBytesMatchTheRule) {
  std::mt19937 random(15);
  std::uniform_real_distribution<float> values(-0.25f, 1.25f);
  const auto& odd = kOddFloatValues;
  for (size_t count : {size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{95}, size_t{5760}}) {
    SCOPED_TRACE(count);
    std::vector<float> src(count);
    for (float& v : src) v = random() % 6 == 0 ? odd[random() % std::size(odd)] : values(random);
    std::vector<uint8_t> dst(count, kSentinel);
    FloatValuesToBytes(src.data(), dst.data(), count);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(dst[i], FloatToByteRule(src[i])) << "value " << i << ": " << src[i];
    }
    // Called directly, the kernel leaves what does not fill a vector to its caller.
    std::vector<uint8_t> direct(count, kSentinel);
    const size_t done = ConvertFloatsToBytes(src.data(), direct.data(), count);
    EXPECT_LE(done, count);
    for (size_t i = done; i < count; ++i) ASSERT_EQ(direct[i], kSentinel);
  }
}

// Float rows to bytes whose channels convert alike (RGB to BGR24, grey to GREY8) go through the
// kernel and follow the rule whether a row fills its steps or not; the padding is left alone.
TEST(ConversionKernels, FloatRowsToBytesMatchTheRule) {
  std::mt19937 random(91);
  std::uniform_real_distribution<float> values(-0.1f, 1.1f);
  const auto& odd = kOddFloatValues;
  for (const auto& [dstFormat, srcFormat] :
       {std::pair{LW_PF_BGR24, LW_PF_FLOAT_RGB}, std::pair{LW_PF_GREY8, LW_PF_FLOAT_GREY}}) {
    for (int32_t width : {1, 10, 11, 32, 33, 1920}) {
      SCOPED_TRACE(testing::Message() << dstFormat << " <- " << srcFormat << " width " << width);
      Plane src(width, 3, srcFormat), dst(width, 3, dstFormat);
      const int32_t rowValues = width * (srcFormat == LW_PF_FLOAT_RGB ? 3 : 1);
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t i = 0; i < rowValues; ++i) {
          const float v = random() % 4 == 0 ? odd[random() % std::size(odd)] : values(random);
          std::memcpy(src.Line(y) + 4 * i, &v, 4);
        }
      }
      ASSERT_EQ(ConvertPixelRows(srcFormat, 3, dst.Line(0), dstFormat, dst.desc.BytPerLn,
                                 src.Line(0), src.desc.BytPerLn, width, nullptr),
                1);
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t i = 0; i < rowValues; ++i) {
          float v;
          std::memcpy(&v, src.Line(y) + 4 * i, 4);
          ASSERT_EQ(dst.Line(y)[i], FloatToByteRule(v)) << "row " << y << " value " << i;
        }
        for (int32_t b = rowValues; b < dst.desc.BytPerLn; ++b)
          ASSERT_EQ(dst.Line(y)[b], kSentinel);
      }
    }
  }
}

// Called directly, a kernel converts only whole vectors and leaves the rest of the row to its
// caller; the buffers have exactly the row's size, so a read or write past it shows under the
// address sanitizer.
TEST(ConversionKernels, ConvertOnlyWholeVectors) {
  for (int32_t width : {5, 21, 40}) {
    SCOPED_TRACE(width);
    std::vector<uint8_t> yuv(4 * static_cast<size_t>(width), 128);
    std::vector<uint8_t> bgr(6 * static_cast<size_t>(width), kSentinel);
    const int32_t pairs = ConvertYuv422PairsToBgr(yuv.data(), bgr.data(), width, false);
    EXPECT_LE(pairs, width);
    for (size_t b = 6 * static_cast<size_t>(pairs); b < bgr.size(); ++b)
      ASSERT_EQ(bgr[b], kSentinel);
    std::vector<uint8_t> colour(3 * static_cast<size_t>(width), 90);
    std::vector<uint8_t> grey(static_cast<size_t>(width), kSentinel);
    const int32_t pixels = ConvertBgrMeanToGrey(colour.data(), grey.data(), width);
    EXPECT_LE(pixels, width);
    for (size_t b = static_cast<size_t>(pixels); b < grey.size(); ++b)
      ASSERT_EQ(grey[b], kSentinel);
    std::vector<uint8_t> floats(12 * static_cast<size_t>(width), 0);
    std::vector<uint8_t> mean(4 * static_cast<size_t>(width), kSentinel);
    const int32_t done = ConvertFloatRgbMeanToGrey(floats.data(), mean.data(), width);
    EXPECT_LE(done, width);
    for (size_t b = 4 * static_cast<size_t>(done); b < mean.size(); ++b)
      ASSERT_EQ(mean[b], kSentinel);
  }
}

}  // namespace
}  // namespace lw
