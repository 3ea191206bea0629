/*
 * Checks the rounding helpers with positive and negative values on both sides of their thresholds.
 */
#include "core/imaging/images/rounding.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(RoundingTest, HalvesAwayFromZeroAndTolerance) {
  EXPECT_EQ(3, RoundToNearest(2.5));
  EXPECT_EQ(-3, RoundToNearest(-2.5));
  EXPECT_EQ(2, RoundToNearest(2.49));
  EXPECT_EQ(-3.0, RoundHalfAway(-2.5));
  EXPECT_DOUBLE_EQ(1.2346, RoundTo4Decimals(1.23456));
  // Scaled by 1e4 this is the half -0.5, which goes away from zero to -1.
  EXPECT_DOUBLE_EQ(-0.0001, RoundTo4Decimals(-0.00005));
  EXPECT_EQ(3, RoundWithTolerance(2.3, 0.1));
  EXPECT_EQ(2, RoundWithTolerance(2.05, 0.1));
  EXPECT_EQ(-3, RoundWithTolerance(-2.3, 0.1));
  EXPECT_EQ(-2, RoundWithTolerance(-2.05, 0.1));
}

}  // namespace
}  // namespace lw
