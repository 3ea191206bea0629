/*
 * Checks IsValidImageDesc one field at a time. A small descriptor that passes is copied for each
 * table row, one member is overwritten through a member pointer, and the verdict is compared with
 * the expected 0 or 1. Since the other fields keep their accepted values, a mismatch points to the
 * field that was changed.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {
namespace {

// Every tested field of the descriptor just inside and just outside its bound.
TEST(ImageDescBounds, EachFieldAtItsBound) {
  SLWImageDesc base;
  base.Width = 1;
  base.Height = 1;
  base.ChnPerPx = 1;
  base.BitPerPx = 1;
  base.BytPerBm = 1;
  base.BytPerLn = 1;
  base.PadPerLn = 0;
  base.tChannel = 0;
  base.tImage = 46;
  base.tOrientate = 0;
  // Stops the test if the base is refused, since rows expecting 0 would then pass whatever value
  // they set.
  ASSERT_EQ(IsValidImageDesc(base), 1);
  struct Case {
    int32_t SLWImageDesc::*field;
    int32_t value;
    int expected;
  } cases[] = {
      {&SLWImageDesc::Width, 0, 0},
      {&SLWImageDesc::Width, INT32_MAX, 1},
      {&SLWImageDesc::Height, 0, 0},
      {&SLWImageDesc::Height, -1, 0},
      {&SLWImageDesc::ChnPerPx, 0, 0},
      {&SLWImageDesc::BitPerPx, 0, 0},
      {&SLWImageDesc::BytPerBm, 0, 0},
      {&SLWImageDesc::BytPerLn, 0, 0},
      {&SLWImageDesc::PadPerLn, -1, 0},
      {&SLWImageDesc::PadPerLn, INT32_MAX, 1},
      {&SLWImageDesc::tChannel, -1, 0},
      {&SLWImageDesc::tChannel, 10, 1},
      {&SLWImageDesc::tChannel, 11, 0},
      {&SLWImageDesc::tImage, -1, 0},
      {&SLWImageDesc::tImage, 0, 1},
      {&SLWImageDesc::tImage, 47, 0},
      {&SLWImageDesc::tOrientate, 1, 1},
      {&SLWImageDesc::tOrientate, 2, 0},
      {&SLWImageDesc::tOrientate, -1, 0},
      {&SLWImageDesc::tContent, -5, 1},
      {&SLWImageDesc::tDesired, INT32_MIN, 1},
  };
  for (const Case& c : cases) {
    SLWImageDesc d = base;
    d.*c.field = c.value;
    EXPECT_EQ(IsValidImageDesc(d), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace lw
