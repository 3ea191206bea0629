#include "core/agents/agent_kinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "core/agents/agent_test_support.h"
#include "core/agents/controller_stack.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/scheduler_agent.h"
#include "core/api/core_runtime.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

using loop_testing::Handler;
using loop_testing::kGenerous;
using loop_testing::MessageWindow;
using loop_testing::Send;
using loop_testing::TestActive;
using loop_testing::TestPassive;
using loop_testing::TestProcess;
using loop_testing::TestScheduler;
using testing_support::PrepareParam;
using testing_support::TestRegistry;

class AgentKindsTest : public ::testing::Test {
 protected:
  // Created and started with its loop running, not yet activated.
  // idleInterval: for active agents, set before the loop runs.
  template <typename A>
  std::unique_ptr<A> MakeRunning(const char* name, int32_t type, uint32_t cycleFlags = 0,
                                 int32_t idleInterval = -1) {
    auto agent = std::make_unique<A>(type);
    CLWAgentCreateParam param;
    EXPECT_TRUE(PrepareParam(&param, &runtime, name));
    EXPECT_EQ(agent->Create(&param), 1) << "error " << param.error;
    EXPECT_EQ(agent->lifeState, kLifeCreated);
    agent->cycle.flags = cycleFlags;
    int error = -1;
    EXPECT_EQ(agent->Start(&error), 1);
    EXPECT_EQ(agent->lifeState, kLifeStarted);
    if constexpr (std::is_base_of_v<CLWActiveAgent, A>) agent->idleInterval = idleInterval;
    EXPECT_EQ(agent->StartThread(), 1);
    // Answered only once the loop runs: an agent stopped before its thread got that far ends
    // with "not started" instead of 0.
    EXPECT_EQ(Send(agent.get(), AM_DEACTIVATE_WAIT), 1);
    return agent;
  }

  // A data set of owner's whose changes a trigger link hands on.
  static std::unique_ptr<testing::TestDataSet> MakeTriggerSet(CLWAgent* owner) {
    auto frames = std::make_unique<testing::TestDataSet>();
    CLWDataSetCreateParam param;
    EXPECT_EQ(CLWAgent::InitDataSetParam("DS_TRIGGER", &param, owner), 1);
    EXPECT_EQ(frames->Create(&param), 1) << "error " << param.error;
    EXPECT_EQ(frames->Start(nullptr), 1);
    return frames;
  }
  // A process agent that runs on ticks with a trigger link to frames, started and activated
  // (null when that failed).
  std::unique_ptr<TestProcess> MakeTriggerWorker(testing::TestDataSet* frames,
                                                 Handler handler = nullptr) {
    auto worker = std::make_unique<TestProcess>(31);
    worker->handler = std::move(handler);
    CLWAgentCreateParam param;
    SLWNotifyParam notify;
    notify.fMask = kChangeOwnerWrote;
    int error = 0;
    if (!PrepareParam(&param, &runtime, "PA_CONSUMER") || worker->Create(&param) != 1 ||
        worker->links.Connect(&error, frames, &notify, kLinkTrigger) != 1) {
      return nullptr;
    }
    worker->cycle.flags = 1;
    if (worker->Start(&error) != 1 || worker->StartThread() != 1 ||
        Send(worker.get(), AM_ACTIVATE_WAIT) != 1) {
      return nullptr;
    }
    return worker;
  }
  // The owner writes a word into frames and notifies.
  static void WriteAndNotify(CLWAgent* owner, testing::TestDataSet* frames) {
    const int32_t value = 7;
    ASSERT_EQ(frames->Lock(true, owner, kGenerous), 1);
    ASSERT_EQ(frames->WriteLocked(owner, testing::kWordChannel, &value), 1);
    ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner, frames, nullptr, true), 1);
  }

  static int StopAndExitCode(CLWAgent* agent) {
    int error = -1;
    EXPECT_EQ(CLWAgent::Stop(agent, kGenerous, &error), 1);
    return error;
  }

  lw::SLWCoreRuntime runtime;
  TestRegistry registry;
};

TEST_F(AgentKindsTest, ActiveAgentTicksWhileIdleInCycles) {
  auto agent = MakeRunning<TestActive>("IA_OS_INFO", 1, 1, 5);
  ASSERT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
  ASSERT_TRUE(agent->log.WaitForCount(AM_TICK, 3));
  for (const auto& entry : agent->log.Entries()) {
    EXPECT_EQ(entry.code, AM_TICK);
    EXPECT_EQ(entry.parameter, 0);
    EXPECT_EQ(entry.newCycle, 1);
  }
  EXPECT_EQ(StopAndExitCode(agent.get()), 0);
  EXPECT_EQ(agent->idleInterval, -1);
}

