// How posting and taking agent messages fail, how a message loop reports a queue lock it cannot
// get, and end reports that find no root scheduler.
#include <gtest/gtest.h>

#include <memory>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/loop_test_support.h"
#include "core/api/core_runtime.h"
#include "core/runtime/base/global_close_event.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

using testing_support::TestAgent;

constexpr uint32_t kWait = 5000;
// Lies outside the synchronous codes 17 to 42, so the parameters 1, 2 and 3 below travel as plain
// numbers and no post waits for an answer. It also differs from 105, which Dequeue would discard.
constexpr int32_t kCode = 150;

// Gives each test a started receiver without a loop, so queued messages stay put until the test
// takes them.
class PostErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The close event must exist when the agent's queue lock is made, so that its waits watch it.
    closeEventMade = lw::GlobalCloseEvent == nullptr;
    ASSERT_TRUE(lw::CreateGlobalCloseEvent());
    agent = MakeStarted("RECEIVER", kRoleInterfaceAgent, 5);
  }
  void TearDown() override {
    // The agent goes before the close event, which the waits on its queue lock watch.
    agent.reset();
    // An event that existed before SetUp is left to whoever made it.
    if (closeEventMade) lw::CloseGlobalCloseEvent();
  }

  // A created and started agent without a thread: the test takes its messages.
  std::unique_ptr<TestAgent> MakeStarted(const char* name, int32_t role, int32_t type) {
    auto made = std::make_unique<TestAgent>(role, type);
    CLWAgentCreateParam param;
    // EXPECT rather than ASSERT: a gtest ASSERT returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(testing_support::PrepareParam(&param, &runtime, name, kWait));
    EXPECT_EQ(made->Create(&param), 1) << param.error;
    int error = -1;
    EXPECT_EQ(made->Start(&error), 1) << error;
    return made;
  }

  int QueuedCount() { return agent->queue.Count(); }

  lw::SLWCoreRuntime runtime;
  std::unique_ptr<TestAgent> agent;
  bool closeEventMade = false;
};

// The three ways a wait for the queue lock ends without it: 0 for the time-out, -1 for the halt
// event and -1 for the close event, each with error 56. The test thread holds the lock itself, and
// its own posts still have to wait for it.
TEST_F(PostErrorsTest, AQueueLockNotObtainedGivesItsResultWithError56) {
  ASSERT_EQ(agent->queueLock.Wait(kWait), 1) << "the test holds the queue lock";
  int error = -1;
  EXPECT_EQ(CLWAgent::PostMessage(agent.get(), kCode, 0, &error, 30), 0) << "time-out";
  EXPECT_EQ(error, 56);

  ASSERT_TRUE(lwos::SetEvent(agent->haltEvent.event));
  error = -1;
  // The full kWait is allowed here, so -1 comes from the signalled event and not from a short
  // time-out.
  EXPECT_EQ(CLWAgent::PostMessage(agent.get(), kCode, 0, &error, kWait), -1) << "halt event";
  EXPECT_EQ(error, 56);
  // Reset so that the next case is ended by the close event alone.
  ASSERT_TRUE(lwos::ResetEvent(agent->haltEvent.event));

  ASSERT_TRUE(lwos::SetEvent(lw::GlobalCloseEvent));
  error = -1;
  EXPECT_EQ(CLWAgent::PostMessage(agent.get(), kCode, 0, &error, kWait), -1) << "close event";
  EXPECT_EQ(error, 56);
  ASSERT_TRUE(lwos::ResetEvent(lw::GlobalCloseEvent));

  // Taking a message waits for the queue lock with the agent's own time-out.
  agent->timeout = 30;
  int32_t code = 0;
  // Dequeue answers -1 even when the time ran out, where PostMessage gives 0: its own 0 means an
  // empty queue, as the last check shows.
  EXPECT_EQ(CLWAgent::Dequeue(agent.get(), &code, nullptr, nullptr), -1);
  agent->timeout = kWait;
  ASSERT_EQ(agent->queueLock.Set(), 1);
  EXPECT_EQ(QueuedCount(), 0) << "nothing was queued";
  EXPECT_EQ(CLWAgent::Dequeue(agent.get(), &code, nullptr, nullptr), 0) << "empty queue";
}

TEST_F(PostErrorsTest, AQueueThatCannotGrowOrAWakeUpThatFailsQueuesNothing) {
  ASSERT_EQ(CLWAgent::FlushQueue(agent.get(), kWait, true), 1);  // no storage left
  int error = -1;
  int posted = 0;
  {
    // Covers the post alone, so that gtest's own allocations are not made to fail.
    lw::testing_support::ScopedAllocationFailure noMemory;
    posted = CLWAgent::PostMessage(agent.get(), kCode, 1, &error, kWait);
  }
  EXPECT_EQ(posted, -2);
  EXPECT_EQ(error, 61);
  EXPECT_EQ(QueuedCount(), 0);
  EXPECT_EQ(agent->queueLock.Wait(0), 1) << "the queue lock was released";
  agent->queueLock.Set();

  // A wake-up event that cannot be signalled: the message is taken back.
  const int32_t wakeUpState = agent->wakeUpEvent.state.load();
  // The old state is put back before the checks, since the last post needs a working wake-up
  // event.
  agent->wakeUpEvent.state.store(0);
  error = -1;
  posted = CLWAgent::PostMessage(agent.get(), kCode, 2, &error, kWait);
  agent->wakeUpEvent.state.store(wakeUpState);
  EXPECT_EQ(posted, -2);
  EXPECT_EQ(error, 57);
  EXPECT_EQ(QueuedCount(), 0);
  EXPECT_EQ(agent->queueLock.Wait(0), 1) << "the queue lock was released";
  agent->queueLock.Set();

  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), kCode, 3, &error, kWait), 1);
  EXPECT_EQ(error, 0);
  int32_t code = 0;
  intptr_t parameter = 0;
  // The first message out carries 3, so neither the post with 1 nor the one with 2 left an entry
  // behind.
  ASSERT_EQ(CLWAgent::Dequeue(agent.get(), &code, &parameter, nullptr), 1);
  EXPECT_EQ(code, kCode);
  EXPECT_EQ(parameter, 3);
}

