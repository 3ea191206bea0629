/*
 * Checks the plane operations on planes small enough to work out by hand. Desc builds the
 * descriptor, the operation runs on local buffers, and the result is compared value by value.
 * Distinct marker values in padding and alpha bytes reveal any write outside the channels.
 * Unsupported formats and a null source are checked by their return value of 0.
 */
#include "core/imaging/images/pixel_operations.h"

#include <gtest/gtest.h>

#include <vector>

namespace lw {
namespace {

// Uses EXPECT because the ASSERT macros need a function that returns void. The format is the
// numeric code from the pixel format table.
SLWImageDesc Desc(int width, int height, int format) {
  SLWImageDesc desc;
  EXPECT_EQ(1, SLWImageDesc::Set(&desc, nullptr, width, height, format, 1, 0, 0, 0));
  return desc;
}

TEST(ElementWiseTest, BytesSaturateAndPaddingIsLeftAlone) {
  const SLWImageDesc desc = Desc(1, 2, 0);  // 3 channel bytes and 1 padding byte per line
  // The values hit both bounds: 200 + 100 exceeds 255, 10 - 20 falls below 0, and 0 against 255
  // gives the largest absolute difference. The fourth byte of a line is padding and differs
  // between inputs, so processing it by mistake would show.
  const uint8_t src[8] = {200, 10, 5, 1, 100, 50, 0, 2};
  const uint8_t ref[8] = {100, 20, 5, 9, 20, 60, 255, 9};
  struct Case {
    int (*op)(uint8_t*, const uint8_t*, const uint8_t*, const SLWImageDesc*);
    uint8_t expected[8];
  } cases[] = {
      {AddImages, {255, 30, 10, 77, 120, 110, 255, 77}},
      {SubtractImagesClamped, {100, 0, 0, 77, 80, 0, 0, 77}},
      {AbsDiffImages, {100, 10, 0, 77, 80, 10, 255, 77}},
  };
  // The destination is refilled with 77 for each operation, so bytes 3 and 7 must still read 77
  // afterwards.
  for (const Case& c : cases) {
    uint8_t dst[8] = {77, 77, 77, 77, 77, 77, 77, 77};
    ASSERT_EQ(1, c.op(dst, src, ref, &desc));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c.expected[i], dst[i]) << i;
  }
}

TEST(ElementWiseTest, FloatsAreUnboundedExceptTheClampedDifference) {
  const SLWImageDesc desc = Desc(2, 1, 8);
  float a[2] = {0.75f, 0.25f};
  const float b[2] = {0.5f, 0.5f};
  float d[2];
  auto bytes = [](float* p) { return reinterpret_cast<uint8_t*>(p); };
  auto cbytes = [](const float* p) { return reinterpret_cast<const uint8_t*>(p); };
  // The second element is 0.25 - 0.5: it clamps to 0 here, while the absolute difference below
  // turns it into 0.25.
  ASSERT_EQ(1, SubtractImagesClamped(bytes(d), cbytes(a), cbytes(b), &desc));
  EXPECT_FLOAT_EQ(0.25f, d[0]);
  EXPECT_FLOAT_EQ(0.0f, d[1]);
  ASSERT_EQ(1, AbsDiffImages(bytes(d), cbytes(a), cbytes(b), &desc));
  EXPECT_FLOAT_EQ(0.25f, d[1]);
  ASSERT_EQ(1, AddImages(bytes(a), cbytes(a), cbytes(b), &desc));  // in place
  // 0.75 + 0.5 stays above 1, showing that float sums are not capped.
  EXPECT_FLOAT_EQ(1.25f, a[0]);

  // Format 5 has 16-bit channels, neither byte nor float, so the call is refused before the
  // buffers are used.
  const SLWImageDesc words = Desc(2, 1, 5);
  EXPECT_EQ(0, AddImages(bytes(d), cbytes(a), cbytes(b), &words));
  EXPECT_EQ(0, AddImages(bytes(d), nullptr, cbytes(b), &desc));
}

TEST(ApplyMaskPlaneTest, ByteMaskClearsPixelsThatAreNotFull) {
  const SLWImageDesc desc = Desc(2, 2, 0);  // lines of 8 bytes (6 + 2 padding)
  std::vector<uint8_t> dst(16, 9);
  // Pixel 1 of the first line has 254, one short of full, and must be cleared like a 0. Bytes 6
  // and 7 of the image lines are padding and keep their 9.
  const uint8_t mask[8] = {255, 254, 0, 0, 0, 255, 0, 0};  // lines padded to 4 bytes
  ASSERT_EQ(1, ApplyMaskPlane(&desc, dst.data(), mask, 0));
  const std::vector<uint8_t> expected = {9, 9, 9, 0, 0, 0, 9, 9, 0, 0, 0, 9, 9, 9, 9, 9};
  EXPECT_EQ(expected, dst);
}

TEST(ApplyMaskPlaneTest, FloatMaskWeightsAndCaps) {
  const SLWImageDesc desc = Desc(3, 1, 6);
  const float values[9] = {0.5f, 0.9f, 1.5f, 0.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0.2f};
  // 0.99 lies just under full, so its pixel is cleared rather than scaled. The 2.0 shows that mask
  // values above 1 are used as they are.
  const float mask[3] = {1.0f, 0.99f, 2.0f};
  float d[9];
  std::copy(values, values + 9, d);
  ASSERT_EQ(1, ApplyMaskPlane(&desc, reinterpret_cast<uint8_t*>(d),
                              reinterpret_cast<const uint8_t*>(mask), 1));
  EXPECT_FLOAT_EQ(0.5f, d[0]);
  EXPECT_FLOAT_EQ(1.0f, d[2]);  // capped at 1.0
  EXPECT_EQ(0.0f, d[3]);        // below full: cleared
  EXPECT_FLOAT_EQ(0.4f, d[6]);  // weighted by 2
  // The first call changed d in place, so the input is restored before the unweighted run.
  std::copy(values, values + 9, d);
  ASSERT_EQ(1, ApplyMaskPlane(&desc, reinterpret_cast<uint8_t*>(d),
                              reinterpret_cast<const uint8_t*>(mask), 0));
  EXPECT_FLOAT_EQ(1.5f, d[2]);  // kept as it was without weighting
  EXPECT_FLOAT_EQ(0.2f, d[6]);

  const SLWImageDesc words = Desc(3, 1, 5);
  EXPECT_EQ(0, ApplyMaskPlane(&words, reinterpret_cast<uint8_t*>(d),
                              reinterpret_cast<const uint8_t*>(mask), 0));
}

TEST(LevelTest, ByteFormatsThresholdAndNormalise) {
  // Grey, width 3: one padding byte per line that must stay.
  const SLWImageDesc grey = Desc(3, 1, 2);
  // The last byte is padding. The level of 100/255 puts the cut at the second pixel, which must
  // already count as white.
  const uint8_t src[4] = {50, 100, 200, 7};
  uint8_t dst[4] = {1, 1, 1, 1};
  ASSERT_EQ(1, ThresholdToLevel(&grey, dst, src, 100.0f / 255.0f, nullptr));
  EXPECT_EQ(0, dst[0]);
  EXPECT_EQ(255, dst[1]);
  EXPECT_EQ(255, dst[2]);
  EXPECT_EQ(1, dst[3]);
  ASSERT_EQ(1, NormalizeToLevel(&grey, dst, src, 100.0f / 255.0f, nullptr));
  EXPECT_EQ(127, dst[0]);  // 50 x 255 / 100
  EXPECT_EQ(255, dst[1]);
  // A reference darker than the source is subtracted; a brighter one clamps at 0.
  const float ref[3] = {20.0f / 255.0f, 1.0f, 0.0f};
  // The second pixel's reference scales to 255, more than its brightness of 100, so it clamps to
  // 0.
  ASSERT_EQ(1, NormalizeToLevel(&grey, dst, src, 100.0f / 255.0f, ref));
  EXPECT_EQ(76, dst[0]);  // trunc(30 x 255 / 100) with float rounding of 50 - 20
  EXPECT_EQ(0, dst[1]);
  // Level 0: everything white.
  ASSERT_EQ(1, NormalizeToLevel(&grey, dst, src, 0.0f, nullptr));
  EXPECT_EQ(255, dst[0]);

  const SLWImageDesc bgra = Desc(2, 1, 1);
  // The colour bytes sum to 60 and 765, one on each side of the cut. The alpha bytes 40 and 0
  // differ from the 99 and 98 in out, so copying alpha would be noticed.
  const uint8_t colour[8] = {10, 20, 30, 40, 255, 255, 255, 0};
  uint8_t out[8] = {0, 0, 0, 99, 0, 0, 0, 98};
  ASSERT_EQ(1, ThresholdToLevel(&bgra, out, colour, 0.5f, nullptr));
  const uint8_t expected[8] = {0, 0, 0, 99, 255, 255, 255, 98};  // alpha kept
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], out[i]) << i;
  ASSERT_EQ(1, NormalizeToLevel(&bgra, out, colour, 0.5f, nullptr));
  // Integer division gives 15300 / 382 = 40.
  EXPECT_EQ(60 * 255 / 382, out[0]);  // c = trunc(0.5 x 765) = 382
}

