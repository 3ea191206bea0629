/*
 * Pins down the running mean with hand-made stamps, so the expected values do not depend on a
 * clock; the last test alone also reads the real one. Since the fields are public, the tests set
 * the frequency and read the count and mean directly.
 */
#include "core/output/render/frame_interval_average.h"

#include <gtest/gtest.h>

#include <vector>

namespace lw {
namespace {

TEST(FrameIntervalAverage, InitAndWindow) {
  SLWFrameIntervalAverage avg;
  EXPECT_EQ(avg.window, 22);
  EXPECT_EQ(avg.frequency, 10000000) << "the monotonic counter in 100 ns units";
  EXPECT_EQ(avg.count, 0);
  // Two stamps make one interval, so there is a count and a mean for SetWindow to clear.
  SLWFrameIntervalAverage::AddStamp(&avg, 100);
  SLWFrameIntervalAverage::AddStamp(&avg, 200);
  SLWFrameIntervalAverage::SetWindow(&avg, 1);
  EXPECT_EQ(avg.window, 2);
  EXPECT_EQ(avg.count, 0) << "a new window clears the counters";
  EXPECT_EQ(avg.mean, 0.0);
}

TEST(FrameIntervalAverage, MeansByTable) {
  struct Case {
    const char* what;
    int32_t window;
    std::vector<int64_t> stamps;
    double mean;
  } cases[] = {
      {"one stamp starts the series only", 22, {5000}, 0.0},
      {"even intervals", 22, {1000, 1100, 1200, 1300}, 100.0},
      {"uneven intervals", 22, {0, 100, 400}, 200.0},
      {"an earlier stamp only replaces the last", 22, {1000, 1100, 1050, 1250}, 150.0},
      // window 2: (100 + 300) / 2 = 200, then (200 * 2 + 500) / 3 = 300
      {"the count is capped at the window", 2, {0, 100, 400, 900}, 300.0},
  };
  for (const Case& c : cases) {
    SLWFrameIntervalAverage avg;
    SLWFrameIntervalAverage::SetWindow(&avg, c.window);
    for (int64_t s : c.stamps) SLWFrameIntervalAverage::AddStamp(&avg, s);
    EXPECT_DOUBLE_EQ(avg.mean, c.mean) << c.what;
    EXPECT_LE(avg.count, avg.window) << c.what;
  }
}

TEST(FrameIntervalAverage, SecondsAndTicks) {
  SLWFrameIntervalAverage avg;
  avg.frequency = 1000;
  // A stamp of 0 starts the series like any other, because bHasLast and not the value marks a
  // stamp as taken.
  SLWFrameIntervalAverage::AddStamp(&avg, 0);
  SLWFrameIntervalAverage::AddStamp(&avg, 20);
  EXPECT_DOUBLE_EQ(SLWFrameIntervalAverage::SecondsPerFrame(&avg), 0.02);
  avg.frequency = 0;
  EXPECT_DOUBLE_EQ(SLWFrameIntervalAverage::SecondsPerFrame(&avg), 0.02);
  SLWFrameIntervalAverage ticking;
  SLWFrameIntervalAverage::Tick(&ticking);
  SLWFrameIntervalAverage::Tick(&ticking);
  // The first tick starts the series and the second closes one interval. Both may read the same
  // time, so a mean of 0 is allowed.
  EXPECT_EQ(ticking.count, 1);
  EXPECT_GE(ticking.mean, 0.0) << "the counter never runs backwards";
}

}  // namespace
}  // namespace lw
