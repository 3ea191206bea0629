#include "core/agents/scheduler_agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/agent_test_support.h"
#include "core/agents/controller_stack.h"
#include "core/agents/create_params.h"
#include "core/agents/loop_test_support.h"
#include "core/api/core_runtime.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

using loop_testing::kGenerous;
using loop_testing::MessageWindow;
using loop_testing::Send;
using loop_testing::TestPassive;
using loop_testing::TestProcess;
using loop_testing::TestScheduler;
using testing_support::PrepareParam;
using testing_support::TestAgent;
using testing_support::TestRegistry;

intptr_t AsParameter(const CLWAgent* agent) {
  return reinterpret_cast<intptr_t>(agent);
}

size_t CountSeen(TestAgent& agent, int32_t code, intptr_t parameter) {
  size_t n = 0;
  for (const auto& seen : agent.Seen()) n += seen.code == code && seen.parameter == parameter;
  return n;
}

// A scheduler whose client-link decisions the test sets; they run on its thread, and the test
// reads what they saw after a synchronous message to it.
class LinkingScheduler : public TestScheduler {
 public:
  using TestScheduler::TestScheduler;
  int OnClientLinkRequest(int32_t* keep, int32_t, int*) override {
    *keep = 0;
    return acceptTakeOver;
  }
  int OnClientLinked(int32_t index, int32_t) override {
    linked.push_back(index);
    return 1;
  }
  int OnClientUnlinked(int32_t index, int32_t) override {
    unlinked.push_back(index);
    return 1;
  }
  int acceptTakeOver = 1;
  std::vector<int32_t> linked;
  std::vector<int32_t> unlinked;
};

class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    idle = std::make_unique<TestAgent>(kRoleScheduler, kRootSchedulerType);
    CLWAgentCreateParam param;
    ASSERT_TRUE(PrepareParam(&param, &runtime, kRootSchedulerName));
    ASSERT_EQ(idle->Create(&param), 1);
    int error = 0;
    ASSERT_EQ(idle->Start(&error), 1);
    ASSERT_EQ(idle->StartThread(), 1);
    ASSERT_EQ(Send(idle.get(), AM_ACTIVATE_WAIT), 1);
    registry.agents[kRootSchedulerName] = idle.get();
  }
  void TearDown() override {
    int error = -1;
    EXPECT_EQ(CLWAgent::Stop(idle.get(), kGenerous, &error), 1);
  }

  // A running, active scheduler.
  template <typename S = TestScheduler>
  std::unique_ptr<S> MakeScheduler(const char* name, int32_t type = 23) {
    auto scheduler = std::make_unique<S>(type);
    CLWAgentCreateParam param;
    EXPECT_TRUE(PrepareParam(&param, &runtime, name));
    EXPECT_EQ(scheduler->Create(&param), 1) << "error " << param.error;
    int error = 0;
    EXPECT_EQ(scheduler->Start(&error), 1);
    EXPECT_EQ(scheduler->StartThread(), 1);
    EXPECT_EQ(Send(scheduler.get(), AM_ACTIVATE_WAIT), 1);
    return scheduler;
  }

  // A process agent of the scheduler's step, running in cycles; the list owns it.
  TestProcess* AddProcess(CLWSchedulerAgent* scheduler, const char* name) {
    auto agent = std::make_unique<TestProcess>(30);
    CLWAgentCreateParam param;
    EXPECT_EQ(CLWAgent::InitAgentParam(name, &param, scheduler), 1);
    EXPECT_EQ(agent->Create(&param), 1) << "error " << param.error;
    agent->cycle.flags = 1;
    agent->onDestroy = [this](CLWAgent* gone) { destroyed.Add(gone->name); };
    int error = -1;
    EXPECT_EQ(scheduler->processAgents.AddAndStart(&error, agent.get()), 1) << "error " << error;
    return agent.release();
  }

  lw::SLWCoreRuntime runtime;
  TestRegistry registry;
  std::unique_ptr<TestAgent> idle;
  // Names of the destroyed agents, in order. An agent whose thread was abandoned is destroyed
  // on that thread when it leaves.
  class DestroyedLog {
   public:
    void Add(const char* name) {
      std::lock_guard<std::mutex> hold(mutex_);
      names_.emplace_back(name);
      changed_.notify_all();
    }
    // The names once there are at least count of them (or after a generous wait).
    std::vector<std::string> WaitFor(size_t count) {
      std::unique_lock<std::mutex> hold(mutex_);
      changed_.wait_for(hold, std::chrono::milliseconds(kGenerous),
                        [&] { return names_.size() >= count; });
      return names_;
    }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> names_;
  };
  DestroyedLog destroyed;
};

