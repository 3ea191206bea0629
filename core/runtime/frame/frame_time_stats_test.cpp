/*
 * Exercises the moving averages either through a fake clock advanced by hand or with raw stamps
 * passed to AddSample and AddSpanEnd. The clock route covers the choice between counter and tick
 * count, and the raw stamps make backward time easy to produce. Limits are set small so that a few
 * samples reach the point where the count stops growing.
 */
#include "core/runtime/frame/frame_time_stats.h"

#include <gtest/gtest.h>

#include "core/runtime/frame/fake_frame_time_test_support.h"

namespace lw {
namespace {

// A machine whose counter has run for an hour.
FakeFrameTime HourOldMachine() {
  FakeFrameTime time;
  // At the fake frequency of 1e7 this is 3.6e10 counts, so a first stamp wrongly taken as an
  // interval would swamp the mean.
  time.counter = 3600LL * time.frequency;
  return time;
}

TEST(IntervalStats, InitTakesTheCounterFrequencyOrNone) {
  FakeFrameTime time;
  // The struct has no member initialisers, so its fields hold no defined values until Init runs.
  SLWIntervalStats stats;
  stats.Init(time);
  EXPECT_EQ(stats.qLimit, 22);
  EXPECT_EQ(stats.frequency, 1e7);
  EXPECT_EQ(stats.lastStamp, 0);
  EXPECT_EQ(stats.qSamples, 0);
  EXPECT_EQ(stats.meanInterval, 0);
  time.hasCounter = false;
  stats.Init(time);
  EXPECT_EQ(stats.frequency, 0.0);
}

TEST(IntervalStats, SetLimitKeepsAtLeastTwoAndClears) {
  FakeFrameTime time;
  SLWIntervalStats stats;
  stats.Init(time);
  stats.AddSample(100);
  stats.AddSample(300);
  for (int64_t limit : {0, 1, -4}) {
    stats.SetLimit(limit);
    EXPECT_EQ(stats.qLimit, 2) << limit;
  }
  // Leaves a non-zero stamp for the next SetLimit to clear.
  stats.AddSample(500);
  stats.SetLimit(59);
  EXPECT_EQ(stats.qLimit, 59);
  EXPECT_EQ(stats.lastStamp, 0);
  EXPECT_EQ(stats.qSamples, 0);
  EXPECT_EQ(stats.meanInterval, 0);
}

TEST(IntervalStats, MeanMovesOverTheLastLimitIntervals) {
  FakeFrameTime time = HourOldMachine();
  SLWIntervalStats stats;
  stats.Init(time);
  stats.SetLimit(4);
  // The first tick only starts the measurement: the hour before it is no frame interval.
  ASSERT_EQ(stats.Tick(time), 1);
  EXPECT_EQ(stats.qSamples, 0);
  for (int i = 0; i < 4; ++i) {
    time.Advance(20);
    ASSERT_EQ(stats.Tick(time), 1);
  }
  EXPECT_EQ(stats.qSamples, 4);
  // 20 ms at 10000 counts per millisecond.
  EXPECT_EQ(stats.meanInterval, 200'000);
  EXPECT_DOUBLE_EQ(stats.MeanSeconds(), 0.02);
  // At the limit the count stays and each interval weighs 1 / (limit + 1).
  time.Advance(70);
  ASSERT_EQ(stats.Tick(time), 1);
  EXPECT_EQ(stats.qSamples, 4);
  // (800000 + 700000) / 5 = 300000 counts.
  EXPECT_EQ(stats.meanInterval, (200'000 * 4 + 700'000) / 5);
}

TEST(IntervalStats, EarlierStampIsOnlyStored) {
  SLWIntervalStats stats;
  FakeFrameTime time;
  stats.Init(time);
  stats.AddSample(1000);
  stats.AddSample(1600);
  const int64_t mean = stats.meanInterval;
  EXPECT_EQ(stats.AddSample(900), 0);
  EXPECT_EQ(stats.lastStamp, 900);
  EXPECT_EQ(stats.meanInterval, mean);
  EXPECT_EQ(stats.qSamples, 1);
  // Measured from the stored 900, so the interval is 400 and the mean of 600 and 400 is 500.
  EXPECT_EQ(stats.AddSample(1300), 1);
  EXPECT_EQ(stats.meanInterval, (600 + 400) / 2);
}

TEST(IntervalStats, WithoutCounterTicksAreMilliseconds) {
  FakeFrameTime time = HourOldMachine();
  time.hasCounter = false;
  SLWIntervalStats stats;
  stats.Init(time);
  ASSERT_EQ(stats.Tick(time), 1);
  time.Advance(40);
  ASSERT_EQ(stats.Tick(time), 1);
  // Tick-count stamps enter the mean unconverted; MeanSeconds divides by 1000 because the
  // frequency is 0.
  EXPECT_EQ(stats.meanInterval, 40);
  EXPECT_DOUBLE_EQ(stats.MeanSeconds(), 0.04);
}

TEST(SpanStats, ExtremesStartWhenTheCountReachesTheLimit) {
  FakeFrameTime time = HourOldMachine();
  SLWSpanStats stats;
  stats.Init(time);
  EXPECT_EQ(stats.qLimit, 22);
  stats.SetLimit(3);
  EXPECT_EQ(stats.frequency, 1e7);
  // With limit 3, the span of 20 brings the count to the limit and seeds both extremes. Then 50
  // raises the maximum, 5 lowers the minimum and 25 changes neither; the first two spans never
  // count as extremes.
  const uint32_t spansMs[] = {10, 30, 20, 50, 5, 25};
  for (uint32_t ms : spansMs) {
    stats.Start(time);
    time.Advance(ms);
    ASSERT_EQ(stats.Stop(time), 1) << ms;
    if (ms == 30) {
      // Below the limit: no extremes yet.
      EXPECT_EQ(stats.minSpan, 0);
      EXPECT_EQ(stats.maxSpan, 0);
    }
  }
  EXPECT_EQ(stats.qSamples, 3);
  EXPECT_DOUBLE_EQ(stats.MinSeconds(), 0.005);  // the third span set both, later ones moved them
  EXPECT_DOUBLE_EQ(stats.MaxSeconds(), 0.05);
  EXPECT_EQ(stats.currentStamp, time.counter);
  EXPECT_GT(stats.MeanSeconds(), 0.0);
}

TEST(SpanStats, EndBeforeTheStartIsRefused) {
  SLWSpanStats stats;
  FakeFrameTime time;
  stats.Init(time);
  stats.startStamp = 5000;
  EXPECT_EQ(stats.AddSpanEnd(4000), 0);
  EXPECT_EQ(stats.qSamples, 0);
  EXPECT_EQ(stats.meanSpan, 0);
  // The refused end left the start at 5000, so this span is 600.
  EXPECT_EQ(stats.AddSpanEnd(5600), 1);
  EXPECT_EQ(stats.meanSpan, 600);
  // Milliseconds convert by 1000 when there is no counter.
  EXPECT_DOUBLE_EQ(StatsTimeToSeconds(250, 0.0), 0.25);
}

}  // namespace
}  // namespace lw
