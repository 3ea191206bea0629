/*
 * Checks the conversion to 100 ns units, the stopwatch and the calibration of the shared clock
 * parameters. A FakeFrameTime makes the expected values exact or bounded by a known rounding
 * error, since its clock moves only when a test or a fake sleep moves it. The last test calibrates
 * against the platform clock and can therefore only bound the result.
 */
#include "core/runtime/frame/frame_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/runtime/frame/fake_frame_time_test_support.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

// The cases take different paths: 10,000,000 per second returns the counts unchanged, a frequency
// of 0 gives 0, and the others go through the split. 1,500 counts at 1,000 give one whole second
// and 500 left over, so 10,000,000 + 5,000,000.
TEST(CountsToHundredNsTest, ConvertsWithoutOverflow) {
  struct Case {
    int64_t counts;
    int64_t frequency;
    int64_t expected;
  };
  const int64_t big = int64_t{1} << 60;  // counts * 10^7 would overflow
  for (const Case& c : {
           Case{12'345'678, 10'000'000, 12'345'678},
           Case{12'345'678, 3'000'000, 41'152'260},
           Case{1'500, 1'000, 15'000'000},
           Case{big, 3'579'545, 3220860485360142073},
           Case{5, 0, 0},
       }) {
    EXPECT_EQ(CountsToHundredNs(c.counts, c.frequency), c.expected)
        << c.counts << " at " << c.frequency;
  }
}

TEST(SLWStopwatchTest, ReadsTheCounterAsHundredNs) {
  FakeFrameTime time;
  time.frequency = 3'000'000;
  time.counter = 12'345'678;
  SLWStopwatch stopwatch(time);
  EXPECT_EQ(stopwatch.frequency, 3e6);
  EXPECT_EQ(stopwatch.Start(time), 1);
  EXPECT_EQ(stopwatch.startTime, 41'152'260);
  EXPECT_EQ(stopwatch.scratchCounter, 12'345'678);
  // 3,000,000 counts at 3 MHz are one second, or 10,000,000 units.
  time.counter += 3'000'000;
  int64_t now = 0;
  EXPECT_EQ(stopwatch.Read(&now, time), 1);
  EXPECT_EQ(now - stopwatch.startTime, 10'000'000);
  EXPECT_EQ(stopwatch.Read(nullptr, time), 0);
}

