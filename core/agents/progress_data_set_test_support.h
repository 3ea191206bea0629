#pragma once
// The least session data set for the progress tests of the schedulers and the agents they run:
// its progress channel, and how often it was written; and a fixture in which an agent moves the
// progress of a session's data set that a GUI relay watches.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/agents/data_set.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/records/session_progress_record.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement::testing {

class ProgressDataSet : public CLWDataSet {
 public:
  lw::SLWSessionProgress progress;
  int32_t progressWrites = 0;

  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) override {
    if (destination == nullptr || channel != kChannelProgress) return -1;
    std::memcpy(destination, &progress, sizeof(progress));
    return 1;
  }
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) override {
    if (channel != kChannelProgress) return -1;
    ++progressWrites;
    if (source == nullptr) {
      progress.Reset();
    } else {
      std::memcpy(&progress, source, sizeof(progress));
    }
    return 1;
  }
};

// A session agent that owns its data set, the agent that moves the progress through its own link
// (the session itself, or a worker: a step or a task), a GUI relay woken by those writes with the
// given mask, and the host's header bound to the runtime's process interface.
class ProgressLinkTest : public DataSetTest {
 protected:
  ProgressLinkTest(bool sessionDrives, int32_t relayMask)
      : driverAgent(sessionDrives ? nullptr : MakeAgent("PA_WORKER", kRoleProcessAgent)),
        driver(sessionDrives ? session.get() : driverAgent.get()),
        relayMask_(relayMask) {}

  void SetUp() override {
    ASSERT_EQ(dataSet->Start(nullptr), 1);
    driverLinks.Init(driver);
    relayLinks.Init(relay.get());
    progressLink = Subscribe(driverLinks, dataSet.get(), 0);
    relayLink = Subscribe(relayLinks, dataSet.get(), relayMask_);
    ASSERT_NE(progressLink, nullptr);
    ASSERT_NE(relayLink, nullptr);

    header.size = lw::kProcessInterfaceHeaderSize;
    lw::SLWProcessInterface& host = core.processInterface;
    host.pHeader = &header;
    host.headerLockEvent = lwos::CreateEvent(false, true);
    host.progressEvent = lwos::CreateEvent(false, false);
    host.bConnected = 1;
  }
  void TearDown() override {
    lw::SLWProcessInterface& host = core.processInterface;
    host.bConnected = 0;
    host.pHeader = nullptr;
    lwos::CloseHandle(host.headerLockEvent);
    lwos::CloseHandle(host.progressEvent);
    host.headerLockEvent = nullptr;
    host.progressEvent = nullptr;
  }

  // The session's record and the host's percentage in a known state, nobody woken yet.
  void Prepare(int32_t maximum, int32_t position, int32_t hostPercent = 0) {
    dataSet->progress = lw::SLWSessionProgress{};
    dataSet->progress.maximum = maximum;
    dataSet->progress.position = position;
    dataSet->progressWrites = 0;
    header.step = 0;
    header.stepValue = 0;
    header.percent = hostPercent;
    int32_t ignored = 0;
    RelayWoken(&ignored);
  }

  // Whether the relay was woken; a woken relay reads the position and gives its access back (a
  // relay left holding it would keep the next write waiting).
  bool RelayWoken(int32_t* seenPosition) {
    if (CountChanged(relay.get(), relayLink) == 0) return false;
    lw::SLWSessionProgress seen{};
    EXPECT_EQ(relayLink->Read(kChannelProgress, &seen), 1);
    EXPECT_EQ(relayLink->Unlock(), 1);
    *seenPosition = seen.position;
    return true;
  }

  std::unique_ptr<TestAgent> session = MakeAgent("SA_SESSION");
  std::unique_ptr<TestAgent> driverAgent;  // the worker, when the session does not drive
  TestAgent* driver;
  std::unique_ptr<TestAgent> relay = MakeAgent("IA_GUICTRLSTD_SESSION", kRoleInterfaceAgent);
  std::unique_ptr<ProgressDataSet> dataSet =
      MakeDataSet<ProgressDataSet>(session.get(), "SESSION_DS");
  SLWAgentLinks driverLinks;
  SLWAgentLinks relayLinks;
  CLWInterOb* progressLink = nullptr;
  CLWInterOb* relayLink = nullptr;
  lw::ProcessInterfaceHeader header{};

 private:
  int32_t relayMask_;
};

// A step or a task moving the progress of its session's data set.
class WorkerProgressTest : public ProgressLinkTest {
 protected:
  WorkerProgressTest() : ProgressLinkTest(false, kChangeOtherWrote) {}
  std::unique_ptr<TestAgent>& worker = driverAgent;
};

}  // namespace LWRunTimeEnvironement::testing
