// A calibration-set save reports its progress to a process-interface host that has a task
// running, when the request's extra 4 asks for it.
#include <gtest/gtest.h>

#include "core/api/calibset/calib_content_test_support.h"
#include "core/api/exports/process_interface.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

// Plugs a local header and two events into the runtime's process interface, so a test can play the
// host and read what a save wrote there. SetUp connects them after the base fixture is up, and
// TearDown unhooks them before the base goes down. The test then varies the task and the last
// extra value between saves.
class CalibSetProgressTest : public CalibSetFileTest {
 protected:
  void SetUp() override {
    CalibSetFileTest::SetUp();
    header.size = lw::kProcessInterfaceHeaderSize;
    lw::SLWProcessInterface& host = runtime.processInterface;
    host.pHeader = &header;
    host.headerLockEvent = lwos::CreateEvent(false, true);
    host.progressEvent = lwos::CreateEvent(false, false);
    host.bConnected = 1;
  }
  void TearDown() override {
    lw::SLWProcessInterface& host = runtime.processInterface;
    // The interface is disconnected and its header pointer cleared before the events close, so it
    // never refers to closed handles while marked connected.
    host.bConnected = 0;
    host.currentTask = 0;
    host.pHeader = nullptr;
    lwos::CloseHandle(host.headerLockEvent);
    lwos::CloseHandle(host.progressEvent);
    host.headerLockEvent = host.progressEvent = nullptr;
    CalibSetFileTest::TearDown();
  }
  int SaveWithExtra4(int32_t extra4) {
    const int32_t extra[4] = {0, 0, 0, extra4};
    return idle->TransferCalibSetFile((folder / "progress.lws").c_str(), true, kContentRecords,
                                      extra, nullptr);
  }
  // Polls with a zero timeout, so an unset event gives false at once. A successful wait uses up
  // the signal, which the closing check relies on.
  bool Signalled() {
    return lwos::WaitForSingleObject(runtime.processInterface.progressEvent, 0) ==
           lwos::WAIT_OBJECT_0;
  }

  lw::ProcessInterfaceHeader header{};
};

TEST_F(CalibSetProgressTest, ASaveDuringATaskMovesTheHostsStepAndPercent) {
  ASSERT_NO_FATAL_FAILURE(PlantSet());
  runtime.processInterface.currentTask = lw::kIpcTaskLoadCalibSet;
  header.percent = 0;
  ASSERT_EQ(SaveWithExtra4(1), 1);
  EXPECT_EQ(header.step, 5);
  EXPECT_EQ(header.percent, 100);
  EXPECT_TRUE(Signalled());

  // Without extra 4, or without a task, the header is left alone.
  header.step = 0;
  header.percent = 0;
  ASSERT_EQ(SaveWithExtra4(0), 1);
  EXPECT_EQ(header.percent, 0);
  runtime.processInterface.currentTask = 0;
  ASSERT_EQ(SaveWithExtra4(1), 1);
  EXPECT_EQ(header.percent, 0);
  // One check covers both silent saves, since a signal from either would still be pending.
  EXPECT_FALSE(Signalled());
}

}  // namespace
}  // namespace LWRunTimeEnvironement
