/*
 * Checks the refresh-phase arithmetic with small round periods, so that expected counts and phases
 * can be worked out by hand. Stamps are passed in as plain numbers and no display is needed; only
 * the parity test may really sleep, for under a microsecond as requested.
 */
#include "core/output/display/vsync_phase.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(VSyncPhase, CalibrateDropsOutliers) {
  SLWVSyncPhase p;
  SLWVSyncPhase::Reset(&p, 0.001);
  const int64_t intervals[] = {100, 100, 100, 100, 100, 100, 1000};
  EXPECT_EQ(SLWVSyncPhase::Calibrate(&p, intervals, 0, 1e7), 0);
  EXPECT_EQ(SLWVSyncPhase::Calibrate(&p, intervals, 7, 0.0), 0);
  EXPECT_EQ(p.bAvailable, 0);
  // The mean is about 228.6 and the sample deviation about 340.2, so the limit is about 510.3: the
  // 100s lie 128.6 away and stay, the 1000 lies 771.4 away and goes.
  ASSERT_EQ(SLWVSyncPhase::Calibrate(&p, intervals, 7, 1e7), 1);
  EXPECT_DOUBLE_EQ(p.period, 100.0) << "the 1000 lies beyond 1.5 standard deviations";
  EXPECT_DOUBLE_EQ(p.tolerance, 0.001);
  EXPECT_EQ(p.bAvailable, 1);
  EXPECT_EQ(p.bEnabled, 0) << "calibrating clears the reference";
  const int64_t even[] = {90, 110};
  // Here the deviation is about 14.1 and the limit about 21.2, so both intervals, each 10 from the
  // mean, are kept.
  ASSERT_EQ(SLWVSyncPhase::Calibrate(&p, even, 2, 1e7), 1);
  EXPECT_DOUBLE_EQ(p.period, 100.0);
}

TEST(VSyncPhase, UpdateByTable) {
  struct Case {
    int64_t stamp;
    double ratio;
    int result;
    int64_t periods;
    double phase;
  } cases[] = {
      {1250, -1.0, 1, 2, 0.5},    // no raster status: no correction
      {1395, 0.02, 1, 4, -0.05},  // just past the blank by the raster: the next period
      {1405, 0.98, 1, 3, 1.05},   // still before the blank by the raster
      {1000, 0.0, 1, 0, 0.0},    {999, 0.0, 0, 0, 0.0},
  };
  // A fresh object for each case lets the refused stamp 999 expect the zeros of construction.
  for (const Case& c : cases) {
    SLWVSyncPhase p;
    p.period = 100.0;
    EXPECT_EQ(SLWVSyncPhase::Update(&p, c.stamp, c.ratio), 0) << "disabled";
    SLWVSyncPhase::SetReference(&p, 1000);
    EXPECT_EQ(SLWVSyncPhase::Update(&p, c.stamp, c.ratio), c.result) << c.stamp;
    EXPECT_EQ(p.periods, c.periods) << c.stamp;
    EXPECT_NEAR(p.phase, c.phase, 1e-9) << c.stamp;
    EXPECT_EQ(p.parity, static_cast<int32_t>(c.periods & 1)) << c.stamp;
  }
}

TEST(VSyncPhase, CorrectMovesTheReferenceOnceSettledAndEven) {
  SLWVSyncPhase p;
  p.period = 100.0;
  SLWVSyncPhase::SetReference(&p, 1000);
  ASSERT_EQ(SLWVSyncPhase::Correct(&p, 1450, -1.0), 1);
  EXPECT_EQ(p.reference, 1000) << "not settled yet";
  EXPECT_EQ(p.state, 2);
  // An earlier stamp than the last is accepted, because counts are taken from the reference alone;
  // 1350 gives 3 periods.
  ASSERT_EQ(SLWVSyncPhase::Correct(&p, 1350, -1.0), 1);
  EXPECT_EQ(p.reference, 1000) << "odd count";
  ASSERT_EQ(SLWVSyncPhase::Correct(&p, 1450, -1.0), 1);
  EXPECT_EQ(p.reference, 1400);
  EXPECT_EQ(p.periods, 0);
}

TEST(VSyncPhase, WaitParity) {
  SLWVSyncPhase p;
  EXPECT_EQ(SLWVSyncPhase::WaitParity(&p, 0), 1) << "parity 0 already";
  EXPECT_EQ(SLWVSyncPhase::WaitParity(&p, 1), 0) << "no reference to wait by";
  p.period = 10.0;  // 1 microsecond at 10 MHz
  p.frequency = 1e7;
  SLWVSyncPhase::SetReference(&p, 0);
  // 15 counter units are 1.5 periods: count 1, parity 1, phase 0.5. Waiting for parity 0 then asks
  // for the remaining half period, 0.5 microseconds.
  ASSERT_EQ(SLWVSyncPhase::Update(&p, 15, -1.0), 1);
  EXPECT_EQ(SLWVSyncPhase::WaitParity(&p, 1), 1);
  EXPECT_EQ(SLWVSyncPhase::WaitParity(&p, 0), 1) << "waits out the rest of the period";
}

}  // namespace
}  // namespace lw