TEST_F(SchedulerTest, RunsAStepOfTwoProcessAgentsAndReportsEachEndOnce) {
  MessageWindow window;
  auto scheduler = MakeScheduler("SA_MULTICALIB");
  const intptr_t schedulerId = scheduler->entityId;
  ASSERT_EQ(scheduler->processAgents.SetMessageWindow(window.window, 1000), 1);
  TestProcess* finishing = AddProcess(scheduler.get(), "PA_GEOMETRICS_MC");
  TestProcess* failing = AddProcess(scheduler.get(), "PA_COLOR_MC");
  finishing->handler = [](int*, int32_t*, int32_t newCycle, int32_t code, intptr_t) {
    return code == AM_TICK && newCycle != 0 ? 0 : 1;  // its work is done after one cycle
  };
  failing->throwCode = AM_TICK;

  ASSERT_EQ(scheduler->processAgents.StartAll(kGenerous), 1);
  EXPECT_EQ(finishing->activity, kActivityActive);
  EXPECT_EQ(failing->activity, kActivityActive);
  auto received = window.Take();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, WM_LW_PROCESSES_STARTED);
  EXPECT_EQ(received[0].wParam, 1u);
  EXPECT_EQ(received[0].lParam, schedulerId);

  // The step is synchronous: both cycles have run when the answers are in. The lowest answer is
  // that of the agent whose work is done; the throwing handler leaves its answer at 1.
  lw::SLWCompletion step;
  ASSERT_EQ(step.Create(scheduler.get()), 1);
  step.timeout = kGenerous;
  EXPECT_EQ(scheduler->processAgents.SendToActive(AM_STEP, &step, kGenerous), 0);
  ASSERT_EQ(finishing->log.Count(AM_TICK), 1u);
  EXPECT_EQ(finishing->log.Entries()[0].newCycle, 1);
  EXPECT_EQ(failing->log.Count(AM_TICK), 1u);

  ASSERT_TRUE(scheduler->log.WaitForCode(kReportProcessEnded));
  ASSERT_TRUE(scheduler->log.WaitForCode(kReportProcessFailed));
  EXPECT_EQ(failing->exitCode, lw::kErrExceptionCaught);

  // A third agent whose loop throws: the scheduler hears 46 and tells IDLE with 15.
  TestProcess* crashing = nullptr;
  {
    auto agent = std::make_unique<TestProcess>(31);
    agent->throwInLoop = true;
    agent->onDestroy = [this](CLWAgent* gone) { destroyed.Add(gone->name); };
    CLWAgentCreateParam param;
    ASSERT_EQ(CLWAgent::InitAgentParam("PA_CALIBDEVSEL_MC", &param, scheduler.get()), 1);
    ASSERT_EQ(agent->Create(&param), 1);
    int error = -1;
    ASSERT_EQ(scheduler->processAgents.AddAndStart(&error, agent.get()), 1);
    crashing = agent.release();
  }
  ASSERT_TRUE(scheduler->log.WaitForCode(kReportProcessException));
  ASSERT_TRUE(idle->WaitForSeen(1, kGenerous));
  EXPECT_EQ(CountSeen(*idle, kReportChildException, AsParameter(crashing)), 1u);

  // Another scheduler's end report is not for this one; message 80 ends its workflow.
  ASSERT_EQ(CLWAgent::PostMessage(scheduler.get(), kReportInterfaceEnded, AsParameter(finishing),
                                  nullptr, 1000),
            1);
  scheduler->handler = [](int*, int32_t*, int32_t, int32_t code, intptr_t) {
    return code == 80 ? 0 : 1;
  };
  ASSERT_EQ(CLWAgent::PostMessage(scheduler.get(), 80, 0, nullptr, 1000), 1);
  ASSERT_TRUE(idle->WaitForSeen(2, kGenerous));
  EXPECT_EQ(CountSeen(*idle, kReportSchedulerEnded, AsParameter(scheduler.get())), 1u);
  EXPECT_EQ(scheduler->activity, kActivityInactive);

  // The step's agents are deleted when the scheduler stops.
  const intptr_t finishingId = AsParameter(finishing);
  const intptr_t failingId = AsParameter(failing);
  const intptr_t crashingId = AsParameter(crashing);
  int error = -1;
  EXPECT_EQ(CLWAgent::Stop(scheduler.get(), kGenerous, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(scheduler->lifeState, kLifeCreated);
  // Stopped twice: nothing more happens.
  EXPECT_EQ(CLWAgent::Stop(scheduler.get(), kGenerous, &error), 1);
  EXPECT_EQ(error, 0);

  // Every report arrived once; the agents were stopped and deleted newest first.
  const auto handled = scheduler->log.Entries();
  EXPECT_EQ(scheduler->log.Count(kReportProcessEnded), 1u);
  EXPECT_EQ(scheduler->log.Count(kReportProcessFailed), 1u);
  EXPECT_EQ(scheduler->log.Count(kReportProcessException), 1u);
  EXPECT_EQ(scheduler->log.Count(kReportInterfaceEnded), 0u);
  for (const auto& entry : handled) {
    if (entry.code == kReportProcessEnded) {
      EXPECT_EQ(entry.parameter, finishingId);
    } else if (entry.code == kReportProcessFailed) {
      EXPECT_EQ(entry.parameter, failingId);
    } else if (entry.code == kReportProcessException) {
      EXPECT_EQ(entry.parameter, crashingId);
    }
  }
  EXPECT_EQ(idle->Seen().size(), 2u);
  EXPECT_EQ(destroyed.WaitFor(3),
            (std::vector<std::string>{"PA_CALIBDEVSEL_MC", "PA_COLOR_MC", "PA_GEOMETRICS_MC"}));
  EXPECT_EQ(scheduler->processAgents.agents.count, 0);

  received = window.Take();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, WM_LW_PROCESSES_DEACTIVATED);
  EXPECT_EQ(received[0].wParam, 1u);
  EXPECT_EQ(received[1].message, WM_LW_PROCESSES_STOPPED);
  EXPECT_EQ(received[1].wParam, 1u);
  EXPECT_EQ(received[1].lParam, schedulerId);
}

