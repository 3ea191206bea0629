#include "core/runtime/base/time_stamp.h"

#include <gtest/gtest.h>

#include "platform/os/clock.h"

namespace lw {
namespace {

TEST(TimeStamp100ns, ScalesTheCounterWithoutOverflow) {
  struct Case {
    bool haveCounter;
    int64_t counter;
    int64_t frequency;
    uint64_t tickMs;
    uint64_t expected;
  };
  const Case cases[] = {
      {true, 12'345'678, 10'000'000, 0, 12'345'678},
      {true, 3, 3, 0, 10'000'000},
      // A day of uptime on a 3 MHz counter: the plain product would overflow 64 bits.
      {true, 259'200'000'000, 3'000'000, 0, 864'000'000'000},
      {true, 1'000'000'000'000'001, 1'000'000'000, 0, 10'000'000'000'000},
      {true, 5, 0, 7, 70'000},    // no frequency: the tick count
      {false, 5, 10, 7, 70'000},  // no counter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeStamp100nsFrom(c.haveCounter, c.counter, c.frequency, c.tickMs), c.expected)
        << c.counter << " / " << c.frequency;
  }
}

TEST(TimeStamp100ns, FollowsThePerformanceCounter) {
  int64_t before = 0;
  ASSERT_TRUE(lwos::QueryPerformanceCounter(&before));
  const uint64_t stamp = GetTimeStamp100ns();
  int64_t after = 0;
  ASSERT_TRUE(lwos::QueryPerformanceCounter(&after));
  EXPECT_GE(stamp, static_cast<uint64_t>(before));
  EXPECT_LE(stamp, static_cast<uint64_t>(after));
}

}  // namespace
}  // namespace lw