TEST_F(AgentKindsTest, FileLoaderTicksWithMessage52) {
  auto agent = MakeRunning<TestActive>("IA_FILE_LOADER", kFileLoaderType, 0, 5);
  ASSERT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
  ASSERT_TRUE(agent->log.WaitForCount(kFileLoaderTick, 2));
  EXPECT_EQ(agent->log.Count(AM_TICK), 0u);
  EXPECT_EQ(agent->log.Entries()[0].parameter, -1);
  EXPECT_EQ(StopAndExitCode(agent.get()), 0);
}

TEST_F(AgentKindsTest, ActiveAgentDispatchesWindowMessagesOfItsThread) {
  auto agent = MakeRunning<TestActive>("IA_IMG_DISP", 2);
  std::unique_ptr<MessageWindow> window;
  lwos::HANDLE arrived = lwos::CreateEvent(false, false);
  agent->onActivate = [&](int*) {
    window = std::make_unique<MessageWindow>();
    window->arrived = arrived;
    return window->window != nullptr ? 1 : -1;
  };
  agent->onDeactivate = [&](int*) {
    window.reset();
    return 1;
  };
  ASSERT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
  // The idle interval is infinite: only the window message can wake the loop.
  ASSERT_TRUE(lwos::PostMessage(window->window, lwos::WM_USER + 77, 5, 6));
  ASSERT_EQ(lwos::WaitForSingleObject(arrived, kGenerous), lwos::WAIT_OBJECT_0);
  ASSERT_EQ(window->received.size(), 1u);
  EXPECT_EQ(window->received[0].message, lwos::WM_USER + 77);
  EXPECT_EQ(window->received[0].wParam, 5u);
  EXPECT_EQ(agent->log.Count(AM_TICK), 0u);
  // Agent messages still arrive between the window messages.
  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), 70, 0, nullptr, 1000), 1);
  ASSERT_TRUE(agent->log.WaitForCode(70));
  EXPECT_EQ(StopAndExitCode(agent.get()), 0);
  EXPECT_EQ(window, nullptr);
  lwos::CloseHandle(arrived);
}

// What each kind answers to the synchronous codes while it is not active.
TEST_F(AgentKindsTest, InactiveAgentsAnswerWhatTheyCannotServe) {
  struct Case {
    int32_t code;
    int32_t process, active, passive, scheduler;
  };
  const Case cases[] = {
      {AM_STEP, 0, 0, 0, 0},
      {24, 0, 0, 0, 0},
      {AM_SET_TIMEOUT, -1, 1, 1, -1},
      {27, -1, 0, 0, -1},
      {28, -1, 0, -1, -1},
      {33, 1, 1, 1, 1},
      {34, -1, -1, -1, 0},
      {35, -1, -1, -1, -1},
      {36, -1, -1, -1, 1},
      {37, -1, -1, -1, 0},
      {40, 0, 0, 0, -1},
      {AM_DEACTIVATE_WAIT, 1, 1, 1, 1},
      {AM_CHECK_PEER, -1, -1, -1, -1},
  };
  auto process = MakeRunning<TestProcess>("PA_CALIBDEVSEL_SC", 30);
  auto active = MakeRunning<TestActive>("IA_DSH_CAM", 5);
  auto passive = MakeRunning<TestPassive>("GUICTRL_MC", 6);
  auto scheduler = MakeRunning<TestScheduler>("SA_NETCALIB", 27);
  CLWAgent* agents[] = {process.get(), active.get(), passive.get(), scheduler.get()};
  for (const Case& c : cases) {
    const int32_t expected[] = {c.process, c.active, c.passive, c.scheduler};
    for (int i = 0; i < 4; ++i) {
      int32_t payload = 1234;
      EXPECT_EQ(Send(agents[i], c.code, &payload), expected[i])
          << "code " << c.code << " to " << agents[i]->name;
      const int32_t status = c.code == 34 && i == 3 ? 10 : c.code == 35 && i == 1 ? 9 : 1234;
      EXPECT_EQ(payload, status) << "code " << c.code << " to " << agents[i]->name;
    }
  }
  EXPECT_EQ(active->waitValue, 1234u);
  EXPECT_EQ(process->waitValue, 3000u);
  for (CLWAgent* agent : agents) {
    EXPECT_EQ(agent->activity, kActivityInactive);
    EXPECT_EQ(Send(agent, AM_ACTIVATE_WAIT), 1);
    EXPECT_EQ(agent->activity, kActivityActive);
    // Cycles are off: a step opens none and is refused.
    EXPECT_EQ(Send(agent, AM_STEP), 0);
  }
  EXPECT_EQ(process->log.Count(AM_TICK) + active->log.Count(AM_TICK), 0u);
  for (CLWAgent* agent : agents) EXPECT_EQ(StopAndExitCode(agent), 0);
}

