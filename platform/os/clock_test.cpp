/*
 * Checks the calendar conversions in both directions against fixed file times, the refusal of
 * impossible dates, and the unit and order of the performance counter.
 */
#include "platform/os/clock.h"

#include <gtest/gtest.h>

namespace lwos {
namespace {

TEST(Clock, FileTimeRoundTripsKnownDates) {
  struct Case {
    SYSTEMTIME time;
    uint64_t fileTime;
  };
  // The third field is the weekday, before the day. The last row is 11016 days and 45296 seconds
  // after 1970, plus 789 ms.
  const Case cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ull},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
  };
  for (const Case& c : cases) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
    EXPECT_EQ(FileTimeToUint64(ft), c.fileTime);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    // Computed from the day count, as the file time carries no weekday.
    EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(back.wHour, c.time.wHour);
    EXPECT_EQ(back.wMinute, c.time.wMinute);
    EXPECT_EQ(back.wSecond, c.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
  }
}

TEST(Clock, RejectsOutOfRangeFields) {
  FILETIME ft{};
  const SYSTEMTIME feb30{2001, 2, 0, 30, 0, 0, 0, 0};
  const SYSTEMTIME month13{2001, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToFileTime(&feb30, &ft));
  EXPECT_FALSE(SystemTimeToFileTime(&month13, &ft));
}

TEST(Clock, CounterIsMonotonicInHundredNanoseconds) {
  int64_t f = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f, 10'000'000);
  int64_t a = 0;
  int64_t b = 0;
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  // Equality is allowed: two reads can fall within the same 100 ns.
  EXPECT_LE(a, b);
}

}  // namespace
}  // namespace lwos
