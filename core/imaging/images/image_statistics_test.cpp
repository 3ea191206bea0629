/*
 * Tests the brightness scan, the scaling of grey bytes by a float map and the two mask checks on
 * small pictures whose results can be worked out by hand. A picture is mostly a descriptor from
 * Desc plus a plain byte vector, so padding bytes can be given values that would change the result
 * if they were read. The grey scan is also held against a slow pixel by pixel count, and
 * ComputeBrightnessStats runs on an allocated plane with a heap record that the test has to free.
 */
#include "core/imaging/images/image_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Lines come out padded to a multiple of 4 bytes, so a grey picture 3 pixels wide has a BytPerLn
// of 4. EXPECT is used because ASSERT cannot leave a function that returns a value.
SLWImageDesc Desc(int32_t w, int32_t h, int32_t format) {
  SLWImageDesc desc;
  EXPECT_EQ(1, SLWImageDesc::Set(&desc, nullptr, w, h, format, 1, 0, 0, 0));
  return desc;
}

// Lays typed values out as raw bytes in the machine's own byte order, so float pictures fit the
// same vector type as byte pictures.
template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

TEST(ScanBrightnessStats, EveryFormatAndItsCountingRule) {
  struct Case {
    const char* what;
    int32_t w, h, format;
    std::vector<uint8_t> bytes;
    SLWBrightnessStats expected;
  };
  const float third = 1.0f / 3.0f;
  // Expected values stand in the order minimum, maximum, mean, minimum count, maximum count. Byte
  // formats are divided by 255; float formats are taken as they are, even outside 0 to 1. A colour
  // pixel counts by the mean of its three colour channels: 30, 60, 60 in the BGRA case average 150
  // / 3 = 50, with counts 1 and 2.
  const Case cases[] = {
      {"uniform BGR",
       2,
       2,
       LW_PF_BGR24,
       // lines of 6 bytes padded to 8: the padding (99) is never a pixel
       {10, 20, 30, 10, 20, 30, 99, 99, 10, 20, 30, 10, 20, 30, 99, 99},
       {20 / 255.0f, 20 / 255.0f, 20 / 255.0f, 4, 0}},
      {"BGR whole part, unrounded sum",
       2,
       1,
       LW_PF_BGR24,
       {0, 0, 1, 3, 3, 4, 0, 0},  // means 1/3 (whole 0) and 10/3 (whole 3)
       {0.0f, 3 / 255.0f, (11 / 3.0f) / 2 / 255.0f, 1, 1}},
      {"BGRA, alpha left out",
       3,
       1,
       LW_PF_BGRA32,
       {30, 30, 30, 0, 60, 60, 60, 255, 60, 60, 60, 7},
       {30 / 255.0f, 60 / 255.0f, 50 / 255.0f, 1, 2}},
      {"grey with padding",
       3,
       2,
       LW_PF_GREY8,
       {5, 9, 9, 0, 9, 1, 9, 200},
       {1 / 255.0f, 9 / 255.0f, 42 / (6 * 255.0f), 1, 4}},
      // A later maximum restarts its count; pixels equal to the first are minimum pixels.
      {"grey counts",
       4,
       1,
       LW_PF_GREY8,
       {7, 9, 9, 12},
       {7 / 255.0f, 12 / 255.0f, 37 / 1020.0f, 1, 1}},
      // Pixels at the maximum that came before the first darker one were counted at the
      // minimum, which then moved away: they are in neither count.
      {"grey maximum first",
       4,
       1,
       LW_PF_GREY8,
       {9, 9, 7, 9},
       {7 / 255.0f, 9 / 255.0f, 34 / 1020.0f, 1, 1}},
      {"grey maximum run across a line end",
       3,
       2,
       LW_PF_GREY8,
       {9, 9, 9, 0, 9, 3, 9, 0},
       {3 / 255.0f, 9 / 255.0f, 48 / (6 * 255.0f), 1, 1}},
      {"grey uniform",
       2,
       2,
       LW_PF_GREY8,
       {4, 4, 0, 0, 4, 4, 0, 0},
       {4 / 255.0f, 4 / 255.0f, 4 / 255.0f, 4, 0}},
      {"float BGR",
       2,
       1,
       LW_PF_FLOAT_RGB,
       Bytes<float>({0.3f, 0.6f, 0.9f, 1, 1, 1}),
       {0.6f, 1.0f, 0.8f, 1, 1}},
      {"float BGRA",
       2,
       1,
       LW_PF_FLOAT_RGBA,
       Bytes<float>({0, 0, 0, 5, third, third, third, 5}),
       {0.0f, third, third / 2, 1, 1}},
      {"float grey",
       3,
       1,
       LW_PF_FLOAT_GREY,
       Bytes<float>({2, -1, 4}),
       {-1.0f, 4.0f, 5 / 3.0f, 1, 1}},
  };
  for (const Case& c : cases) {
    const SLWImageDesc desc = Desc(c.w, c.h, c.format);
    SLWBrightnessStats s{};
    ASSERT_EQ(1, ScanBrightnessStats(&desc, &s, c.bytes.data())) << c.what;
    EXPECT_FLOAT_EQ(c.expected.fMin, s.fMin) << c.what;
    EXPECT_FLOAT_EQ(c.expected.fMax, s.fMax) << c.what;
    EXPECT_NEAR(c.expected.fMean, s.fMean, 1e-6) << c.what;
    EXPECT_EQ(c.expected.nMinCount, s.nMinCount) << c.what;
    EXPECT_EQ(c.expected.nMaxCount, s.nMaxCount) << c.what;
  }
  const SLWImageDesc words = Desc(2, 2, LW_PF_INT32x1);
  const std::vector<uint8_t> any(16, 1);
  // Starts from ones, so the checks below show that a refused format resets the record instead of
  // leaving old numbers in it.
  SLWBrightnessStats s{1, 1, 1, 1, 1};
  EXPECT_EQ(0, ScanBrightnessStats(&words, &s, any.data()));
  EXPECT_EQ(0, s.nMinCount);
  EXPECT_EQ(0.0f, s.fMax);
}