TEST_F(AgentKindsTest, HandlerResultsEndTheAgentAndAreReportedOnce) {
  auto idle = MakeRunning<TestScheduler>(kRootSchedulerName, kRootSchedulerType);
  registry.agents[kRootSchedulerName] = idle.get();
  ASSERT_EQ(Send(idle.get(), AM_ACTIVATE_WAIT), 1);

  auto passive = MakeRunning<TestPassive>("GUICTRLSTD_MC", 6);
  passive->throwCode = 33;
  ASSERT_EQ(Send(passive.get(), AM_ACTIVATE_WAIT), 1);
  // The completion keeps 1 although the handler threw; the agent fails with 113.
  EXPECT_EQ(Send(passive.get(), 33), 1);
  ASSERT_TRUE(idle->log.WaitForCode(kReportInterfaceFailed));
  EXPECT_EQ(passive->exitCode, lw::kErrExceptionCaught);
  EXPECT_EQ(passive->activity, kActivityInactive);

  auto active = MakeRunning<TestActive>("IA_IMG_DESKGRAB", 7);
  active->handler = [](int*, int32_t*, int32_t, int32_t code, intptr_t) {
    return code == 71 ? 0 : 1;
  };
  ASSERT_EQ(Send(active.get(), AM_ACTIVATE_WAIT), 1);
  active->step = 3;
  ASSERT_EQ(CLWAgent::PostMessage(active.get(), 71, 0, nullptr, 1000), 1);
  ASSERT_TRUE(idle->log.WaitForCode(kReportInterfaceEnded));
  EXPECT_EQ(active->step, 0);
  EXPECT_EQ(active->activity, kActivityInactive);
  // Being inactive now, it no longer handles the message that ended it.
  ASSERT_EQ(CLWAgent::PostMessage(active.get(), 71, 0, nullptr, 1000), 1);
  EXPECT_EQ(Send(active.get(), 33), 1);
  EXPECT_EQ(active->log.Count(71), 1u);

  EXPECT_EQ(StopAndExitCode(passive.get()), 0);
  EXPECT_EQ(StopAndExitCode(active.get()), 0);
  EXPECT_EQ(idle->log.Count(kReportInterfaceFailed), 1u);
  EXPECT_EQ(idle->log.Count(kReportInterfaceEnded), 1u);
  for (const auto& entry : idle->log.Entries()) {
    const CLWAgent* reporter = entry.code == kReportInterfaceFailed
                                   ? static_cast<CLWAgent*>(passive.get())
                                   : static_cast<CLWAgent*>(active.get());
    EXPECT_EQ(entry.parameter, reinterpret_cast<intptr_t>(reporter));
  }
  EXPECT_EQ(StopAndExitCode(idle.get()), 0);
}

