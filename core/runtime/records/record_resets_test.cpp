/*
 * Fills records with junk bytes before each reset, so that a member the reset leaves out shows up
 * as junk instead of passing as a lucky zero. The other tests pin the edge results of the helpers:
 * which request bits reach the mask, and when a pixel density or span falls back to 0.
 */
#include "core/runtime/records/record_resets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace lw {
namespace {

TEST(RecordResets, DefaultsOverDirtyRecords) {
  SLWBoundValues bounds;
  std::memset(&bounds, 0x5A, sizeof bounds);
  ResetBounds(&bounds);
  EXPECT_EQ(bounds.left, -1000.0f);
  EXPECT_EQ(bounds.top, 1000.0f);
  EXPECT_EQ(bounds.right, 1000.0f);
  EXPECT_EQ(bounds.bottom, -1000.0f);

  // The fifth element is a guard: it must still hold 7, because the reset may write only the first
  // four.
  float factors[5] = {0, 0, 0, 0, 7};
  ResetFactors4(factors);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(factors[i], 1.0f);
  EXPECT_EQ(factors[4], 7.0f);

  SLWScalePair pair;
  std::memset(&pair, 0x5A, sizeof pair);
  ResetScalePair(&pair);
  const float expected[5] = {0, 0, 0, 1, 1};
  EXPECT_EQ(std::memcmp(&pair, expected, sizeof expected), 0);

  SLWDumpHeader dump;
  std::memset(&dump, 0x5A, sizeof dump);
  ResetDumpHeader(&dump);
  for (int32_t w : dump.words) EXPECT_EQ(w, 0);
  EXPECT_EQ(dump.headerSize, 28);
  for (uint8_t b : dump.block) EXPECT_EQ(b, 0);
  EXPECT_EQ(dump.tail[0], 0);
  EXPECT_EQ(dump.tail[1], 0);

  SLWNamedKind named;
  std::memset(&named, 0x5A, sizeof named);
  ResetNamedKind(&named);
  for (char c : named.name) EXPECT_EQ(c, 0);
  EXPECT_EQ(named.kind, 39);
  EXPECT_EQ(named.index0, -1);
  EXPECT_EQ(named.index1, -1);
  EXPECT_EQ(named.word, 5);
}

TEST(RecordResets, RequestBitsTakeOnlyTheirMask) {
  struct Case {
    uint32_t value;
    int result;
    uint32_t mask;
    int32_t request;
  } cases[] = {
      {0x0008, 0, 0x10, 0},       {0x0001, 1, 0x11, 1}, {0x1607, 1, 0x1617, 1},
      {0xFFFFFFFF, 1, 0x1617, 1}, {0x0800, 0, 0x10, 0}, {0x1000, 1, 0x1010, 1},
  };
  // Starting from mask 0x10, value 0x1607 gives 0x1617, and so does a value with all bits set;
  // 0x0008 and 0x0800 add nothing and return 0.
  for (const Case& c : cases) {
    SLWRequestBits r{0, 0x10};
    EXPECT_EQ(ResetRequestBits(&r, c.value), c.result) << std::hex << c.value;
    EXPECT_EQ(r.mask, c.mask) << std::hex << c.value;
    EXPECT_EQ(r.request, c.request) << std::hex << c.value;
  }
  EXPECT_EQ(ResetRequestBits(nullptr, 1), 0);
}

TEST(RecordResets, PixelsPerUnitAndSpans) {
  // The record's own rectangle is 2 by 4 units, so X gives 1920 / 2 = 960 and Y with factor 2
  // gives 1200 / 4 * 2 = 600.
  SLWResolutionRecord r{1, 1920.0, 1200.0, {0.0, 0.0, 2.0, 4.0}};
  EXPECT_DOUBLE_EQ(PixelsPerUnitX(&r, 1.0, nullptr), 960.0);
  EXPECT_DOUBLE_EQ(PixelsPerUnitY(&r, 2.0, nullptr), 600.0);
  const SLWUnitRect given{1.0, 1.0, 5.0, 3.0};
  EXPECT_DOUBLE_EQ(PixelsPerUnitX(&r, 1.0, &given), 480.0);
  EXPECT_DOUBLE_EQ(PixelsPerUnitY(&r, 1.0, &given), 600.0);
  struct Extent {
    double right;
    double expected;
  } extents[] = {{0.0, 0.0}, {1e-7, 0.0}, {-2.0, 0.0}, {2e-7, 1920.0 / 2e-7}};
  // A width of 1e-7 still counts as empty while 2e-7 divides, so the cut-off lies between them.
  for (const Extent& e : extents) {
    const SLWUnitRect rect{0.0, 0.0, e.right, 1.0};
    EXPECT_DOUBLE_EQ(PixelsPerUnitX(&r, 1.0, &rect), e.expected) << e.right;
  }
  const SLWUnitRect nan{0.0, 0.0, NAN, NAN};
  EXPECT_EQ(PixelsPerUnitX(&r, 1.0, &nan), 0.0);

  // The widths are 1919.7 and 1199.2; rounding to nearest would turn the second into 1199, so the
  // expected 1200 requires going up.
  SLWResolutionRecord span{1, 0, 0, {10.0, 20.0, 1929.7, 1219.2}};
  EXPECT_EQ(PixelSpanX(&span), 1920);
  EXPECT_EQ(PixelSpanY(&span), 1200);
  span.rect.right = 1e12;
  EXPECT_EQ(PixelSpanX(&span), 0);
  span.bValid = 0;
  EXPECT_EQ(PixelSpanY(&span), 0);
  EXPECT_EQ(PixelsPerUnitX(&span, 1.0, nullptr), 0.0);
  EXPECT_EQ(PixelSpanX(nullptr), 0);
  EXPECT_EQ(PixelsPerUnitY(nullptr, 1.0, &given), 0.0);
}

TEST(RecordResets, TransferBlock) {
  SLWTransferBlock block;
  std::memset(&block, 0x5A, sizeof block);
  ResetTransferBlock(&block);
  EXPECT_EQ(block.id, -1);
  for (float f : block.factors) EXPECT_EQ(f, 1.0f);
  for (char c : block.name) EXPECT_EQ(c, 0);
  ResetTransferBlock(nullptr);
}

}  // namespace
}  // namespace lw