TEST_F(SchedulerTest, AnAgentThatDoesNotStopInTimeIsTerminatedWith76) {
  auto scheduler = MakeScheduler("SA_SINGLECALIB", 22);
  TestProcess* stuck = AddProcess(scheduler.get(), "PA_THRESHOLD_SC");
  TestProcess* alsoStuck = AddProcess(scheduler.get(), "PA_AUTOBRIGHT_SC");
  ASSERT_EQ(scheduler->processAgents.StartAll(kGenerous), 1);
  // Still inside its handler when the stop gives up, however slowly the machine runs.
  stuck->stuckPastHalt = true;
  lwos::HANDLE entered = lwos::CreateEvent(true, false);
  for (TestProcess* agent : {stuck, alsoStuck}) {
    lwos::ResetEvent(entered);
    agent->entered = entered;
    agent->stuckCode = 81;
    ASSERT_EQ(CLWAgent::PostMessage(agent, 81, 0, nullptr, 1000), 1);
    ASSERT_EQ(lwos::WaitForSingleObject(entered, kGenerous), lwos::WAIT_OBJECT_0);
  }

  int error = 0;
  EXPECT_EQ(scheduler->processAgents.StopAgent(stuck, 50, &error), 1);
  EXPECT_EQ(error, lw::kErrThreadTerminated);
  EXPECT_EQ(stuck->threadHandle, nullptr);
  // Let go, the abandoned thread halts its agent itself.
  stuck->Unstick();
  EXPECT_EQ(stuck->WaitForThreadsGone(kGenerous), 1);
  EXPECT_EQ(stuck->lifeState, kLifeCreated);
  EXPECT_EQ(scheduler->processAgents.StopAgent(stuck, 50, &error), -1);
  EXPECT_EQ(error, lw::kErrAgentNotFound);
  CLWAgent::Destroy(stuck);
  EXPECT_EQ(destroyed.WaitFor(1), std::vector<std::string>{"PA_THRESHOLD_SC"});

  // Stopping all does not hang on the other one either.
  EXPECT_EQ(scheduler->processAgents.StopAll(50), 1);
  EXPECT_EQ(destroyed.WaitFor(2),
            (std::vector<std::string>{"PA_THRESHOLD_SC", "PA_AUTOBRIGHT_SC"}));
  EXPECT_EQ(CLWAgent::Stop(scheduler.get(), kGenerous, &error), 1);
  EXPECT_EQ(error, 0);
  lwos::CloseHandle(entered);
}