TEST_F(AgentKindsTest, SharedAgentPassesControlAndEndsWithoutController) {
  auto idle = MakeRunning<TestScheduler>(kRootSchedulerName, kRootSchedulerType);
  registry.agents[kRootSchedulerName] = idle.get();
  ASSERT_EQ(Send(idle.get(), AM_ACTIVATE_WAIT), 1);
  auto relay = MakeRunning<TestPassive>("GUICTRL_MC", 6);
  EXPECT_EQ(relay->controllerStack.bInitialised, 1);
  EXPECT_EQ(relay->controllerStack.ownerId, relay->entityId);
  ASSERT_EQ(Send(relay.get(), AM_ACTIVATE_WAIT), 1);

  auto sendRequest = [&](CLWAgent* sender, CLWAgent* controller, SLWClientLinkRequest* request) {
    lw::SLWCompletion completion;
    EXPECT_EQ(completion.Create(sender), 1);
    completion.payload = request;
    completion.timeout = kGenerous;
    request->pController = controller;
    EXPECT_EQ(CLWAgent::PostMessage(relay.get(), AM_CLIENT_LINK_REQUEST,
                                    reinterpret_cast<intptr_t>(&completion), nullptr, 1000),
              1);
    return completion.result;
  };
  // Without controller the first scheduler takes control.
  SLWClientLinkRequest take;
  take.fFlags = kControllerLetsTakeOver;
  EXPECT_EQ(sendRequest(idle.get(), idle.get(), &take), 1);
  EXPECT_EQ(relay->parent, idle.get());
  EXPECT_EQ(relay->controllerStack.fControllerFlags, kControllerLetsTakeOver);
  // Only the controller may hand over.
  SLWClientLinkRequest foreign;
  EXPECT_EQ(sendRequest(relay.get(), nullptr, &foreign), -1);
  EXPECT_EQ(foreign.error, lw::kErrBadRequest);
  EXPECT_EQ(relay->parent, idle.get());
  // Giving control back with nobody waiting leaves the relay without controller: it ends.
  SLWClientLinkRequest giveBack;
  sendRequest(idle.get(), nullptr, &giveBack);
  ASSERT_TRUE(idle->log.WaitForCode(kReportInterfaceEnded));
  EXPECT_EQ(relay->parent, nullptr);
  EXPECT_EQ(relay->activity, kActivityInactive);

  EXPECT_EQ(StopAndExitCode(relay.get()), 0);
  EXPECT_EQ(relay->Release(), 1);
  EXPECT_EQ(relay->controllerStack.bInitialised, 0);
  EXPECT_EQ(StopAndExitCode(idle.get()), 0);
}

// A cycle opened by a step waits for its trigger link: the handler sees the tick without a new
// cycle, and the cycle body runs when the data arrives.
TEST_F(AgentKindsTest, StepCycleWaitsForItsTriggerData) {
  auto owner = MakeRunning<TestProcess>("PA_PRODUCER", 30);
  auto frames = MakeTriggerSet(owner.get());
  auto worker = MakeTriggerWorker(frames.get());
  ASSERT_NE(worker, nullptr);

  ASSERT_EQ(CLWAgent::PostMessage(worker.get(), AM_STEP, 0, nullptr, 1000), 1);
  ASSERT_TRUE(worker->log.WaitForCode(AM_TICK));
  EXPECT_EQ(worker->log.Entries()[0].newCycle, 0);
  // The cycle is still open: another step is refused.
  EXPECT_EQ(Send(worker.get(), AM_STEP), 0);

  WriteAndNotify(owner.get(), frames.get());
  ASSERT_TRUE(worker->log.WaitForCode(AM_DATASET_CHANGED));
  const auto entries = worker->log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].newCycle, 1);
  EXPECT_EQ(entries[1].parameter, reinterpret_cast<intptr_t>(worker->links.links.head));
  // The cycle ended and gave the notified access back: the next step opens a new one. (The
  // handler logs the change before the loop closes the cycle, so the access is checked only once
  // the next step has been handled.)
  ASSERT_EQ(CLWAgent::PostMessage(worker.get(), AM_STEP, 0, nullptr, 1000), 1);
  ASSERT_TRUE(worker->log.WaitForCount(AM_TICK, 2));
  EXPECT_FALSE(worker->links.links.head->IsLocked());

  EXPECT_EQ(StopAndExitCode(worker.get()), 0);
  worker.reset();
  EXPECT_EQ(StopAndExitCode(owner.get()), 0);
}

// A change that comes while no tick opened a cycle is held for the next tick's cycle. When the
// agent then stops running on ticks (as a step does once camera frames alone drive it), that
// cycle never comes: the held change starts a cycle of its own and its access goes back, so
// the data set's writer is not locked out.
TEST_F(AgentKindsTest, AChangeHeldForTheNextTickStartsACycleOnceTheTicksStop) {
  constexpr int32_t kStopTicks = 900;
  auto owner = MakeRunning<TestProcess>("PA_PRODUCER", 30);
  auto frames = MakeTriggerSet(owner.get());
  CLWAgent* self = nullptr;
  auto worker = MakeTriggerWorker(frames.get(), [&](int*, int32_t*, int32_t, int32_t code,
                                                    intptr_t) {
    if (code == kStopTicks) {
      self->cycle.SetCyclicPending(false);
      self->CommitCycleFlags();
    }
    return 1;
  });
  ASSERT_NE(worker, nullptr);
  self = worker.get();
  CLWInterOb* link = worker->links.links.head;

  WriteAndNotify(owner.get(), frames.get());
  ASSERT_TRUE(worker->log.WaitForCode(AM_DATASET_CHANGED));
  EXPECT_EQ(worker->log.Entries().back().newCycle, 0) << "no tick opened a cycle";
  EXPECT_TRUE(link->IsLocked()) << "the access waits for the next tick's cycle";

  ASSERT_EQ(CLWAgent::PostMessage(worker.get(), kStopTicks, 0, nullptr, 1000), 1);
  ASSERT_TRUE(worker->log.WaitForCount(AM_DATASET_CHANGED, 2));
  EXPECT_EQ(worker->log.Entries().back().newCycle, 1);
  // Handled once the cycle before it ended.
  ASSERT_EQ(CLWAgent::PostMessage(worker.get(), kStopTicks + 1, 0, nullptr, 1000), 1);
  ASSERT_TRUE(worker->log.WaitForCode(kStopTicks + 1));
  EXPECT_FALSE(link->IsLocked());
  ASSERT_EQ(frames->Lock(true, owner.get(), 0), 1) << "the writer gets its data set";
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), frames.get(), nullptr, false), 1);

  EXPECT_EQ(StopAndExitCode(worker.get()), 0);
  worker.reset();
  EXPECT_EQ(StopAndExitCode(owner.get()), 0);
}

