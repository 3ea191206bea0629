/*
 * Checks the shared AdvanceProgress against a table of totals, positions and deltas, then its
 * failure paths, then the wrapper in the model computation state. Prepare sets up the record, the
 * call goes through the worker's progress link, and the outcome is read from the record, the write
 * counter and whether the relay was woken. Prepare has to run before each case, since position and
 * counter would otherwise carry over.
 */
#include "core/steps/frame/step_progress.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/agents/progress_data_set_test_support.h"
#include "core/steps/frame/step_states.h"

namespace LWRunTimeEnvironement::testing {
namespace {

using StepProgress = WorkerProgressTest;

// The widest deltas prove the 64-bit sum: 50 + 2147483647 does not fit an int32_t, yet must end at
// 100.
TEST_F(StepProgress, MovesWithinZeroAndTheMaximumAndWakesOnlyOnAChange) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* what;
    int32_t maximum, position, delta, expected;
  } cases[] = {
      {"a step inside", 100, 40, 10, 50},
      {"a step back inside", 100, 40, -15, 25},
      {"stops at the total", 100, 95, 10, 100},
      {"stops at 0", 100, 5, -10, 0},
      {"exactly to the total", 100, 90, 10, 100},
      {"at the total already", 100, 100, 1, 100},
      {"at 0 already", 100, 0, -1, 0},
      {"delta 0", 100, 30, 0, 30},
      {"a smaller total", 40, 35, 10, 40},
      {"a position above the total comes down", 40, 60, 0, 40},
      {"a negative position comes up", 100, -20, 5, 0},
      {"the widest step up", 100, 50, kMax, 100},
      {"the widest step down", 100, 50, kMin, 0},
      {"a negative total counts as 0", -5, 0, 10, 0},
  };
  for (const Case& c : cases) {
    Prepare(c.maximum, c.position);
    EXPECT_EQ(AdvanceProgress(worker.get(), progressLink, c.delta), c.expected) << c.what;
    EXPECT_EQ(dataSet->progress.position, c.expected) << c.what;
    EXPECT_EQ(dataSet->progress.maximum, c.maximum) << c.what << ": the other words stay";
    // What counts is the position, not the delta: position 60 with total 40 and delta 0 is still
    // written, as 40.
    const bool changed = c.expected != c.position;
    EXPECT_EQ(dataSet->progressWrites, changed ? 1 : 0) << c.what;
    int32_t seen = -1;
    EXPECT_EQ(RelayWoken(&seen), changed) << c.what;
    if (changed) {
      EXPECT_EQ(seen, c.expected) << c.what;
    }
    EXPECT_FALSE(progressLink->IsLocked()) << c.what << ": the link is given back";
  }
}

// The result -1 cannot be mistaken for a position, because positions are never below 0.
TEST_F(StepProgress, NothingWithoutALinkThatOpens) {
  Prepare(100, 40);
  EXPECT_EQ(AdvanceProgress(worker.get(), nullptr, 10), -1);
  EXPECT_EQ(AdvanceProgress(nullptr, progressLink, 10), -1);
  // A link that already holds access cannot be opened again.
  ASSERT_EQ(progressLink->Lock(kModeRead, kTestTimeout), 1);
  EXPECT_EQ(AdvanceProgress(worker.get(), progressLink, 10), -1);
  ASSERT_EQ(progressLink->Unlock(), 1);
  int32_t seen = -1;
  EXPECT_FALSE(RelayWoken(&seen)) << "a read wakes no relay";
  EXPECT_EQ(dataSet->progress.position, 40);
  EXPECT_EQ(dataSet->progressWrites, 0);
}

// Delta 0 returns before the record is read, so lastProgress stays 0 although the record holds 30.
// Then 30 + 80 = 110 is cut to 100, and that is kept.
TEST_F(StepProgress, ModelComputationIgnoresDeltaZeroAndKeepsTheNewPosition) {
  SLW3DModelComputationState state;
  state.pProgressLink = progressLink;
  Prepare(100, 30);
  state.AdvanceProgress(worker.get(), 0);
  EXPECT_EQ(dataSet->progressWrites, 0);
  int32_t seen = -1;
  EXPECT_FALSE(RelayWoken(&seen));
  EXPECT_EQ(state.lastProgress, 0);

  state.AdvanceProgress(worker.get(), 80);
  EXPECT_EQ(dataSet->progress.position, 100);
  EXPECT_EQ(state.lastProgress, 100);

  state.pProgressLink = nullptr;  // a link that does not open keeps the last position
  state.AdvanceProgress(worker.get(), -50);
  EXPECT_EQ(state.lastProgress, 100);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