TEST(SLWStopwatchTest, FallsBackToTheTickCount) {
  FakeFrameTime time;
  // Must be cleared before the stopwatch is built, because the constructor takes the frequency
  // once and a 0 there selects the tick count.
  time.hasCounter = false;
  time.tickBase = 4'000;
  SLWStopwatch stopwatch(time);
  EXPECT_EQ(stopwatch.frequency, 0.0);
  EXPECT_EQ(stopwatch.Start(time), 0);
  EXPECT_EQ(stopwatch.startTime, 40'000'000);
  EXPECT_EQ(stopwatch.scratchCounter, 4'000);
}

TEST(SLWFrameClockParamTest, LayoutResetAndValidity) {
  EXPECT_EQ(offsetof(SLWFrameClockParam, referenceCounter), 16u);
  EXPECT_EQ(offsetof(SLWFrameClockParam, referenceTickCount), 40u);
  EXPECT_EQ(offsetof(SLWFrameClockParam, fps), 48u);
  EXPECT_EQ(offsetof(SLWFrameClockParam, clockOffset), 64u);
  EXPECT_EQ(offsetof(SLWFrameClockParam, bSyncOutput), 76u);

  SLWFrameClockParam param;
  // A non-zero fill lets a field that Reset leaves alone show up in the checks below.
  std::memset(&param, 0x5A, sizeof param);
  param.Reset();
  EXPECT_EQ(param.fps, 29.97);
  EXPECT_EQ(param.counterFrequency, 0);
  EXPECT_EQ(param.referenceLocalTime.wYear, 0);
  EXPECT_EQ(param.bSyncOutput, 0);
  EXPECT_FALSE(param.IsValid());

  struct Case {
    int64_t frequency;
    double fps;
    bool valid;
  };
  for (const Case& c : {Case{10'000'000, 29.97, true}, Case{1'000, 0.001, true},
                        Case{1'000, 1000.0, true}, Case{1'000, 1000.5, false},
                        Case{1'000, 0.0009, false}, Case{0, 25.0, false}, Case{-5, 25.0, false}}) {
    param.counterFrequency = c.frequency;
    param.fps = c.fps;
    EXPECT_EQ(param.IsValid(), c.valid) << c.frequency << " " << c.fps;
  }

  SLWFrameClockParam copy;
  copy.Reset();
  param.bSyncInput = 1;
  // The last table row left param with frequency -5, so this also shows that Copy takes the bytes
  // without validating them.
  copy.Copy(param);
  EXPECT_EQ(std::memcmp(&copy, &param, sizeof param), 0);
}

TEST(SLWFrameClockParamTest, CalibrateMeasuresTheOffsetBetweenCounterAndLocalTime) {
  FakeFrameTime time;
  time.counter = 987'654'321;
  SLWFrameClockParam param;
  param.Reset();
  param.fps = 50.0;
  param.bSyncInput = 1;
  param.Calibrate(time);
  EXPECT_EQ(param.counterFrequency, 10'000'000);
  EXPECT_EQ(param.counterFrequencyDouble, 1e7);
  // The fake's local time is its base plus the counter, read with millisecond resolution.
  EXPECT_NEAR(param.clockOffset, time.BaseSeconds(), 0.002);
  // 12 samples have 11 gaps between them, so the clock moves 88 ms, or 880,000 counts, during
  // calibration.
  EXPECT_EQ(time.sleeps.size(), 11u);
  for (uint32_t sleep : time.sleeps) EXPECT_EQ(sleep, 8u);
  // referenceCounter is computed from local time and the averaged offset, so it is compared within
  // 20,000 counts, which is 2 ms at 10 MHz.
  EXPECT_NEAR(static_cast<double>(param.referenceCounter), static_cast<double>(time.counter),
              20'000.0);
  EXPECT_EQ(param.referenceTickCount, time.TickCount());
  EXPECT_EQ(param.referenceLocalTime.wYear, 2024);
  EXPECT_EQ(param.fps, 50.0);
  EXPECT_EQ(param.bSyncInput, 1);
  EXPECT_TRUE(param.IsValid());
}

TEST(SLWFrameClockParamTest, CalibrateWithoutCounterUsesTheTickCount) {
  FakeFrameTime time;
  time.hasCounter = false;
  time.tickBase = 123'456;
  SLWFrameClockParam param;
  param.Reset();
  param.Calibrate(time);
  EXPECT_EQ(param.counterFrequency, 1000);
  EXPECT_EQ(param.counterFrequencyDouble, 1000.0);
  EXPECT_EQ(param.referenceCounter, 123'456);
  EXPECT_EQ(param.referenceTickCount, 123'456u);
  // The fake counter is still 0, so local time equals the base while the tick count already stands
  // at 123.456 s.
  EXPECT_NEAR(param.clockOffset, time.BaseSeconds() - 123.456, 0.002);
  EXPECT_TRUE(time.sleeps.empty());
}

// Runs on RealFrameTime, so the sleeps between samples take real time, 88 ms or more when the
// counter works.
TEST(SLWFrameClockParamTest, CalibrateOnThisMachineGivesAValidTimeBase) {
  SLWFrameClockParam param;
  param.Reset();
  param.Calibrate();
  ASSERT_TRUE(param.IsValid());
  int64_t counter = 0;
  ASSERT_TRUE(lwos::QueryPerformanceCounter(&counter));
  // The reference instant is the calibration itself: well within a minute of now.
  EXPECT_LT(std::abs(counter - param.referenceCounter), 60 * param.counterFrequency);
}

}  // namespace
}  // namespace lw
