#include "core/export/task/export_scheduler.h"

#include <gtest/gtest.h>

#include "core/runtime/base/events.h"

namespace LWRunTimeEnvironement {
namespace {

// IDLE's step of a request the scheduler cannot start (here: its data set is not linked, so the
// request cannot even be read): the step is answered with -1. The tasks that run go on, and
// the scheduler with them; without any, it ends.
TEST(ExportScheduler, ARequestThatCannotStartFailsAloneAndTheRunningTasksGoOn) {
  for (const bool running : {true, false}) {
    CLWSA_CalibCommerce scheduler;
    scheduler.StoreStep(1);
    if (running) {
      SLWExportTaskSlot slot;
      slot.Clear();
      ASSERT_EQ(scheduler.vSlots.PushBack(slot), 1);
    }
    lw::SLWCompletion step;
    scheduler.cycle.heldCompletion = &step;  // the cycle of IDLE's step holds its completion
    int error = 0;
    int32_t answer = 1;
    const int kept = scheduler.HandleMessage(&error, &answer, 1, AM_TICK, 0);
    scheduler.cycle.heldCompletion = nullptr;
    EXPECT_EQ(answer, -1) << running;
    EXPECT_EQ(error, kErrExportLink) << running;
    EXPECT_EQ(kept, running ? 1 : 0) << "the scheduler ends only without tasks";
    EXPECT_EQ(scheduler.vSlots.count, running ? 1 : 0);
  }
}

// The factory's first tick carries no request: it prepares the run and starts nothing.
TEST(ExportScheduler, ATickWithoutARequestStartsNoTask) {
  CLWSA_CalibCommerce scheduler;
  scheduler.StoreStep(1);
  int error = 0;
  int32_t answer = 1;
  EXPECT_EQ(scheduler.HandleMessage(&error, &answer, 1, AM_TICK, 0), 1);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(scheduler.vSlots.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
