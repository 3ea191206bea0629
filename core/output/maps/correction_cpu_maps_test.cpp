// The CPU forms of the correction conversions by their edge cases, and calibration values that
// are not numbers or lie outside 0..1.
#include "core/output/maps/correction_cpu_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lw {
namespace {

// Builds a descriptor for tightly packed rows: the line size is w x channels x element size with
// no padding, so Desc(2, 1, 4, kChannel8) has a line of 8 bytes and the plain vectors below match
// it without a stride.
SLWImageDesc Desc(int32_t w, int32_t h, int32_t channels, int32_t type) {
  SLWImageDesc d;
  d.Width = w;
  d.Height = h;
  d.ChnPerPx = channels;
  d.tChannel = type;
  const int32_t bytes = type == kChannelFloat ? 4 : type == kChannelHalf ? 2 : 1;
  d.BytPerLn = w * channels * bytes;
  d.BytPerBm = d.BytPerLn * h;
  return d;
}

TEST(CorrectionCpuMaps, TruncationClampsWhatIsNoNumberOrOutOfRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float v;
    // The inputs are chosen so that rounding would show: 0.5 x 255 = 127.5 gives 127 and 0.999 x
    // 255 = 254.745 gives 254.
    uint8_t expected;
  } cases[] = {{0.5f, 127}, {1.0f, 255}, {0.999f, 254}, {-3.0f, 0},
               {7.0f, 255}, {nan, 0},    {inf, 255},    {-inf, 0}};
  for (const auto& c : cases) EXPECT_EQ(TruncToByte(c.v), c.expected) << c.v;
}