TEST_F(SchedulerTest, ProcessListRefusesNamesPostsStartMessagesAndForgetsLeavingAgents) {
  MessageWindow window;
  auto scheduler = MakeScheduler("SA_PRESENTER", 12);
  SLWProcessAgentList& list = scheduler->processAgents;
  ASSERT_EQ(list.SetMessageWindow(window.window, 1000), 1);

  // An empty list stops successfully.
  EXPECT_EQ(list.StopAll(kGenerous), 1);
  auto received = window.Take();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, WM_LW_PROCESSES_STOPPED);
  EXPECT_EQ(received[0].wParam, 1u);

  TestProcess* first = AddProcess(scheduler.get(), "PA_LWCORR_PRESENT");
  TestProcess* second = AddProcess(scheduler.get(), "PA_MANAGEDS_IDLE");
  {
    TestProcess twin(30);
    CLWAgentCreateParam param;
    ASSERT_EQ(CLWAgent::InitAgentParam("PA_LWCORR_PRESENT", &param, scheduler.get()), 1);
    ASSERT_EQ(twin.Create(&param), 1);
    int error = 0;
    EXPECT_EQ(list.AddAndStart(&error, &twin), 0);
    EXPECT_EQ(error, lw::kErrAlreadyRegistered);
    EXPECT_EQ(twin.lifeState, kLifeCreated);
  }
  int error = 0;
  EXPECT_EQ(list.AddAndStart(&error, first), 0);  // a listed agent is no longer only created
  EXPECT_EQ(error, lw::kErrBadRequest);

  CLWAgent* found = nullptr;
  EXPECT_EQ(list.FindByName("PA_MANAGEDS_IDLE", &found, &error), 1);
  EXPECT_EQ(found, second);
  EXPECT_EQ(list.FindById(&found, first->entityId, &error), 1);
  EXPECT_EQ(found, first);
  EXPECT_EQ(list.FindById(&found, 999999, &error), -1);
  EXPECT_EQ(error, lw::kErrAgentNotFound);
  char name[kEntityNameSize] = {};
  EXPECT_EQ(scheduler->GetProcessAgentName(name, second->entityId), 1);
  EXPECT_STREQ(name, "PA_MANAGEDS_IDLE");

  // Start messages go out in order once every agent is active.
  SLWAgentLinkEntry toFirst;
  toFirst.notifiedAgent = first;
  toFirst.code = 70;
  toFirst.flag = 1;
  SLWAgentLinkEntry disabled = toFirst;
  disabled.code = 71;
  disabled.flag = 0;
  SLWAgentLinkEntry toSecond = toFirst;
  toSecond.notifiedAgent = second;
  ASSERT_EQ(list.startMessages.PushBack(toFirst), 1);
  ASSERT_EQ(list.startMessages.PushBack(disabled), 1);
  ASSERT_EQ(list.startMessages.PushBack(toSecond), 1);
  ASSERT_EQ(list.StartAll(kGenerous), 1);
  ASSERT_TRUE(first->log.WaitForCode(70));
  ASSERT_TRUE(second->log.WaitForCode(70));
  EXPECT_EQ(first->log.Count(71), 0u);

  // The leaving agent's entries go before the others hear of it.
  SLWAgentLinkEntry request;
  request.registeringAgent = scheduler.get();
  request.keepingAgent = second;
  request.notifiedAgent = first;
  request.code = AM_TICK;
  ASSERT_EQ(list.linkRequests.PushBack(request), 1);
  request.notifiedAgent = scheduler.get();
  ASSERT_EQ(list.linkRequests.PushBack(request), 1);
  EXPECT_EQ(list.DetachAgent(first), 1);
  ASSERT_EQ(list.startMessages.count, 1);
  EXPECT_EQ(list.startMessages.data[0].notifiedAgent, second);
  ASSERT_EQ(list.linkRequests.count, 1);
  EXPECT_EQ(list.linkRequests.data[0].notifiedAgent, scheduler.get());

  received = window.Take();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, WM_LW_PROCESSES_STARTED);
  EXPECT_EQ(received[0].wParam, 1u);

  EXPECT_EQ(CLWAgent::Stop(scheduler.get(), kGenerous, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(destroyed.WaitFor(2),
            (std::vector<std::string>{"PA_MANAGEDS_IDLE", "PA_LWCORR_PRESENT"}));
}

// Sends AM_CLIENT_LINK_REQUEST from sender to target and returns the answer.
int SendLinkRequest(CLWAgent* sender, CLWAgent* target, SLWClientLinkRequest* request) {
  lw::SLWCompletion completion;
  EXPECT_EQ(completion.Create(sender), 1);
  completion.payload = request;
  completion.timeout = kGenerous;
  const int posted = CLWAgent::PostMessage(target, AM_CLIENT_LINK_REQUEST,
                                           reinterpret_cast<intptr_t>(&completion), nullptr, 1000);
  return posted == 1 ? completion.result : posted - 100;
}

TEST_F(SchedulerTest, ClientLinkMessagesPassControlOfASharedAgent) {
  auto first = MakeScheduler<LinkingScheduler>("SA_PRESENTER", 12);
  auto second = MakeScheduler<LinkingScheduler>("SA_NETPRESENTER", 13);
  auto relay = std::make_unique<TestPassive>(6);
  {
    CLWAgentCreateParam param;
    ASSERT_TRUE(PrepareParam(&param, &runtime, "GUICTRL_MC"));
    ASSERT_EQ(relay->Create(&param), 1);
    int error = 0;
    ASSERT_EQ(relay->Start(&error), 1);
    ASSERT_EQ(relay->StartThread(), 1);
    ASSERT_EQ(Send(relay.get(), AM_ACTIVATE_WAIT), 1);
  }
  const int32_t relayId = relay->entityId;
  // The first scheduler uses the relay and lets others take it over.
  SLWClientLinkRequest take;
  take.pController = first.get();
  take.fFlags = kControllerLetsTakeOver;
  ASSERT_EQ(SendLinkRequest(first.get(), relay.get(), &take), 1);
  SLWEntityRef peer;
  peer.bInUse = 1;
  peer.entityId = relayId;
  peer.entity = relay.get();
  peer.callerValue = kControllerLetsTakeOver;
  ASSERT_EQ(first->peers.peers.PushBack(peer), 1);

  // A scheduler without that peer in use cannot be asked for it.
  SLWClientLinkRequest wrong;
  wrong.word0 = relayId;
  wrong.pController = first.get();
  EXPECT_EQ(SendLinkRequest(first.get(), second.get(), &wrong), -1);
  EXPECT_EQ(wrong.error, lw::kErrAgentNotFound);

  // The second asks the first, which agrees: control passes and the first's entry is not in use.
  SLWClientLinkRequest handOver;
  handOver.word0 = relayId;
  handOver.pController = second.get();
  handOver.fFlags = kControllerLetsTakeOver;
  EXPECT_EQ(SendLinkRequest(second.get(), first.get(), &handOver), 1);
  EXPECT_EQ(handOver.error, 0);
  EXPECT_EQ(relay->parent, second.get());
  EXPECT_EQ(first->peers.peers.data[0].bInUse, 0);

  // Message 31 recomputes the entry and continues as 59 (not in use) for the handler.
  int32_t checked = relayId;
  EXPECT_EQ(Send(first.get(), AM_CHECK_PEER, &checked), 0);
  ASSERT_TRUE(first->log.WaitForCode(59));
  EXPECT_EQ(first->log.Entries().back().parameter, relayId);

  // Control comes back: the first keeps it and confirms itself as controller.
  SLWClientLinkRequest back;
  back.pController = first.get();
  back.fFlags = kControllerLetsTakeOver;
  ASSERT_EQ(SendLinkRequest(second.get(), relay.get(), &back), 1);
  ASSERT_EQ(CLWAgent::PostMessage(first.get(), AM_CLIENT_LINKED, relayId, nullptr, 1000), 1);
  EXPECT_EQ(Send(first.get(), 33), 1);  // answered after message 5
  EXPECT_EQ(first->linked, std::vector<int32_t>{0});
  EXPECT_EQ(first->peers.peers.data[0].bInUse, 1);
  EXPECT_EQ(relay->parent, first.get());

  // A refused take-over leaves control where it is.
  first->acceptTakeOver = 0;
  SLWClientLinkRequest refused;
  refused.word0 = relayId;
  refused.pController = second.get();
  EXPECT_EQ(SendLinkRequest(second.get(), first.get(), &refused), 0);
  EXPECT_EQ(refused.error, lw::kErrStartFailed);
  EXPECT_EQ(relay->parent, first.get());

  // The relay drops the first: its hook runs and the entry goes.
  ASSERT_EQ(CLWAgent::PostMessage(first.get(), AM_CLIENT_UNLINKED, relayId, nullptr, 1000), 1);
  EXPECT_EQ(Send(first.get(), 33), 1);
  EXPECT_EQ(first->unlinked, std::vector<int32_t>{0});
  EXPECT_EQ(first->peers.peers.count, 0);

  // While not active, message 61 marks a peer entry.
  SLWEntityRef marked;
  marked.entityId = 4242;
  ASSERT_EQ(second->peers.peers.PushBack(marked), 1);
  ASSERT_EQ(Send(second.get(), AM_DEACTIVATE_WAIT), 1);
  ASSERT_EQ(CLWAgent::PostMessage(second.get(), AM_MARK_PEER, 4242, nullptr, 1000), 1);
  EXPECT_EQ(Send(second.get(), 33), 1);
  EXPECT_EQ(second->peers.peers.data[0].bSecond, 1);
  EXPECT_EQ(second->log.Count(AM_MARK_PEER), 0u);

  int error = -1;
  EXPECT_EQ(CLWAgent::Stop(relay.get(), kGenerous, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(CLWAgent::Stop(first.get(), kGenerous, &error), 1);
  EXPECT_EQ(CLWAgent::Stop(second.get(), kGenerous, &error), 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
