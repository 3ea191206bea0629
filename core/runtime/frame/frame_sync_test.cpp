/*
 * Checks the frame lock on made-up intervals and counter values, so the expected numbers can be
 * worked out by hand. The measuring tests build their own lock, while the fixture supplies one
 * that is measured and armed at a fixed base, with a helper that sets the counter to a chosen
 * frame and phase. Table-driven cases share one lock, so state left by one case matters to the
 * next. The parity test passes a fake time source and inspects the sleeps it recorded.
 */
#include "core/runtime/frame/frame_sync.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/frame/fake_frame_time_test_support.h"

namespace lw {
namespace {

// A 1 MHz counter and a 20 ms frame: 20000 counts. A match difference of 2 ms is a tolerance of
// 0.1 frame.
constexpr double kFrequency = 1e6;
constexpr int64_t kPeriod = 20'000;
constexpr int64_t kBase = 1'000'000;
// The fields are positional: 0 leaves waiting on, and 0.002 is the match difference in seconds.
const FrameSyncOptions kOptions{0, 0.002};

TEST(SLWFrameSyncTest, MeasureRefusesMissingInput) {
  const int64_t intervals[] = {kPeriod};
  SLWFrameSync sync;
  EXPECT_EQ(sync.Measure(nullptr, 1, kFrequency), 0);
  EXPECT_EQ(sync.Measure(intervals, 0, kFrequency), 0);
  EXPECT_EQ(sync.Measure(intervals, 1, 0.0), 0);
  const int64_t zero[] = {0, 0};
  EXPECT_EQ(sync.Measure(zero, 2, kFrequency), 0);  // no period to divide by
  // The refused measurement leaves a cleared record, which is why Arm fails next even with a valid
  // base.
  EXPECT_EQ(sync.initialised, 0);
  EXPECT_EQ(sync.Arm(kBase), 0);
}

TEST(SLWFrameSyncTest, ASingleIntervalIsAcceptedWithThreshold1000) {
  const int64_t intervals[] = {16'683};
  SLWFrameSync sync;
  ASSERT_EQ(sync.Measure(intervals, 1, kFrequency), 1);
  EXPECT_EQ(sync.acceptedCount, 1);
  EXPECT_EQ(sync.outlierThreshold, 1000);
  EXPECT_EQ(sync.meanPeriod, 16'683);
  EXPECT_EQ(sync.sampleCount, 1);
  EXPECT_EQ(sync.nextSample, 2);
  EXPECT_EQ(sync.initialised, 1);
}

TEST(SLWFrameSyncTest, AnOutlierBeyondOneAndAHalfDeviationsLeavesTheMean) {
  std::vector<int64_t> intervals;
  // The steps of one count below and above cancel in the sum, so the accepted mean is exactly
  // kPeriod.
  for (int i = 0; i < 28; ++i) intervals.push_back(kPeriod + (i % 2 == 0 ? -1 : 1));
  intervals.push_back(kPeriod);
  intervals.push_back(2 * kPeriod);  // a missed blank
  SLWFrameSync sync;
  // The first mean is 620000 / 30 = 20666 and the threshold comes to 5477. The ordinary intervals
  // lie about 666 away and stay; the long one lies 19334 away and is dropped.
  ASSERT_EQ(sync.Measure(intervals.data(), 30, kFrequency, kOptions), 1);
  EXPECT_EQ(sync.meanPeriod, kPeriod);
  EXPECT_EQ(sync.meanPeriodDouble, 20'000.0);
  EXPECT_EQ(sync.acceptedCount, 29);
  EXPECT_EQ(sync.shortestInterval, kPeriod - 1);
  // The extremes are taken before the rejection, so the dropped interval still shows here.
  EXPECT_EQ(sync.longestInterval, 2 * kPeriod);
  EXPECT_GT(sync.outlierThreshold, 0);
  EXPECT_LT(sync.outlierThreshold, kPeriod);
  EXPECT_DOUBLE_EQ(sync.tolerance, 0.1);
  EXPECT_DOUBLE_EQ(sync.millisecondsPerCount, 0.001);
}

TEST(SLWFrameSyncTest, MatchToleranceComesFromTheOptionsOnlyWhenSet) {
  const int64_t intervals[] = {kPeriod, kPeriod};
  struct Case {
    FrameSyncOptions options;
    double maxMatchDiffTime;
    int32_t noWait;
    double tolerance;
  };
  // In the second case the difference of 0 discards the no-wait flag along with it, and the
  // default 0.001 s gives 0.05. In the third, 1 s would be 50 frames and is capped.
  for (const Case& c : {Case{{1, 0.002}, 0.002, 1, 0.1}, Case{{1, 0.0}, 0.001, 0, 0.05},
                        Case{{0, 1.0}, 1.0, 0, 0.9999999}}) {
    SLWFrameSync sync;
    ASSERT_EQ(sync.Measure(intervals, 2, kFrequency, c.options), 1);
    EXPECT_EQ(sync.maxMatchDiffTime, c.maxMatchDiffTime);
    EXPECT_EQ(sync.bNoneWaitSync, c.noWait);
    EXPECT_DOUBLE_EQ(sync.tolerance, c.tolerance);
  }
}

class ArmedSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Equal intervals give a threshold of 0; they are still accepted because the comparison
    // includes equality.
    const int64_t intervals[] = {kPeriod, kPeriod, kPeriod};
    ASSERT_EQ(sync.Measure(intervals, 3, kFrequency, kOptions), 1);
    ASSERT_EQ(sync.Arm(kBase), 1);
  }
  // Puts the counter at frame `frame`, phase `phase` after the base.
  void At(int frame, double phase) {
    // The cast drops a fraction of a count, so the phase can come out slightly below the requested
    // one.
    sync.currentCounter = kBase + frame * kPeriod + static_cast<int64_t>(phase * kPeriod);
  }
  SLWFrameSync sync;
};

TEST_F(ArmedSyncTest, ArmNeedsAPositiveBase) {
  SLWFrameSync other;
  const int64_t intervals[] = {kPeriod};
  ASSERT_EQ(other.Measure(intervals, 1, kFrequency), 1);
  EXPECT_EQ(other.Arm(0), 0);
  EXPECT_EQ(other.Arm(-5), 0);
  EXPECT_EQ(sync.active, 1);
  EXPECT_EQ(sync.mode, 1);
  EXPECT_EQ(sync.startCounter, kBase);
  EXPECT_EQ(sync.baseCounter, kBase);
}

TEST_F(ArmedSyncTest, UpdateCorrectsTheFrameByTheRasterPhase) {
  struct Case {
    const char* what;
    int frame;
    double phase;   // of the counter
    double raster;  // -1: none
    int32_t frameNumber;
    double phaseAfter;
  };
  // For phase 0.97 and raster 0.3 the wrap of 0.33 is shorter than the direct 0.67 but exceeds
  // 0.1, so the frame stays while the phase still becomes 0.3. For raster 0.8 the direct 0.17 is
  // the shorter way.
  const Case cases[] = {
      {"no raster: computed phase", 2, 0.5, -1.0, 2, 0.5},
      {"raster already in the next frame", 2, 0.97, 0.05, 3, 0.05},
      {"raster still in the previous frame", 2, 0.02, 0.95, 1, 0.95},
      {"wrap beyond the tolerance", 2, 0.97, 0.3, 2, 0.3},
      {"plain difference, no wrap", 2, 0.97, 0.8, 2, 0.8},
      {"frame 0 never goes back", 0, 0.02, 0.95, 0, 0.95},
      {"raster capped", 2, 0.5, 1.5, 2, 0.9999999},
  };
  // Update never moves the base, so the shared lock needs no reset between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    At(c.frame, c.phase);
    double raster = c.raster;
    ASSERT_EQ(sync.Update(&raster), 1);
    EXPECT_EQ(sync.frameNumber, c.frameNumber);
    EXPECT_NEAR(sync.phase, c.phaseAfter, 1e-9);
    EXPECT_NEAR(raster, c.phaseAfter, 1e-9);
    EXPECT_EQ(sync.elapsed, sync.currentCounter - kBase);
  }
}

TEST_F(ArmedSyncTest, UpdateRefusesACounterBeforeTheBaseOrAnUnarmedLock) {
  sync.currentCounter = kBase - 1;
  double raster = -1.0;
  EXPECT_EQ(sync.Update(&raster), 0);
  EXPECT_EQ(sync.UpdateAndRebase(-1.0), 0);
  SLWFrameSync unarmed;
  EXPECT_EQ(unarmed.Update(&raster), 0);
  EXPECT_EQ(unarmed.WaitParity(0), 0);
}

TEST_F(ArmedSyncTest, UpdateAndRebaseMovesTheBaseOnEvenFrames) {
  struct Case {
    const char* what;
    int frame;
    double phase;
    double raster;
    int result;
    bool rebased;
  };
  // Frame 3 at 0.97 with raster 0.05 counts as frame 4 and rebases. The last case is refused
  // although frame 4 is even, because its wrap of 0.33 exceeds the tolerance.
  const Case cases[] = {
      {"frame 0", 0, 0.4, -1.0, 1, false},
      {"even frame", 4, 0.4, -1.0, 1, true},
      {"odd frame", 3, 0.4, -1.0, 0, false},
      {"raster moves an odd frame to an even one", 3, 0.97, 0.05, 1, true},
      {"wrap beyond the tolerance", 4, 0.97, 0.3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have moved the base, and At counts from kBase.
    sync.baseCounter = kBase;
    At(c.frame, c.phase);
    EXPECT_EQ(sync.UpdateAndRebase(c.raster), c.result);
    EXPECT_EQ(sync.baseCounter, c.rebased ? sync.currentCounter : kBase);
    // One count lost in At shifts the phase by 1 / 20000 = 0.00005, which this margin covers.
    EXPECT_NEAR(sync.phase, c.phase, 1e-4);  // the computed phase stays
  }
}

TEST_F(ArmedSyncTest, WaitParity) {
  FakeFrameTime time;
  At(3, 0.5);
  double raster = -1.0;
  ASSERT_EQ(sync.Update(&raster), 1);

  EXPECT_EQ(sync.WaitParity(1, time), 1);  // already odd
  EXPECT_TRUE(time.sleeps.empty());

  sync.presentedParity = 1;
  EXPECT_EQ(sync.WaitParity(0, time), 0);  // the last present had the other parity

  sync.presentedParity = 0;
  // The presented parity now matches, so only the no-wait flag can cause the refusal.
  sync.bNoneWaitSync = 1;
  EXPECT_EQ(sync.WaitParity(0, time), 0);  // no waiting
  EXPECT_TRUE(time.sleeps.empty());

  sync.bNoneWaitSync = 0;
  EXPECT_EQ(sync.WaitParity(0, time), 1);  // sleeps into the next frame: (1 - 0.5 + 0.1) x 20 ms
  EXPECT_EQ(time.sleeps, (std::vector<uint32_t>{12}));
  EXPECT_EQ(sync.lastSleep, 12);

  sync.mode = 0;
  // Frame 3 already has the wanted parity, but the mode is checked first.
  EXPECT_EQ(sync.WaitParity(1, time), 0);
}

}  // namespace
}  // namespace lw
