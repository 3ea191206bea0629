/*
 * Checks the defaults of the export task's working state and how its progress calls reach two
 * places: the progress record of a data set and the host's percentage. The fixture supplies the
 * worker, the link and the data set, and Prepare puts them at known values before each case. Every
 * case then looks at the value, at the number of writes and at whether the relay was woken,
 * because an unchanged position must cause neither a write nor a wake.
 */
#include "core/export/task/commerce_task_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/agents/progress_data_set_test_support.h"
#include "core/runtime/base/working_state_test_support.h"

namespace LWRunTimeEnvironement::testing {
namespace {

TEST(CommerceTaskState, Defaults) {
  lw::testing::ExpectDefaultsFreshAndReinitialised<SLWCalibCommerceTaskState>(
      [](const SLWCalibCommerceTaskState& s) {
        EXPECT_EQ(s.idOwnerAgent, -1);
        EXPECT_EQ(s.fProgress, 0u);
        EXPECT_TRUE(
            std::all_of(std::begin(s.name), std::end(s.name), [](char c) { return c == '\0'; }));
      });
}

class CommerceTaskProgress : public WorkerProgressTest {
 protected:
  SLWCalibCommerceTaskState task;
};

// The sum is limited by the bound first and by the maximum last. In the total case 30 - 10 = 20 is
// raised to the bound 200 and then lowered to 60, so a negative step can still move the position
// up.
TEST_F(CommerceTaskProgress, AdvanceLimitsByTheBoundInTheDirectionOfTheStep) {
  task.fProgress = SLWCalibCommerceTaskState::kReportsProgress;
  struct Case {
    const char* what;
    int32_t maximum, position, delta, bound, expected;
  } cases[] = {
      {"a positive step stops at the bound", 100, 45, 10, 50, 50},
      {"a positive step under the bound", 100, 10, 5, 50, 15},
      {"a negative step stops at the bound", 100, 30, -10, 25, 25},
      {"a step of 0 is raised to the bound", 100, 30, 0, 40, 40},
      {"a negative bound counts as 0", 100, 3, -10, -5, 0},
      {"a positive step with a negative bound", 100, 3, 10, -5, 0},
      {"then lowered to the total", 60, 30, -10, 200, 60},
      {"unchanged", 100, 50, 10, 50, 50},
  };
  for (const Case& c : cases) {
    Prepare(c.maximum, c.position);
    task.AdvanceProgress(worker.get(), progressLink, c.delta, c.bound);
    EXPECT_EQ(dataSet->progress.position, c.expected) << c.what;
    const bool changed = c.expected != c.position;
    EXPECT_EQ(dataSet->progressWrites, changed ? 1 : 0) << c.what;
    // RelayWoken uses up the wake it reports, as the reset test below relies on, so each case
    // starts without one left over.
    int32_t seen = -1;
    EXPECT_EQ(RelayWoken(&seen), changed) << c.what;
  }
}

TEST_F(CommerceTaskProgress, ReportsOnlyWhereItsFlagsSay) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool intoRecord, intoHost;
  } cases[] = {
      {"no flags", 0, false, false},
      {"progress record", SLWCalibCommerceTaskState::kReportsProgress, true, false},
      {"process interface", SLWCalibCommerceTaskState::kReportsToProcessInterface, false, true},
      {"both",
       SLWCalibCommerceTaskState::kReportsProgress |
           SLWCalibCommerceTaskState::kReportsToProcessInterface,
       true, true},
  };
  for (const Case& c : cases) {
    task.fProgress = c.flags;
    // Record and host start at different values, 30 and 40, so a write to the wrong one shows. A
    // step of 20 gives 50 in the record, and 60 limited to 50 in the host.
    Prepare(100, 30, 40);
    task.AdvanceProgress(worker.get(), progressLink, 20, 50);
    EXPECT_EQ(dataSet->progress.position, c.intoRecord ? 50 : 30) << c.what;
    EXPECT_EQ(header.percent, c.intoHost ? 50 : 40) << c.what;
    int32_t seen = -1;
    EXPECT_EQ(RelayWoken(&seen), c.intoRecord) << c.what;
    task.ResetProgress(worker.get(), progressLink);
    EXPECT_EQ(dataSet->progress.position, c.intoRecord ? 0 : 30) << c.what;
    EXPECT_EQ(header.percent, c.intoHost ? 0 : 40) << c.what;
    // The count runs on from Prepare: one write for the advance and one for the reset.
    EXPECT_EQ(dataSet->progressWrites, c.intoRecord ? 2 : 0) << c.what;

    EXPECT_EQ(RelayWoken(&seen), c.intoRecord) << c.what;

    // A reset at 0 writes nothing and wakes nobody.
    task.ResetProgress(worker.get(), progressLink);
    EXPECT_EQ(dataSet->progressWrites, c.intoRecord ? 2 : 0) << c.what;
    EXPECT_FALSE(RelayWoken(&seen)) << c.what;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