TEST_F(PostErrorsTest, ALoopThatCannotTakeItsMessageReportsTheFailureToItsParent) {
  auto parent = std::make_unique<TestAgent>(kRoleScheduler, 23);
  CLWAgentCreateParam parentParam;
  ASSERT_TRUE(testing_support::PrepareParam(&parentParam, &runtime, "SA_PARENT", kWait));
  ASSERT_EQ(parent->Create(&parentParam), 1);
  int error = -1;
  ASSERT_EQ(parent->Start(&error), 1);
  ASSERT_EQ(parent->StartThread(), 1);
  ASSERT_EQ(loop_testing::Send(parent.get(), AM_ACTIVATE_WAIT), 1);  // its handler sees reports

  auto process = std::make_unique<loop_testing::TestProcess>(30);
  CLWAgentCreateParam param;
  ASSERT_EQ(CLWAgent::InitAgentParam("PA_STEP", &param, parent.get()), 1);
  ASSERT_EQ(process->Create(&param), 1) << param.error;
  ASSERT_EQ(process->Start(&error), 1);
  ASSERT_EQ(process->StartThread(), 1);
  ASSERT_EQ(loop_testing::Send(process.get(), AM_ACTIVATE_WAIT), 1);  // its loop runs

  // The loop is woken while the test holds its queue lock: it cannot take the message.
  ASSERT_EQ(process->queueLock.Wait(kWait), 1);
  // Cuts the loop's wait for its queue lock short, so that its failure comes well within the kWait
  // allowed for the report.
  process->timeout = 50;
  ASSERT_EQ(process->wakeUpEvent.Set(), 1);
  bool reported = false;
  // Other messages may reach the parent first, so they are looked at in turn: with seen at 0 the
  // loop waits for one message and reads entry 0, then for two and reads entry 1. It ends at the
  // match or when no further message comes within kWait.
  for (size_t seen = 0; !reported && parent->WaitForSeen(seen + 1, kWait); ++seen) {
    const testing_support::SeenMessage message = parent->Seen()[seen];
    reported = message.code == kReportProcessFailed &&
               message.parameter == reinterpret_cast<intptr_t>(process.get());
  }
  EXPECT_TRUE(reported) << "the parent got report 45 with the process agent";
  EXPECT_EQ(process->exitCode, 56);
  ASSERT_EQ(process->queueLock.Set(), 1);
  process->timeout = kWait;

  // The loop goes on waiting and still takes messages.
  EXPECT_EQ(loop_testing::Send(process.get(), AM_ACTIVATE_WAIT), 1) << "the loop kept running";
  // The child is stopped while its parent still runs, as a process agent's end report goes to the
  // parent.
  EXPECT_EQ(CLWAgent::Stop(process.get(), kWait, &error), 1);
  EXPECT_EQ(CLWAgent::Stop(parent.get(), kWait, &error), 1);
}

TEST_F(PostErrorsTest, ReportsToIdleFailWithoutIdle) {
  const intptr_t self = reinterpret_cast<intptr_t>(agent.get());
  {
    testing_support::TestRegistry registry;  // holds no IDLE
    EXPECT_EQ(CLWAgent::ReportToIdle(kReportInterfaceFailed, self, false, 56, agent.get()), -1);
    EXPECT_EQ(CLWAgent::ReportToIdle(kReportInterfaceEnded, self, false, 7, agent.get()), -1);
    EXPECT_EQ(agent->exitCode, 7) << "an end report keeps its exit code";
    // The flag stays 0 after the failed report, and the same call succeeds once IDLE is
    // registered.
    EXPECT_EQ(agent->bEndReported, 0) << "not reported";

    auto idle = MakeStarted(kRootSchedulerName, kRoleScheduler, kRootSchedulerType);
    registry.agents[kRootSchedulerName] = idle.get();
    EXPECT_EQ(CLWAgent::ReportToIdle(kReportInterfaceEnded, self, false, 7, agent.get()), 1);
    EXPECT_EQ(agent->bEndReported, 1);
    // The repeat answers 1 without posting: the queue below yields one entry and then 0.
    EXPECT_EQ(CLWAgent::ReportToIdle(kReportInterfaceEnded, self, false, 7, agent.get()), 1)
        << "an end report goes once";
    int32_t code = 0;
    intptr_t parameter = 0;
    ASSERT_EQ(CLWAgent::Dequeue(idle.get(), &code, &parameter, nullptr), 1);
    EXPECT_EQ(code, kReportInterfaceEnded);
    EXPECT_EQ(parameter, self);
    EXPECT_EQ(CLWAgent::Dequeue(idle.get(), &code, &parameter, nullptr), 0);
    // idle was declared after registry and is destroyed before it; clearing the map first keeps it
    // from holding a dead pointer.
    registry.agents.clear();
  }
  EXPECT_EQ(lw::GetAgentRegistryAccess(), nullptr);
  EXPECT_EQ(CLWAgent::ReportToIdle(kReportInterfaceFailed, 0, false, 56, agent.get()), -1)
      << "no registry at all";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
