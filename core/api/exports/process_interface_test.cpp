#include "core/api/exports/process_interface.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>

#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

constexpr uint32_t kGenerous = 5000;

// A host's header and events, bound to the interface as a connection leaves them.
class ProcessInterfaceProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    header.size = kProcessInterfaceHeaderSize;
    ASSERT_EQ(host.initialised, 1);
    host.pHeader = &header;
    host.headerLockEvent = lwos::CreateEvent(false, true);
    host.progressEvent = lwos::CreateEvent(false, false);
    host.bConnected = 1;
  }
  void TearDown() override {
    lwos::CloseHandle(host.headerLockEvent);
    lwos::CloseHandle(host.progressEvent);
  }
  // Whether the progress event was set since the last look.
  bool Signalled() {
    return lwos::WaitForSingleObject(host.progressEvent, 0) == lwos::WAIT_OBJECT_0;
  }

  SLWProcessInterface host;
  ProcessInterfaceHeader header{};
};

TEST_F(ProcessInterfaceProgress, SetProgressClampsAndSignalsOnlyAChange) {
  struct Case {
    int32_t step, percent;
    int32_t headerStep, headerPercent;
    bool signalled;
  } cases[] = {
      {1, 0, 1, 0, true},       // the step value becomes -1 as well
      {1, 0, 1, 0, false},      // the same values again
      {12, 250, 9, 100, true},  // clamped
      {-4, 30, 0, 30, true},   {0, 30, 0, 30, false},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(host.SetProgress(kGenerous, t.step, t.percent), 1);
    EXPECT_EQ(header.step, t.headerStep) << t.step;
    EXPECT_EQ(header.stepValue, -1);
    EXPECT_EQ(header.percent, t.headerPercent) << t.percent;
    EXPECT_EQ(Signalled(), t.signalled) << t.step << ", " << t.percent;
  }
  header.stepValue = 7;  // the host or another call changed only the step value
  EXPECT_EQ(host.SetProgress(kGenerous, 0, 30), 1);
  EXPECT_EQ(header.stepValue, -1);
  EXPECT_TRUE(Signalled());
}

TEST_F(ProcessInterfaceProgress, StepPercentMovesTowardsTheLimitWithinZeroToHundred) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    int32_t percent, limit, step, expected;
  } cases[] = {
      {45, 50, 10, 50},                            // a positive step stops at the limit
      {10, 50, 10, 20},       {80, 50, 10, 50},    // at most the limit, even back down to it
      {30, 25, -10, 25},                           // a negative step stops at the limit from above
      {30, 10, -10, 20},      {30, 40, 0, 40},     // a step of 0 floors as a negative one
      {3, -5, -10, 0},                             // a negative limit counts as 0
      {3, -5, 10, 0},         {90, 200, 30, 100},  // clamped to 100
      {kMax, 200, kMax, 100}, {-kMax, -5, -kMax, 0},
  };
  for (const Case& t : cases) {
    header.percent = t.percent;
    EXPECT_EQ(host.StepPercent(t.limit, t.step, kGenerous), 1);
    EXPECT_EQ(header.percent, t.expected) << t.percent << " by " << t.step << " to " << t.limit;
    EXPECT_EQ(Signalled(), t.expected != t.percent) << t.percent << " by " << t.step;
  }
}

TEST_F(ProcessInterfaceProgress, WithoutConnectionOrHeaderLockNothingIsTouched) {
  header.percent = 30;
  // The host holds its header lock: the call gives up after its time-out.
  ASSERT_EQ(lwos::WaitForSingleObject(host.headerLockEvent, 0), lwos::WAIT_OBJECT_0);
  EXPECT_EQ(host.SetProgress(20, 1, 0), -2);
  EXPECT_EQ(host.StepPercent(80, 10, 20), -2);
  EXPECT_EQ(header.percent, 30);
  EXPECT_FALSE(Signalled());
  // When the host gives the header back, a waiting call goes through.
  auto waiting =
      std::async(std::launch::async, [&] { return host.StepPercent(80, 10, kGenerous); });
  ASSERT_TRUE(lwos::SetEvent(host.headerLockEvent));
  EXPECT_EQ(waiting.get(), 1);
  EXPECT_EQ(header.percent, 40);
  EXPECT_TRUE(Signalled());
  EXPECT_EQ(lwos::WaitForSingleObject(host.headerLockEvent, 0), lwos::WAIT_OBJECT_0)
      << "the call gave the header lock back";
  ASSERT_TRUE(lwos::SetEvent(host.headerLockEvent));

  host.bConnected = 0;
  EXPECT_EQ(host.SetProgress(kGenerous, 1, 0), -2);
  EXPECT_EQ(host.StepPercent(80, 10, kGenerous), -2);
  EXPECT_EQ(header.percent, 40);
  EXPECT_FALSE(Signalled());

  // An interface that was never connected (the runtime's before any host) answers -2 too.
  SLWProcessInterface fresh;
  EXPECT_EQ(fresh.SetProgress(kGenerous, 1, 0), -2);
  EXPECT_EQ(fresh.StepPercent(80, 10, kGenerous), -2);
}

}  // namespace
}  // namespace lw
