/*
 * Checks the default view block and the rectangle read from it, then two small helpers from other
 * headers: a sequence counter and a pointer-freeing function. Each test builds its own state, so
 * they can run in any order.
 */
#include "core/runtime/display/view_plane.h"

#include <gtest/gtest.h>

#include "core/runtime/display/display_driver_glue.h"
#include "core/runtime/playlist/sequence_number.h"

#include <cstdlib>

namespace lw {
namespace {

TEST(ViewPlane, DefaultBlockGivesTheUnitRectangleAroundTheOrigin) {
  SLWDxRenderState block;
  ASSERT_EQ(InitViewPlaneParams(&block), 1);
  EXPECT_EQ(block.iPlaneFlag, 0);
  EXPECT_FLOAT_EQ(ViewWord(block, 3), 1.0f);
  EXPECT_FLOAT_EQ(ViewWord(block, 10), 1.0f);
  EXPECT_FLOAT_EQ(ViewWord(block, 18), -0.01f);
  EXPECT_FLOAT_EQ(ViewWord(block, 19), 0.01f);
  EXPECT_FLOAT_EQ(ViewWord(block, 1), 0.0f);
  EXPECT_FLOAT_EQ(ViewWord(block, 22), 0.0f);

  SLWViewRect rect{};
  EXPECT_EQ(ViewPlaneToRect(&rect, &block), 1);
  EXPECT_FLOAT_EQ(rect.x, -0.5f);
  EXPECT_FLOAT_EQ(rect.y, 0.5f);
  EXPECT_FLOAT_EQ(rect.width, 1.0f);
  EXPECT_FLOAT_EQ(rect.height, 1.0f);
}

TEST(ViewPlane, RefusesMissingArgumentsInvalidFlagAndEmptyRectangles) {
  SLWDxRenderState block;
  InitViewPlaneParams(&block);
  // The sevens are a marker: no result here equals 7, so a rectangle still holding it was not
  // written.
  SLWViewRect rect{7, 7, 7, 7};
  EXPECT_EQ(ViewPlaneToRect(nullptr, &block), 0);
  EXPECT_EQ(ViewPlaneToRect(&rect, nullptr), 0);
  EXPECT_EQ(InitViewPlaneParams(nullptr), 0);

  block.iPlaneFlag = 1;
  EXPECT_EQ(ViewPlaneToRect(&rect, &block), 0);
  EXPECT_FLOAT_EQ(rect.x, 7.0f);  // untouched

  block.iPlaneFlag = 0;
  // Now x0 and x1 are both -0.5, so the width is 0. The answer is 0, yet the rectangle is written,
  // which the width check below confirms.
  ViewWord(block, kViewPlaneX1Word) = -0.5f;  // zero width
  EXPECT_EQ(ViewPlaneToRect(&rect, &block), 0);
  EXPECT_FLOAT_EQ(rect.width, 0.0f);
}

TEST(SequenceNumber, CountsUpAndWrapsToZeroInsteadOfTurningNegative) {
  int32_t counter = 5;
  EXPECT_EQ(NextSequenceNumber(&counter), 6);
  // The largest int32_t: adding 1 would overflow, so 0 is expected both as the result and in the
  // counter.
  counter = 2147483647;
  EXPECT_EQ(NextSequenceNumber(&counter), 0);
  EXPECT_EQ(counter, 0);
  // A negative counter restarts at 0 instead of stepping to -2.
  counter = -3;
  EXPECT_EQ(NextSequenceNumber(&counter), 0);
  EXPECT_EQ(NextSequenceNumber(nullptr), 0);
}

TEST(DisplayDriverGlue, FreeAndClearFreesOnceAndIgnoresNull) {
  void* block = std::malloc(16);
  FreeAndClear(&block);
  EXPECT_EQ(block, nullptr);
  FreeAndClear(&block);  // holds null: nothing
  FreeAndClear(nullptr);
  EXPECT_EQ(IsNvApiAvailable(), 0);
}

}  // namespace
}  // namespace lw