// The grey scan counts in whole passes; the counts must be those of the running rule pixel by
// pixel, for pictures with many ties at both ends in every order.
TEST(ScanBrightnessStats, GreyCountsEqualThoseOfTheRunningRule) {
  // The fixed seed repeats the same pictures on each run with the same C library, so a failing
  // round can be reproduced.
  std::srand(7);
  for (int round = 0; round < 204; ++round) {
    // The last rounds are large enough to be scanned in bands on several threads.
    const bool large = round >= 200;
    const int32_t w = large ? 321 : 1 + std::rand() % 9, h = large ? 240 : 1 + std::rand() % 4;
    const SLWImageDesc desc = Desc(w, h, LW_PF_GREY8);
    // 77 lies above the pixel values of 10 to 12, so one padding byte read by the scan would
    // become the maximum.
    std::vector<uint8_t> bytes(desc.BytPerBm, 77);  // padding never counts
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        // In the large rounds the maximum first appears late, in another band.
        const uint8_t v = large && y < 200 ? static_cast<uint8_t>(10 + std::rand() % 2)
                                           : static_cast<uint8_t>(10 + std::rand() % 3);
        bytes[y * desc.BytPerLn + x] = v;
        pixels.push_back(v);
      }
    }
    // Both bounds start at the first pixel with zero counts, because the loop visits that pixel
    // again. The minimum is tested before the maximum, so ties count there while both are equal.
    // For 11, 11, 10, 11, 12 the minimum count goes 1, 2, then 1 at the 10; the maximum count is 1
    // at the next 11 and restarts at 1 for the 12.
    int32_t lo = pixels[0], hi = pixels[0], atLo = 0, atHi = 0;
    for (const int32_t v : pixels) {
      if (v < lo) {
        lo = v;
        atLo = 1;
      } else if (v == lo) {
        ++atLo;
      } else if (v == hi) {
        ++atHi;
      } else if (v > hi) {
        hi = v;
        atHi = 1;
      }
    }
    SLWBrightnessStats s{};
    ASSERT_EQ(1, ScanBrightnessStats(&desc, &s, bytes.data()));
    ASSERT_EQ(atLo, s.nMinCount) << round;
    ASSERT_EQ(atHi, s.nMaxCount) << round;
    ASSERT_FLOAT_EQ(hi / 255.0f, s.fMax) << round;
  }
}

TEST(ComputeBrightnessStats, RecordOfTheWrongSizeIsReplacedAndShortBuffersRefused) {
  const SLWImageDesc desc = Desc(3, 2, LW_PF_GREY8);
  SLWImageBuffer* plane = new SLWImageBuffer();
  ASSERT_EQ(1, SLWImageBuffer::Alloc(plane, uint32_t(desc.BytPerBm), desc.Height, 1));
  // The other five pixels stay at the zero that Alloc wrote, which gives the minimum count of 5
  // below.
  plane->data[0] = 51;
  // The record must come from malloc: the call may replace it, and the test releases whichever
  // block it ends up with through std::free.
  SLWBrightnessStats* record = static_cast<SLWBrightnessStats*>(std::malloc(64));
  uint32_t size = 64;
  ASSERT_EQ(1, ComputeBrightnessStats(&record, &size, plane, &desc));
  EXPECT_EQ(kBrightnessStatsSize, size);
  EXPECT_FLOAT_EQ(51 / 255.0f, record->fMax);
  EXPECT_EQ(5, record->nMinCount);
  SLWBrightnessStats* kept = record;
  ASSERT_EQ(1, ComputeBrightnessStats(&record, &size, plane, &desc));
  EXPECT_EQ(kept, record);  // the right size is reused

  // This descriptor agrees with itself, 3 lines of 4 bytes making 12, but the plane has only 8
  // bytes. The refusal must come from comparing the two.
  SLWImageDesc lying = desc;
  lying.Height = 3;  // one line more than the buffer holds
  lying.BytPerBm = 12;
  EXPECT_EQ(0, ComputeBrightnessStats(&record, &size, plane, &lying));
  plane->state = -1;
  EXPECT_EQ(0, ComputeBrightnessStats(&record, &size, plane, &desc));
  EXPECT_EQ(0, ComputeBrightnessStats(&record, &size, nullptr, &desc));
  std::free(record);
  SLWImageBuffer::Delete(plane);
}