TEST(LevelTest, FloatFormatsAndRefusedFormats) {
  const SLWImageDesc rgb = Desc(2, 1, 6);
  // The pixel sums are 0.6 and 2.7 against a cut of 3 x 0.5 = 1.5, so the first normalises to
  // about 0.4 and the second to white.
  const float src[6] = {0.1f, 0.2f, 0.3f, 0.9f, 0.9f, 0.9f};
  float dst[6];
  auto bytes = [](float* p) { return reinterpret_cast<uint8_t*>(p); };
  auto cbytes = [](const float* p) { return reinterpret_cast<const uint8_t*>(p); };
  ASSERT_EQ(1, NormalizeToLevel(&rgb, bytes(dst), cbytes(src), 0.5f, nullptr));
  EXPECT_NEAR(0.6f / 1.5f, dst[0], 1e-6f);
  EXPECT_NEAR(0.6f / 1.5f, dst[2], 1e-6f);
  EXPECT_EQ(1.0f, dst[3]);
  ASSERT_EQ(1, ThresholdToLevel(&rgb, bytes(dst), cbytes(src), 0.5f, nullptr));
  EXPECT_EQ(0.0f, dst[0]);
  EXPECT_EQ(1.0f, dst[5]);
  // There is one reference per pixel, not per channel, and it is multiplied by the three channels
  // before the subtraction.
  const float ref[2] = {0.0f, 0.5f};  // 2.7 - 1.5 = 1.2 < 1.5
  ASSERT_EQ(1, ThresholdToLevel(&rgb, bytes(dst), cbytes(src), 0.5f, ref));
  EXPECT_EQ(0.0f, dst[3]);

  const SLWImageDesc grey = Desc(2, 1, 8);
  const float g[2] = {0.25f, 0.75f};
  float gd[2];
  ASSERT_EQ(1, NormalizeToLevel(&grey, bytes(gd), cbytes(g), 0.5f, nullptr));
  EXPECT_FLOAT_EQ(0.5f, gd[0]);
  EXPECT_FLOAT_EQ(1.0f, gd[1]);
  // At level 0 the brightness already reaches the cut, so white is returned without dividing by
  // zero.
  ASSERT_EQ(1, NormalizeToLevel(&grey, bytes(gd), cbytes(g), 0.0f, nullptr));
  EXPECT_FLOAT_EQ(1.0f, gd[0]);

  // Float RGBA passes as a float plane elsewhere but is not among the level formats, so both calls
  // must return 0.
  const SLWImageDesc rgba = Desc(2, 1, 7);
  float big[8] = {};
  EXPECT_EQ(0, ThresholdToLevel(&rgba, bytes(big), cbytes(big), 0.5f, nullptr));
  EXPECT_EQ(0, NormalizeToLevel(&rgba, bytes(big), cbytes(big), 0.5f, nullptr));
}

}  // namespace
}  // namespace lw