TEST_F(AgentKindsTest, DeferredStepWaitsUntilTheDeferFlagIsCleared) {
  auto agent = MakeRunning<TestProcess>("PA_MANUALMP_MC", 37, 1);
  agent->handler = [&](int*, int32_t*, int32_t, int32_t code, intptr_t) {
    if (code == 70) agent->bDefer = 1;
    if (code == 71) agent->bDefer = 0;
    return 1;
  };
  ASSERT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
  // Queued in this order, the step is handled last: it is re-posted while deferred.
  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), 70, 0, nullptr, 1000), 1);
  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), AM_STEP, 0, nullptr, 1000), 1);
  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), 71, 0, nullptr, 1000), 1);
  ASSERT_TRUE(agent->log.WaitForCode(AM_TICK));
  const auto entries = agent->log.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].code, 70);
  EXPECT_EQ(entries[1].code, 71);
  EXPECT_EQ(entries[2].newCycle, 1);
  EXPECT_EQ(StopAndExitCode(agent.get()), 0);
}

TEST_F(AgentKindsTest, RootSchedulerEndsItsLoopWhenActivationFails) {
  auto idle = MakeRunning<TestScheduler>(kRootSchedulerName, kRootSchedulerType);
  registry.agents[kRootSchedulerName] = idle.get();
  idle->onActivate = [](int* error) {
    *error = 99;
    return -1;
  };
  EXPECT_EQ(Send(idle.get(), AM_ACTIVATE_WAIT), -1);
  EXPECT_EQ(CLWAgent::WaitForThread(idle.get(), kGenerous), 1);
  EXPECT_EQ(idle->lifeState, kLifeCreated);
  int error = -1;
  EXPECT_EQ(CLWAgent::CloseThread(&error, idle.get()), 1);
  EXPECT_EQ(error, 0);
}

TEST_F(AgentKindsTest, CreateAndStartFollowTheLifeStates) {
  TestProcess agent(30);
  CLWAgentCreateParam param;
  ASSERT_TRUE(PrepareParam(&param, &runtime, "PA_BUBBLEINSPECT_MC"));
  int error = 0;
  EXPECT_EQ(agent.Start(&error), 0);
  EXPECT_EQ(error, lw::kErrWrongLifeState);
  ASSERT_EQ(agent.Create(&param), 1);
  EXPECT_EQ(agent.role, kRoleProcessAgent);
  EXPECT_EQ(agent.Create(&param), 0);
  EXPECT_EQ(param.error, lw::kErrWrongLifeState);
  ASSERT_EQ(agent.Start(&error), 1);
  EXPECT_EQ(agent.activity, kActivityNotRunning);
  // The loop of an agent that is not started ends at once with 10.
  EXPECT_EQ(agent.Halt(1000), 1);
  int32_t loopResult = 0;
  EXPECT_EQ(agent.Run(&loopResult, &error), 0);
  EXPECT_EQ(error, lw::kErrAgentNotStarted);
  EXPECT_EQ(agent.Release(), 1);
  EXPECT_EQ(agent.lifeState, kLifeEmpty);

  TestScheduler scheduler(22);
  EXPECT_EQ(scheduler.Create(nullptr), -1);
  CLWAgentCreateParam noCore;
  EXPECT_EQ(scheduler.Create(&noCore), -1);
  EXPECT_EQ(noCore.error, lw::kErrBadArgument);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