TEST(ScaleByFactorMap, TruncatesAndClampsAndSkipsPadding) {
  const SLWImageDesc desc = Desc(3, 1, LW_PF_GREY8);  // one padding byte
  const SLWImageDesc factorDesc = Desc(3, 1, LW_PF_FLOAT_GREY);
  std::vector<uint8_t> bytes = {200, 200, 101, 77};
  // 200 * 2 is clamped to 255, 200 * -1 to 0, and 101 * 0.5 = 50.5 is cut to 50.
  const std::vector<float> factors = {2.0f, -1.0f, 0.5f};
  ASSERT_EQ(1, ScaleByFactorMap(&desc, bytes.data(), factors.data(), &factorDesc));
  EXPECT_EQ((std::vector<uint8_t>{255, 0, 50, 77}), bytes);
  // The first byte is 255 by now, so reading 0 afterwards proves that a NaN factor writes 0 and
  // does not skip the pixel.
  const std::vector<float> odd = {std::nanf(""), 1.0f, 1.0f};
  ASSERT_EQ(1, ScaleByFactorMap(&desc, bytes.data(), odd.data(), &factorDesc));
  EXPECT_EQ(0, bytes[0]);
  // Refused are a map with three channels, a map of another width, a picture that is not grey
  // bytes, and null pixels.
  const SLWImageDesc rgb = Desc(3, 1, LW_PF_FLOAT_RGB);
  const SLWImageDesc wider = Desc(4, 1, LW_PF_FLOAT_GREY);
  EXPECT_EQ(0, ScaleByFactorMap(&desc, bytes.data(), factors.data(), &rgb));
  EXPECT_EQ(0, ScaleByFactorMap(&desc, bytes.data(), factors.data(), &wider));
  EXPECT_EQ(0, ScaleByFactorMap(&factorDesc, bytes.data(), factors.data(), &factorDesc));
  EXPECT_EQ(0, ScaleByFactorMap(&desc, nullptr, factors.data(), &factorDesc));
}

TEST(MaskChecks, ExactFloatBounds) {
  const SLWImageDesc grey = Desc(2, 1, LW_PF_FLOAT_GREY);
  const float belowOne = std::nextafter(1.0f, 0.0f);  // the largest float below 1
  struct Case {
    float a, b;
    int gaps, zero;
  };
  // A pixel is full only strictly above kMaskFullAbove, and zero only when its magnitude is
  // strictly below 1e-7. NaN is therefore a gap but not a zero. The value under test sits in the
  // second pixel in the first five rows and in the first pixel after that, so both positions are
  // covered.
  const Case cases[] = {
      {1.0f, belowOne, 0, 0},
      {1.0f, kMaskFullAbove, 1, 0},
      {1.0f, std::nanf(""), 1, 0},
      {1.0f, 1e-7f, 1, 0},
      {1.0f, std::nextafter(1e-7f, 0.0f), 1, 1},
      {-std::nextafter(1e-7f, 0.0f), 2.0f, 1, 1},
      {-1e-7f, 2.0f, 1, 0},
      {0.0f, 2.0f, 1, 1},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Bytes<float>({c.a, c.b});
    EXPECT_EQ(c.gaps, MaskHasGaps(bytes.data(), &grey)) << c.a << " " << c.b;
    EXPECT_EQ(c.zero, HasZeroPixel(bytes.data(), &grey)) << c.a << " " << c.b;
  }
  const SLWImageDesc bytesDesc = Desc(3, 2, LW_PF_GREY8);
  std::vector<uint8_t> mask = {255, 255, 255, 0, 255, 255, 255, 0};  // padding is not a gap
  EXPECT_EQ(0, MaskHasGaps(mask.data(), &bytesDesc));
  // Index 6 is the last pixel of the second line (4 + 2). For bytes only 255 is full, so 254 is
  // already a gap, though not a zero pixel.
  mask[6] = 254;
  EXPECT_EQ(1, MaskHasGaps(mask.data(), &bytesDesc));
  EXPECT_EQ(0, HasZeroPixel(mask.data(), &bytesDesc));
  EXPECT_EQ(0, MaskHasGaps(nullptr, &bytesDesc));
}

}  // namespace
}  // namespace lw
