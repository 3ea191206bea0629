/*
 * Checks the two conversions between an edge blend record and its type 17 control block. The
 * forward call fills the slider description and three fractions, and the reverse call scales them
 * back into a record and reports through a flag whether the record changed. Further tests cover an
 * unavailable blend, fractions outside 0..1 and refused blocks.
 */
#include "core/imaging/records/edge_blend_ctrl_data.h"
#include "core/runtime/records/gui_ctrl_data_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace lw {
namespace {

using Block = testing::CtrlBlock;

TEST(EdgeBlendCtrlData, ForwardSlidersAndRoundTrip) {
  const SLWEdgeBlendParam blend{1, 0.25f, -1.5f, 2.2f};
  Block block(17);
  ASSERT_EQ(EdgeBlendToCtrlData(&block, &blend), 1);
  const int32_t slider[13] = {100, 0, 25, 50, 120, -120, 16, 8, 120, 0, 20, 20, 3};
  EXPECT_EQ(std::memcmp(block.initBuffer, slider, sizeof slider), 0);
  ASSERT_EQ(block.workSize, 12u);
  SLWUMA_EdgeBlendWork work;
  std::memcpy(&work, block.workBuffer, sizeof work);
  EXPECT_FLOAT_EQ(work.plateau, 0.25f);
  // The gradient range -3..3 maps onto 0..1: (-1.5 + 3) / 6 = 0.25, which here happens to equal
  // the plateau fraction.
  EXPECT_FLOAT_EQ(work.gradient, 0.25f);
  EXPECT_FLOAT_EQ(work.gamma, (2.2f - 0.001f) / 2.999f);

  SLWEdgeBlendParam back = blend;
  int32_t unchanged = 1234;
  ASSERT_EQ(CtrlDataToEdgeBlend(&back, &block, &unchanged), 1);
  EXPECT_EQ(back.bAvailable, 1);
  EXPECT_FLOAT_EQ(back.plateau, blend.plateau);
  // Gradient and gamma are scaled and scaled back in float, so a small rounding error is allowed.
  EXPECT_NEAR(back.gradient, blend.gradient, 1e-5);
  EXPECT_NEAR(back.gamma, blend.gamma, 1e-5);
  // The record now holds exactly what the block gives: a second pass changes nothing.
  unchanged = 1234;
  // The first pass may alter the record by rounding. The second converts the same fractions again
  // and must get identical values, so the flag stays 1.
  ASSERT_EQ(CtrlDataToEdgeBlend(&back, &block, &unchanged), 1);
  EXPECT_EQ(unchanged, 1);
}

TEST(EdgeBlendCtrlData, UnavailableBlendClearsTheBlock) {
  SLWEdgeBlendParam blend;
  blend.SetDefaults();
  Block block(17);
  // The filler and the work buffer are put in place first, so that the zeroes and the null pointer
  // below can only come from the conversion.
  std::memset(block.initBuffer, 0x5A, block.initSize);
  block.SetWork(std::vector<uint8_t>(12).data(), 12);
  ASSERT_EQ(EdgeBlendToCtrlData(&block, &blend), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
  EXPECT_EQ(std::vector<uint8_t>(block.initBuffer, block.initBuffer + 52),
            std::vector<uint8_t>(52, 0));
}

TEST(EdgeBlendCtrlData, ReverseClampsEachValueAndReportsAChange) {
  // Each case gives the fractions, then the clamped values. A gradient fraction of 2.0 gives 2 * 6
  // - 3 = 9 and is cut to 3; 0.5 gives 0. A gamma fraction of 0 gives 0.001 and 1 gives 3. An
  // infinite gamma is expected at the lower bound, not the upper.
  struct Case {
    SLWUMA_EdgeBlendWork work;
    float plateau, gradient, gamma;
  } cases[] = {
      {{1.5f, 2.0f, 2.0f}, 1.0f, 3.0f, 3.0f},
      {{-0.5f, -1.0f, -1.0f}, 0.0f, -3.0f, 0.001f},
      {{0.5f, 0.5f, 0.0f}, 0.5f, 0.0f, 0.001f},
      {{0.0f, 1.0f, 1.0f}, 0.0f, 3.0f, 3.0f},
      // A value that is no number takes the lower bound.
      {{NAN, NAN, INFINITY}, 0.0f, -3.0f, 0.001f},
  };
  for (const Case& c : cases) {
    Block block(17);
    block.SetWork(&c.work, sizeof c.work);
    // Each start value differs from the expected one in every case, so a change must be reported
    // each time.
    SLWEdgeBlendParam record{1, 0.75f, 1.0f, 1.0f};
    int32_t unchanged = 1234;
    ASSERT_EQ(CtrlDataToEdgeBlend(&record, &block, &unchanged), 1);
    EXPECT_EQ(unchanged, 0);
    EXPECT_FLOAT_EQ(record.plateau, c.plateau);
    EXPECT_NEAR(record.gradient, c.gradient, 1e-6);
    EXPECT_NEAR(record.gamma, c.gamma, 1e-6);
  }
}

TEST(EdgeBlendCtrlData, BadBlocksKeepTheFlagAtOne) {
  SLWEdgeBlendParam record{1, 0.5f, 0.2f, 0.5f};
  const SLWEdgeBlendParam before = record;
  int32_t unchanged = 0;
  EXPECT_EQ(CtrlDataToEdgeBlend(&record, nullptr, &unchanged), 0);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(EdgeBlendToCtrlData(nullptr, &record), 0);

  // The type is set to 17 by hand, so the missing init buffer and not the type decides the answer:
  // 0 instead of -1.
  Block noInit(0);
  noInit.type = 17;
  unchanged = 0;
  EXPECT_EQ(CtrlDataToEdgeBlend(&record, &noInit, &unchanged), 0);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(EdgeBlendToCtrlData(&noInit, &record), 0);

  Block other(16);
  unchanged = 0;
  EXPECT_EQ(CtrlDataToEdgeBlend(&record, &other, &unchanged), -1);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(EdgeBlendToCtrlData(&other, &record), -1);

  Block block(17);
  unchanged = 0;
  EXPECT_EQ(CtrlDataToEdgeBlend(&record, &block, &unchanged), 0) << "no work buffer";
  const std::vector<uint8_t> bytes(12, 0x10);
  // Sizes 1 to 11 are all too short for three floats and give -1, while a block with no work
  // buffer at all gives 0.
  for (uint32_t n = 1; n < 12; ++n) {
    block.SetWork(bytes.data(), n);
    unchanged = 0;
    EXPECT_EQ(CtrlDataToEdgeBlend(&record, &block, &unchanged), -1) << n;
    EXPECT_EQ(unchanged, 1);
  }
  // After all the refused calls the record must still match its first copy byte for byte.
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

}  // namespace
}  // namespace lw