TEST(CorrectionCpuMaps, TheBlendCurveWithUnitTermsKeepsItsInputAndTruncatesBytes) {
  const SLWImageDesc source = Desc(2, 1, 3, kChannelFloat);
  const std::vector<float> in = {0.1f, 0.5f, 0.9f, 0.25f, 1.0f, 0.0f};
  // Pivot 0.5, exponent exp(0) = 1 and gamma 1 make both halves the identity: 0.1 gives 0.5 x 0.2
  // = 0.1, and 0.9 gives 1 - 0.5 x 0.2 = 0.9. Input 0.5 sits on the border between the halves.
  const float unit[4] = {0.0f, 0.5f, 0.0f, 1.0f};
  std::vector<float> same(6);
  SLWImageDesc floats = Desc(2, 1, 3, kChannelFloat);
  ASSERT_EQ(ApplyBlendCurve(&floats, same.data(), &source, in.data(), unit), 1);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(same[i], in[i], 1e-6f) << i;
  // The 0xAA fill marks bytes the call must leave alone; the source has three channels, so nothing
  // supplies a fourth.
  std::vector<uint8_t> bytes(8, 0xAA);
  SLWImageDesc rgba = Desc(2, 1, 4, kChannel8);
  ASSERT_EQ(ApplyBlendCurve(&rgba, bytes.data(), &source, in.data(), unit), 1);
  EXPECT_EQ(bytes[0], static_cast<uint8_t>(0.1f * 255.0f));
  // Byte 5 is the second pixel's second channel, fed by in[4] = 1.0; the destination steps by 4
  // while the source steps by 3.
  EXPECT_EQ(bytes[4 + 1], 255);
  EXPECT_EQ(bytes[3], 0xAA) << "the fourth channel is left";
  // A gamma that is no number gives 0, not an undefined conversion.
  const float broken[4] = {0.0f, 0.5f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
  // The bytes still hold the previous result, 25 in the first one, so a 0 there proves that this
  // call wrote it.
  ASSERT_EQ(ApplyBlendCurve(&rgba, bytes.data(), &source, in.data(), broken), 1);
  EXPECT_EQ(bytes[0], 0);
  SLWImageDesc other = Desc(3, 1, 3, kChannelFloat);
  EXPECT_EQ(ApplyBlendCurve(&other, same.data(), &source, in.data(), unit), 0);
}

TEST(CorrectionCpuMaps, BaseDeltaWantsItsBaseStrictlyValidAndClampsTheGain) {
  const SLWImageDesc d = Desc(3, 1, 3, kChannelFloat);
  const std::vector<float> base = {0.2f, 0.3f, 1.0f, 0.2f, 0.3f, 0.5f, 0.1f, 0.1f, 1.0f};
  const std::vector<float> delta = {0.1f, 0.2f, 1.0f, 0.1f, 0.2f, 1.0f, 0.4f, 0.4f, 0.5f};
  // Filled with 9 so that the zeros of the rejected middle pixel are seen to be written, not left
  // over.
  std::vector<float> out(9, 9.0f);
  ASSERT_EQ(ComposeBaseDeltaMap(&d, &d, out.data(), base.data(), delta.data(), 1, 5.0f), 1);
  EXPECT_FLOAT_EQ(out[0], 0.3f) << "gain clamped to 1";
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(out[i], 0.0f) << "base value 2 of 0.5 is not valid";
  // The weight is delta value 2 times the clamped gain, 0.5 x 1, so the expected value is 0.1 +
  // 0.4 x 0.5 = 0.3.
  EXPECT_FLOAT_EQ(out[6], 0.1f + 0.4f * 0.5f);
  ASSERT_EQ(ComposeBaseDeltaMap(&d, &d, out.data(), base.data(), delta.data(), 1,
                                std::numeric_limits<float>::quiet_NaN()),
            1);
  EXPECT_FLOAT_EQ(out[0], 0.2f) << "a gain that is no number weighs nothing";
  EXPECT_EQ(ComposeBaseDeltaMap(&d, &d, out.data(), nullptr, delta.data(), 1, 1.0f), 0);
}

TEST(CorrectionCpuMaps, AlphaFromAFloatPlane) {
  const SLWImageDesc source = Desc(2, 1, 1, kChannelFloat);
  const std::vector<float> weights = {0.5f, std::numeric_limits<float>::quiet_NaN()};
  // The 7s show that only bytes 3 and 7, the fourth channels, change.
  std::vector<uint8_t> rgba(8, 7);
  SLWImageDesc d = Desc(2, 1, 4, kChannel8);
  ASSERT_EQ(SetAlphaFromFloatPlane(&source, &d, rgba.data(), weights.data()), 1);
  EXPECT_EQ(rgba[3], 127);
  EXPECT_EQ(rgba[7], 0);
  EXPECT_EQ(rgba[0], 7);
  SLWImageDesc three = Desc(2, 1, 3, kChannel8);
  EXPECT_EQ(SetAlphaFromFloatPlane(&source, &three, rgba.data(), weights.data()), 0);
}

TEST(CorrectionCpuMaps, WorkingSizesAndAreaLimits) {
  int32_t w = 0, h = 0;
  // The aspects differ (1.78 against 1.6), so the reference is not taken; the request is doubled
  // to 3840 x 2160, above the limit of 2048 because flag bit 0 is clear.
  ASSERT_EQ(ChooseWorkingSize(1920, 1080, 2048, 8192, 8192, &w, &h, 3840, 2400, 0), 1);
  EXPECT_EQ(w, 3840);
  EXPECT_EQ(h, 2160);
  // Exact arithmetic would give 2048 x 1080 / 1920 = 1152; the expected 1151 pins the float
  // result.
  ASSERT_EQ(ChooseWorkingSize(1920, 1080, 2048, 8192, 8192, &w, &h, 3840, 2400, 1), 1);
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(h, 1151) << "the aspect is a float and the height truncated";
  ASSERT_EQ(ChooseWorkingSize(1000, 3000, 2048, 8192, 1024, &w, &h, 100, 100, 0), 1);
  EXPECT_EQ(h, 1024) << "lowered to the device's texture height";
  ASSERT_EQ(ChooseWorkingSize(1600, 1000, 2048, 8192, 8192, &w, &h, 1920, 1200, 0), 1);
  EXPECT_EQ(w, 1920) << "the reference of the same aspect";
  EXPECT_EQ(ChooseWorkingSize(0, 1000, 2048, 8192, 8192, &w, &h, 1920, 1200, 0), 0);
  // 4000 x 3000 needs three halvings: 3000000 and 750000 pixels are still too many, 187500 is not.
  // 700 x 700 is 490000 and stays.
  const struct {
    int32_t w, h, ew, eh;
  } areas[] = {{1000, 600, 500, 300}, {4000, 3000, 500, 375}, {700, 700, 700, 700}};
  for (const auto& a : areas) {
    int32_t aw = a.w, ah = a.h;
    ASSERT_EQ(LimitImageArea(&aw, &ah), 1);
    EXPECT_EQ(aw, a.ew) << a.w << "x" << a.h;
    EXPECT_EQ(ah, a.eh) << a.w << "x" << a.h;
  }
  int32_t zw = 5, zh = 0;
  EXPECT_EQ(LimitImageArea(&zw, &zh), 0);
}

}  // namespace
}  // namespace lw
