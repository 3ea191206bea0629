// The strip partition of the coarse sweeps: the exact divisors of the common display sizes, a
// prime length, short lengths and nothing.
#include "core/steps/geometry/strip_partition.h"

#include <gtest/gtest.h>

namespace LWRunTimeEnvironement {
namespace {

TEST(ComputeStripPartition, StripsCoverTheAxisExactly) {
  const struct {
    double length;
    float factor;
    int32_t width, count, remainder;
  } cases[] = {{1920, 1.2f, 48, 40, 0},  // an exact divisor below sqrt x factor
               {1080, 1.2f, 36, 30, 0},
               {1021, 1.2f, 37, 27, 22},  // a prime: no divisor, the remainder at most the count
               {50, 1.2f, 7, 7, 1},       // below 10: from sqrt(50)
               {1.5, 1.2f, 1, 1, 0},
               {0.0, 1.2f, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const SLWStripPartition p = ComputeStripPartition(c.length, c.factor);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.count, c.count);
    EXPECT_EQ(p.remainder, c.remainder);
    EXPECT_EQ(p.width * p.count + p.remainder, static_cast<int32_t>(c.length));
    EXPECT_LE(p.remainder, p.count);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
