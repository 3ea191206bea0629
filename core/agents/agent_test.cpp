/*
 * Drives agents through creation, start, running, halt and release, and checks their message
 * queues and end reports, with a TestAgent as the concrete agent. The fixture hands out agents
 * that are either merely started, so that queued messages stay put and can be counted, or running
 * and activated, so that a loop takes them. Test and agent threads are brought into step by
 * synchronous messages, counts of seen messages and events. The exit code that Stop or CloseThread
 * hands back tells how a loop ended. Tests that look at reports install a TestRegistry, which
 * records states and finds agents by name.
 */
#include "core/agents/agent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/api/core_runtime.h"
#include "core/runtime/base/global_close_event.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

using testing_support::PrepareParam;
using testing_support::TestAgent;
using testing_support::TestRegistry;

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken

class AgentTest : public ::testing::Test {
 protected:
  // A created and started agent of the given role, its thread not yet running.
  std::unique_ptr<TestAgent> MakeStarted(const char* name, int32_t role = kRoleProcessAgent,
                                         int32_t type = 30, CLWAgent* parent = nullptr) {
    // The agent is heap-allocated because its address serves as its identity: links, reports and
    // the thread-local slot all compare that pointer.
    auto agent = std::make_unique<TestAgent>(role, type);
    CLWAgentCreateParam param;
    EXPECT_TRUE(PrepareParam(&param, &runtime, name));
    param.pParent = parent;
    EXPECT_EQ(agent->Create(&param), 1) << "error " << param.error;
    int error = -1;
    EXPECT_EQ(agent->Start(&error), 1);
    return agent;
  }
  // ... with its thread running and activated.
  std::unique_ptr<TestAgent> MakeRunning(const char* name, int32_t role = kRoleProcessAgent,
                                         int32_t type = 30, CLWAgent* parent = nullptr) {
    auto agent = MakeStarted(name, role, type, parent);
    EXPECT_EQ(agent->StartThread(), 1);
    // The loop answers this message only after Activate has returned, so the activity can be read
    // on the next line without a race.
    EXPECT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
    EXPECT_EQ(agent->activity, kActivityActive);
    return agent;
  }
  // Posts a synchronous message and returns the answer (or the post's failure).
  static int Send(CLWAgent* agent, int32_t code, void* payload = nullptr,
                  uint32_t timeout = kGenerous) {
    // The queue carries only the address of this local, so the post may not return while a loop
    // could still use it.
    lw::SLWCompletion completion;
    EXPECT_EQ(completion.Create(nullptr), 1);
    completion.payload = payload;
    completion.timeout = timeout;
    const int posted =
        CLWAgent::PostMessage(agent, code, reinterpret_cast<intptr_t>(&completion), nullptr, 1000);
    // A failed post is moved out of the range of handler answers: a time-out (0) becomes -100 and
    // a refused post (-2) becomes -102, so neither can pass for an answer of 0 or 1.
    return posted == 1 ? completion.result : posted - 100;
  }
  // Stop hands back the exit code of the thread through its error argument, also when the loop
  // ended earlier for another reason. The start value -1 shows up if nothing was written.
  static int StopAndExitCode(CLWAgent* agent, uint32_t timeout = kGenerous) {
    int error = -1;
    EXPECT_EQ(CLWAgent::Stop(agent, timeout, &error), 1);
    return error;
  }

  // Agents keep a pointer to this runtime. As a fixture member it outlives the agents, which are
  // locals of the test bodies.
  lw::SLWCoreRuntime runtime;
};

// Walks one scheduler through a whole life: start, activation, two messages, a changed wait value,
// deactivation, stop and release. The registry is declared before the agent, so it is still
// installed when the agent is destroyed.
TEST_F(AgentTest, RunsItsOwnThreadThroughItsWorkflow) {
  TestRegistry registry;
  auto agent = MakeStarted("PA_STEP", kRoleScheduler, 22);
  EXPECT_EQ(agent->lifeState, kLifeStarted);
  EXPECT_EQ(agent->waitValue, 3000u);
  ASSERT_EQ(agent->StartThread(), 1);
  EXPECT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
  EXPECT_EQ(agent->activity, kActivityActive);

  // The loop is idle in its wait here; the thread first calls this handler when it takes the
  // messages posted below.
  agent->handler = [&](int*, int32_t*, int32_t code, intptr_t) {
    if (code == 70) agent->NextStep();
    return 1;
  };
  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), 70, 0, nullptr, 1000), 1);
  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), 71, 0, nullptr, 1000), 1);
  // A message is recorded before its handler runs, so seeing 70 would not prove that NextStep was
  // called. Seeing 71 as well proves that the handler for 70 has returned. The activation does not
  // count, because Run answers it without calling HandleMessage.
  ASSERT_TRUE(agent->WaitForSeen(2, kGenerous));
  const auto seen = agent->Seen();
  EXPECT_EQ(seen[0].code, 70);
  EXPECT_EQ(seen[0].tlsAgent, agent.get()) << "the thread-local slot holds the running agent";
  EXPECT_EQ(agent->step, 1);
  EXPECT_EQ(agent->previousStep, 0);

  // The loop copies the value through the payload pointer before it answers, so a local variable
  // is enough.
  uint32_t wait = 250;
  EXPECT_EQ(Send(agent.get(), AM_SET_TIMEOUT, &wait), 1);
  EXPECT_EQ(agent->waitValue, 250u);
  EXPECT_EQ(Send(agent.get(), AM_DEACTIVATE_WAIT), 1);
  EXPECT_EQ(agent->activity, kActivityInactive);

  EXPECT_EQ(StopAndExitCode(agent.get()), 0);
  EXPECT_EQ(agent->lifeState, kLifeCreated) << "the thread halts the agent at its end";
  EXPECT_EQ(agent->threadHandle, nullptr);
  EXPECT_EQ(agent->Release(), 1);
  EXPECT_EQ(agent->lifeState, kLifeEmpty);

  // A scheduler reports its states and steps to the registry.
  auto has = [&](char what, int32_t value) {
    // Searches all the reports instead of expecting a position, so other reports in between do not
    // matter.
    for (const auto& report : registry.reports) {
      if (report.first == what && report.second == value) return true;
    }
    return false;
  };
  EXPECT_TRUE(has('l', kLifeStarted));
  EXPECT_TRUE(has('a', kActivityActive));
  EXPECT_TRUE(has('s', 1));
  EXPECT_TRUE(has('l', kLifeCreated));
}

TEST_F(AgentTest, StepsKeepThePreviousStepAndOnlySchedulersReportThem) {
  TestRegistry registry;
  TestAgent scheduler(kRoleScheduler, 23);
  // Setting step 4 and advancing gives step 5 with 4 kept as the previous step; the reset clears
  // both to 0.
  scheduler.SetStep(4);
  scheduler.NextStep();
  EXPECT_EQ(scheduler.step, 5);
  EXPECT_EQ(scheduler.previousStep, 4);
  ASSERT_FALSE(registry.reports.empty());
  EXPECT_EQ(registry.reports.back(), std::make_pair('s', 5));
  scheduler.ResetStep();
  EXPECT_EQ(scheduler.step, 0);
  EXPECT_EQ(scheduler.previousStep, 0);

  // Emptied so that the check below sees only what the process agent reports.
  registry.reports.clear();
  TestAgent process(kRoleProcessAgent, 30);
  process.NextStep();
  EXPECT_EQ(process.step, 1);
  EXPECT_TRUE(registry.reports.empty());
  // A fresh agent already has this activity, and setting the value it holds answers 0.
  EXPECT_EQ(process.SetActivity(kActivityNotRunning), 0) << "unchanged";
}

TEST_F(AgentTest, CreateRefusesWrongParameters) {
  {
    TestAgent agent(kRoleProcessAgent, 30);
    CLWParam wrongKind;
    // The kind tag names a data set, so Create refuses the parameter and the agent never leaves
    // kLifeEmpty.
    wrongKind.paramKind = kEntityKindDataSet;
    wrongKind.core = &runtime;
    ASSERT_TRUE(wrongKind.SetName("PA_X"));
    EXPECT_EQ(agent.Create(&wrongKind), -1);
    EXPECT_EQ(wrongKind.error, lw::kErrWrongParameterType);
    EXPECT_EQ(agent.lifeState, kLifeEmpty);
  }
  {
    // Subscription arrays of different lengths.
    TestAgent agent(kRoleProcessAgent, 30);
    CLWAgentCreateParam param;
    ASSERT_TRUE(PrepareParam(&param, &runtime, "PA_X"));
    ASSERT_EQ(param.vNotifyParams.PushBack(SLWNotifyParam{}), 1);
    EXPECT_EQ(agent.Create(&param), -1);
    EXPECT_EQ(param.error, lw::kErrBadRequest);
    EXPECT_EQ(agent.lifeState, kLifeEmpty);
    EXPECT_EQ(agent.entityId, -1) << "a refused agent is left empty";
  }
  {
    auto agent = MakeStarted("PA_X");
    CLWAgentCreateParam again;
    ASSERT_TRUE(PrepareParam(&again, &runtime, "PA_Y"));
    // A wrong life state answers 0, while the bad parameters above answer -1. Callers can tell the
    // two refusals apart without reading the error.
    EXPECT_EQ(agent->Create(&again), 0);
    EXPECT_EQ(again.error, lw::kErrWrongLifeState);
    int error = 0;
    EXPECT_EQ(agent->Start(&error), 0) << "a started agent cannot start again";
    EXPECT_EQ(error, lw::kErrWrongLifeState);
    // The refused calls must not have disturbed the started agent, so it still has to run and stop
    // normally.
    EXPECT_EQ(agent->StartThread(), 1);
    EXPECT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
    EXPECT_EQ(StopAndExitCode(agent.get()), 0);
    // The stopped thread halted its agent back to kLifeCreated, so a new thread needs another
    // Start first.
    EXPECT_EQ(agent->StartThread(), 0) << "only a started agent gets a thread";
  }
}

// A child takes its core and timeout from the parent and draws its own entity id. The parent needs
// no running thread for this.
TEST_F(AgentTest, InitAgentParamPreparesAChild) {
  auto parent = MakeStarted("SA_PARENT", kRoleScheduler, 22);
  CLWAgentCreateParam param;
  ASSERT_EQ(CLWAgent::InitAgentParam("PA_CHILD", &param, parent.get()), 1);
  EXPECT_STREQ(param.name, "PA_CHILD");
  EXPECT_EQ(param.pParent, parent.get());
  EXPECT_EQ(param.core, &runtime);
  EXPECT_EQ(param.timeout, parent->timeout);
  EXPECT_GT(param.entityId, parent->entityId) << "a new id from the core's pool";
  // 99 characters and a terminator: a valid string, but longer than a name may be. That gives -1,
  // while a missing name gives 0.
  char tooLong[100];
  std::fill(std::begin(tooLong), std::end(tooLong), 'n');
  tooLong[99] = 0;
  EXPECT_EQ(CLWAgent::InitAgentParam(tooLong, &param, parent.get()), -1);
  EXPECT_EQ(CLWAgent::InitAgentParam(nullptr, &param, parent.get()), 0);
  // A parent that was never created is still empty and cannot prepare a child.
  TestAgent empty(kRoleProcessAgent, 30);
  EXPECT_EQ(CLWAgent::InitAgentParam("PA_CHILD", &param, &empty), 0);
}

// --- thread ends -----------------------------------------------------------------------------

TEST_F(AgentTest, QuitEndsTheThreadWithZero) {
  auto agent = MakeRunning("PA_QUIT");
  EXPECT_EQ(StopAndExitCode(agent.get()), 0);
  // The agent keeps the exit code as well, so it can be read after the thread handle is gone.
  EXPECT_EQ(agent->exitCode, 0);
}

TEST_F(AgentTest, HaltReleasesTheLoopWithZero) {
  auto agent = MakeRunning("PA_HALTED");
  // The halt event ends the wait of the loop.
  EXPECT_EQ(agent->Halt(1000), 1);
  // The thread has to end before CloseThread reads its exit code. No quit was posted; the halt
  // alone brought the loop to its end.
  EXPECT_EQ(CLWAgent::WaitForThread(agent.get(), kGenerous), 1);
  int error = -1;
  EXPECT_EQ(CLWAgent::CloseThread(&error, agent.get()), 1);
  EXPECT_EQ(error, 0);
}

TEST_F(AgentTest, TheCloseEventReleasesTheLoopWithZero) {
  ASSERT_NE(lw::GlobalCloseEvent, nullptr);
  auto agent = MakeRunning("PA_CLOSED");
  // This event is shared by the whole process, so every loop that waits on it would end while it
  // is set. It is therefore reset right after the wait and before the assertion, which could leave
  // the test early and break the tests that follow.
  lwos::SetEvent(lw::GlobalCloseEvent);
  const int ended = CLWAgent::WaitForThread(agent.get(), kGenerous);
  lwos::ResetEvent(lw::GlobalCloseEvent);
  ASSERT_EQ(ended, 1);
  int error = -1;
  EXPECT_EQ(CLWAgent::CloseThread(&error, agent.get()), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(agent->lifeState, kLifeCreated);
}

TEST_F(AgentTest, APumpingWaitTimesOutForIdleTicks) {
  // No thread is started: the test calls WaitForMessage itself and sees its answers directly. An
  // expired wait gives 0, a message gives 1 and the halt event gives -1.
  auto agent = MakeStarted("IA_WINDOW", kRoleInterfaceAgent, 2);
  SLWAgentMessage message;
  int error = 0;
  EXPECT_EQ(agent->WaitForMessage(true, 20, &message, &error), 0);
  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), AM_TICK, 0, nullptr, 1000), 1);
  EXPECT_EQ(agent->WaitForMessage(true, kGenerous, &message, &error), 1);
  EXPECT_EQ(message.code, AM_TICK);
  EXPECT_EQ(agent->Halt(1000), 1);
  EXPECT_EQ(agent->WaitForMessage(true, kGenerous, &message, &error), -1)
      << "the halt event ends the wait";
}

TEST_F(AgentTest, ALoopOnAnAgentThatIsNoLongerStartedEndsWith10) {
  auto agent = MakeStarted("PA_LATE");
  // Run waits on this event before it reads the life state. Without it the loop might pass its
  // check before the Halt below, and would then end through the halt event with 0.
  lwos::HANDLE gate = lwos::CreateEvent(true, false);
  agent->gate = gate;
  ASSERT_EQ(agent->StartThread(), 1);
  EXPECT_EQ(agent->Halt(1000), 1);  // before the loop looked at the agent
  lwos::SetEvent(gate);
  EXPECT_EQ(CLWAgent::WaitForThread(agent.get(), kGenerous), 1);
  int error = -1;
  EXPECT_EQ(CLWAgent::CloseThread(&error, agent.get()), 1);
  EXPECT_EQ(error, lw::kErrAgentNotStarted);
  // Closed only after the thread has ended, because Run waits on this handle.
  lwos::CloseHandle(gate);
}

TEST_F(AgentTest, AFailedWaitEndsTheThreadWith57) {
  auto agent = MakeStarted("PA_NOWAKE");
  // Closed before the thread exists, so the very first wait of the loop fails instead of blocking.
  agent->wakeUpEvent.Close();
  ASSERT_EQ(agent->StartThread(), 1);
  EXPECT_EQ(CLWAgent::WaitForThread(agent.get(), kGenerous), 1);
  // The thread is already over, so Stop has nothing to end and hands back the code the thread left
  // behind.
  EXPECT_EQ(StopAndExitCode(agent.get()), lw::kErrWaitFailed);
}

TEST_F(AgentTest, AnExceptionLeavingTheLoopEndsWith113AndIsReported) {
  TestRegistry registry;
  // Schedulers and interface agents report to the agent registered as IDLE, whereas a process
  // agent reports to its parent. That is why only the process below gets one.
  auto idle = MakeRunning("IDLE", kRoleScheduler, kRootSchedulerType);
  registry.agents["IDLE"] = idle.get();
  auto scheduler = MakeRunning("SA_MULTICALIB", kRoleScheduler, 23);
  auto process = MakeRunning("PA_GEOMETRICS_MC", kRoleProcessAgent, 31, scheduler.get());
  auto device = MakeRunning("IA_DSH_CAM", kRoleInterfaceAgent, 5);

  // The order matters: the process must fail while its scheduler still runs to receive the report,
  // and the idle agent has to outlive all three.
  struct Case {
    TestAgent* failing;
    TestAgent* told;
    int32_t report;
  } cases[] = {{process.get(), scheduler.get(), kReportProcessException},
               {scheduler.get(), idle.get(), kReportSchedulerException},
               {device.get(), idle.get(), kReportInterfaceException}};
  // Number of reports the idle agent has taken in earlier rounds. The scheduler is told once, so
  // its report is at index 0. The idle agent is told twice: the scheduler's report is at index 0
  // and the device's at index 1.
  size_t idleSeen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing->name);
    // Run handles this code outside its exception guard, so the exception leaves the loop instead
    // of being turned into an answer.
    ASSERT_EQ(CLWAgent::PostMessage(c.failing, TestAgent::kEscapeCode, 0, nullptr, 1000), 1);
    const size_t before = c.told == idle.get() ? idleSeen : 0;
    ASSERT_TRUE(c.told->WaitForSeen(before + 1, kGenerous));
    const auto seen = c.told->Seen();
    EXPECT_EQ(seen[before].code, c.report);
    // The report carries the address of the failed agent, which is how the receiver knows whom it
    // is about.
    EXPECT_EQ(seen[before].parameter, reinterpret_cast<intptr_t>(c.failing));
    if (c.told == idle.get()) idleSeen = before + 1;
    EXPECT_EQ(CLWAgent::WaitForThread(c.failing, kGenerous), 1);
    EXPECT_EQ(StopAndExitCode(c.failing), lw::kErrExceptionCaught);
    EXPECT_EQ(c.failing->lifeState, kLifeCreated);
  }
  // The reports reached the idle agent as ordinary messages, so its own loop is unharmed and ends
  // with 0.
  EXPECT_EQ(StopAndExitCode(idle.get()), 0);
}

TEST_F(AgentTest, StopTerminatesALoopThatDoesNotAnswerWith76) {
  auto agent = MakeRunning("PA_STUCK");
  // Both events are manual-reset and start unset: one tells that the handler is running, the other
  // holds it there.
  lwos::HANDLE entered = lwos::CreateEvent(true, false);
  lwos::HANDLE release = lwos::CreateEvent(true, false);
  agent->handler = [&](int*, int32_t*, int32_t, intptr_t) {
    lwos::SetEvent(entered);
    lwos::WaitForSingleObject(release, kGenerous);
    return 1;
  };
  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), 80, 0, nullptr, 1000), 1);
  // Stop must meet the loop inside the handler. Otherwise the loop could take the quit in time and
  // end normally.
  ASSERT_EQ(lwos::WaitForSingleObject(entered, kGenerous), lwos::WAIT_OBJECT_0);
  // The handler blocks far longer than the 50 ms granted here, so Stop gives up on the thread and
  // drops its handle.
  EXPECT_EQ(StopAndExitCode(agent.get(), 50), lw::kErrThreadTerminated);
  EXPECT_EQ(agent->threadHandle, nullptr);
  // Nothing is halted beside a handler that still runs: the abandoned thread halts its agent
  // once its handler returns, and the agent outlives it.
  EXPECT_EQ(agent->lifeState, kLifeStarted);
  lwos::SetEvent(release);
  // The handler uses the local events by reference, so they may be closed only when no thread is
  // left in the agent's code.
  EXPECT_EQ(agent->WaitForThreadsGone(kGenerous), 1);
  EXPECT_EQ(agent->lifeState, kLifeCreated);
  lwos::CloseHandle(entered);
  lwos::CloseHandle(release);
}

TEST_F(AgentTest, AStopWhoseQuitCannotBePostedWaitsForTheLoopToEnd) {
  // The quit finds the queue locked (as it finds a loop that has begun to halt itself no longer
  // started): the halt request ends the loop, and the stop returns only after the thread halted
  // its agent.
  auto agent = MakeRunning("PA_ENDING");
  agent->timeout = 50;
  // The test thread holds the lock across the whole Stop, so the quit message cannot enter the
  // queue at any point.
  ASSERT_EQ(agent->queueLock.Wait(kGenerous), 1);
  int error = -1;
  EXPECT_EQ(CLWAgent::Stop(agent.get(), kGenerous, &error), 1);
  // The exact code is left open; what matters is that the thread ended by itself before Stop
  // returned.
  EXPECT_NE(error, lw::kErrThreadTerminated) << "the thread was abandoned";
  EXPECT_FALSE(agent->IsThreadInAgentCode());
  EXPECT_EQ(agent->lifeState, kLifeCreated);
  // Given back before the agent is destroyed, as its queue is still needed for the release.
  agent->queueLock.Set();
}

TEST_F(AgentTest, ThrowingHooksGive113) {
  auto agent = MakeStarted("PA_HOOKS");
  agent->throwOnActivate = true;
  int error = 0;
  // Without a loop nobody moves the activity from not running to inactive, which Run does at its
  // start, so the test sets it by hand.
  agent->activity = kActivityInactive;
  // A throwing hook is caught, gives -1 and leaves the agent inactive, so the same agent can be
  // activated again below.
  EXPECT_EQ(agent->Activate(&error), -1);
  EXPECT_EQ(error, lw::kErrExceptionCaught);
  EXPECT_EQ(agent->activity, kActivityInactive);

  agent->throwOnActivate = false;
  ASSERT_EQ(agent->Activate(&error), 1);
  agent->throwOnDeactivate = true;
  error = 0;
  // Here the hook fails too, but the agent still ends up inactive. A failing deactivation must not
  // leave it active.
  EXPECT_EQ(agent->Deactivate(&error), -1);
  EXPECT_EQ(error, lw::kErrExceptionCaught);
  EXPECT_EQ(agent->activity, kActivityInactive);

  TestAgent other(kRoleProcessAgent, 30);
  agent->throwOnDeactivate = false;
  ASSERT_EQ(agent->Activate(&error), 1);
  agent->throwOnLinkedEnded = true;
  agent->parent = &other;
  // The throwing hook makes the result -1, yet the link is already cleared, so no pointer to an
  // ended parent stays behind.
  EXPECT_EQ(agent->DetachAgent(&other), -1);
  EXPECT_EQ(agent->parent, nullptr) << "the parent is forgotten before the hook";
  EXPECT_EQ(agent->DetachAgent(nullptr), 0);
}

// --- messages ----------------------------------------------------------------------------------

std::vector<std::pair<int32_t, intptr_t>> Queued(CLWAgent* agent) {
  // Reads the queue without its lock, so it is meant for agents whose loop is not running. The
  // pairs come oldest first.
  std::vector<std::pair<int32_t, intptr_t>> entries;
  for (int32_t i = 0; i < agent->queue.Count(); ++i) {
    entries.emplace_back(agent->queue.At(i)->code, agent->queue.At(i)->parameter);
  }
  return entries;
}

// A post is dropped only if code and parameter both match the newest entry. So 3, 2, 3 all stay,
// because the second 3 is compared with 2. Of the five posts with code 60 and their parameters,
// only the first 7 and the first 8 stay.
TEST_F(AgentTest, MessagesQueueInOrderAndOnlyTheNewestIsComparedForDuplicates) {
  auto agent = MakeStarted("PA_QUEUE");
  auto post = [&](int32_t code, intptr_t parameter) {
    int error = -1;
    EXPECT_EQ(CLWAgent::PostMessage(agent.get(), code, parameter, &error, 1000), 1);
    // A dropped duplicate also answers 1 without an error, so the poster cannot tell it from a
    // queued message.
    EXPECT_EQ(error, 0);
  };
  post(3, 0);
  post(2, 0);
  post(3, 0);
  post(60, 7);
  post(60, 7);  // dropped
  post(60, 8);
  agent->cycle.flags = 1;
  post(60, 8);  // still dropped: the cycle word is not compared
  using E = std::vector<std::pair<int32_t, intptr_t>>;
  EXPECT_EQ(Queued(agent.get()), (E{{3, 0}, {2, 0}, {3, 0}, {60, 7}, {60, 8}}));

  int32_t code = -1;
  intptr_t parameter = -1;
  uint32_t cycleWord = 9;
  ASSERT_EQ(CLWAgent::Dequeue(agent.get(), &code, &parameter, &cycleWord), 1);
  EXPECT_EQ(code, 3);
  // This entry was posted before the flags were set to 1, so it still carries 0.
  EXPECT_EQ(cycleWord, 0u);

  // Once taken, the same message queues again.
  ASSERT_EQ(CLWAgent::FlushQueue(agent.get(), 1000, false), 1);
  post(60, 7);
  ASSERT_EQ(CLWAgent::Dequeue(agent.get(), &code, &parameter, &cycleWord), 1);
  EXPECT_EQ(cycleWord, 1u) << "the cycle flags at posting travel with the message";
  // The earlier 60/7 has been taken and the queue is empty, so there is nothing to compare with
  // and the message is queued.
  post(60, 7);
  EXPECT_EQ(Queued(agent.get()), (E{{60, 7}}));

  // The running loop then takes them in order.
  ASSERT_EQ(CLWAgent::FlushQueue(agent.get(), 1000, false), 1);
  ASSERT_EQ(agent->StartThread(), 1);
  ASSERT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
  // Ten different codes, so none is dropped as a duplicate, however fast the loop takes them.
  for (int32_t c = 60; c < 70; ++c) post(c, c);
  ASSERT_TRUE(agent->WaitForSeen(10, kGenerous));
  const auto seen = agent->Seen();
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(seen[i].code, 60 + i);
  EXPECT_EQ(StopAndExitCode(agent.get()), 0);
}

TEST_F(AgentTest, DequeueDiscardsCode105AndResetsAnEmptiedQueue) {
  auto agent = MakeStarted("PA_105");
  for (intptr_t p = 0; p < 3; ++p) {
    // The parameters 0, 1 and 2 differ, so the duplicate check keeps all three messages.
    ASSERT_EQ(CLWAgent::PostMessage(agent.get(), kDiscardedMessage, p, nullptr, 1000), 1);
  }
  int32_t code = 0;
  // A single call skips all three entries and then answers 0, as for an empty queue. Both indices
  // are back at 0 afterwards.
  EXPECT_EQ(CLWAgent::Dequeue(agent.get(), &code, nullptr, nullptr), 0);
  EXPECT_EQ(agent->queue.head, 0);
  EXPECT_EQ(agent->queue.tail, 0);
}

TEST_F(AgentTest, SynchronousMessagesWaitWithTheirTimeOut) {
  auto agent = MakeStarted("PA_SYNC");  // no loop: nobody answers
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  // This time-out limits the wait for the answer, not the 1000 passed to the post.
  completion.timeout = 30;
  const intptr_t parameter = reinterpret_cast<intptr_t>(&completion);
  EXPECT_EQ(CLWAgent::PostMessage(agent.get(), 24, parameter, nullptr, 1000), 0)
      << "the completion's time-out passed";
  // The completion ends with the poster's frame: no queue entry may keep it.
  ASSERT_EQ(agent->queue.Count(), 1);
  // The withdrawn message keeps its place but gets the code that Dequeue skips, so a loop started
  // later never touches the dead completion.
  EXPECT_EQ(agent->queue.At(0)->code, kDiscardedMessage);
  EXPECT_EQ(CLWAgent::PostMessage(agent.get(), 60, 7, nullptr, 1000), 1);
  EXPECT_EQ(CLWAgent::PostMessage(agent.get(), 60, 7, nullptr, 1000), 1)
      << "a dropped duplicate returns at once";
  // The withdrawn entry and one 60/7; the second 60/7 was dropped.
  EXPECT_EQ(agent->queue.Count(), 2);

  // A completion without event does not wait.
  lw::SLWCompletion noEvent;
  // The post returns while its message is still queued, so noEvent has to live until the loop
  // started below has taken it.
  EXPECT_EQ(
      CLWAgent::PostMessage(agent.get(), 25, reinterpret_cast<intptr_t>(&noEvent), nullptr, 1000),
      1);

  // A running loop answers.
  ASSERT_EQ(agent->StartThread(), 1);
  EXPECT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
  agent->handler = [](int*, int32_t* result, int32_t, intptr_t) {
    *result = 1;
    // Run answers with the smaller of the stored result and the return value: min(1, 0) = 0.
    return 0;
  };
  EXPECT_EQ(Send(agent.get(), 27), 0) << "the handler's result answers";
  EXPECT_EQ(StopAndExitCode(agent.get()), 0);
}

TEST_F(AgentTest, ATimedOutPostWhoseMessageIsBeingHandledWaitsForItsAnswer) {
  auto agent = MakeStarted("PA_SLOW_SYNC");
  ASSERT_EQ(agent->StartThread(), 1);
  EXPECT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
  // Set when the handler starts and when it finishes. They differ only while it is at work, so
  // equal flags after the post mean it did not return in the middle of the handling.
  std::atomic<bool> entered{false};
  std::atomic<bool> answered{false};
  // A handler that works far longer than the poster waits.
  agent->handler = [&](int*, int32_t* result, int32_t code, intptr_t) {
    if (code != 24) return 0;
    entered = true;
    // Nobody sets this event, so the wait simply lasts its 200 ms, twenty times the 10 ms the
    // poster grants.
    lwos::HANDLE work = lwos::CreateEvent(true, false);
    lwos::WaitForSingleObject(work, 200);
    lwos::CloseHandle(work);
    answered = true;
    *result = 1;
    return 0;
  };
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = 10;
  const int posted = CLWAgent::PostMessage(agent.get(), 24, reinterpret_cast<intptr_t>(&completion),
                                           nullptr, 1000);
  // Taken in time, the message was answered before the post returned; taken too late, it was
  // withdrawn and is never handled. Either way nothing holds the completion any more.
  EXPECT_EQ(answered.load(), entered.load()) << "the post returned while its message was handled";
  // 0 means the message was withdrawn, 1 that it was answered.
  EXPECT_TRUE(posted == 0 || posted == 1) << posted;
  EXPECT_EQ(StopAndExitCode(agent.get()), 0);
  // Checked again once the loop is gone, because a withdrawn message must not be handled late
  // either.
  EXPECT_EQ(answered.load(), entered.load());
}

TEST_F(AgentTest, HaltReleasesWaitingPostersWithZero) {
  auto agent = MakeStarted("PA_HALT_SYNC");
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  int posted = -5;
  // The post blocks until it is answered, so it needs its own thread while the test halts the
  // agent.
  std::thread poster([&] {
    posted = CLWAgent::PostMessage(agent.get(), 24, reinterpret_cast<intptr_t>(&completion),
                                   nullptr, 1000);
  });
  // The poster blocks once its message is queued; wait for that without sleeping.
  lw::SLWCompletion probe;
  ASSERT_EQ(probe.Create(nullptr), 1);
  // Polls under the queue lock until the message is in the queue. A halt before that would make
  // the post fail with -2 instead of releasing a waiting poster.
  for (;;) {
    ASSERT_EQ(agent->queueLock.Wait(kGenerous), 1);
    const bool queued = agent->queue.Count() == 1;
    agent->queueLock.Set();
    if (queued) break;
    std::this_thread::yield();
  }
  EXPECT_EQ(agent->Halt(1000), 1);
  poster.join();
  // The post counts as answered (1), and the answer itself is 0. Join comes first, because both
  // values are written for the poster's thread.
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(completion.result, 0);
  EXPECT_EQ(agent->queue.Count(), 0);
}

TEST_F(AgentTest, PostingToAnAgentThatIsNotStartedFailsAtOnce) {
  auto agent = MakeStarted("PA_GONE");
  ASSERT_EQ(agent->Halt(1000), 1);
  // An ordinary code and a synchronous one must both be refused, without waiting for the long
  // time-out or for an answer that no loop will give.
  struct Case {
    CLWAgent* target;
    int32_t code;
    int expectedError;
  } cases[] = {{agent.get(), 60, lw::kErrAgentNotStarted},
               {agent.get(), 24, lw::kErrAgentNotStarted},
               {nullptr, 24, lw::kErrBadArgument}};
  for (const Case& c : cases) {
    lw::SLWCompletion completion;
    ASSERT_EQ(completion.Create(nullptr), 1);
    int error = 0;
    EXPECT_EQ(CLWAgent::PostMessage(c.target, c.code, reinterpret_cast<intptr_t>(&completion),
                                    &error, kGenerous),
              -2);
    EXPECT_EQ(error, c.expectedError);
  }
  EXPECT_EQ(agent->queue.Count(), 0);
  // After the release the agent is empty instead of created, and posting is refused with the same
  // error.
  ASSERT_EQ(agent->Release(), 1);
  int error = 0;
  EXPECT_EQ(CLWAgent::PostMessage(agent.get(), 60, 0, &error, kGenerous), -2);
  EXPECT_EQ(error, lw::kErrAgentNotStarted);
  EXPECT_EQ(CLWAgent::Stop(nullptr, 10, &error), 0);
  EXPECT_EQ(error, lw::kErrBadArgument);
}

TEST_F(AgentTest, QueueMaintenanceRemovesTheMessagesItNames) {
  auto agent = MakeStarted("PA_MAINT");
  int link = 0;
  const intptr_t linkParam = reinterpret_cast<intptr_t>(&link);
  for (int32_t code : {53, 64, 63, 53, 64, 60, 53}) {
    // Code 53 carries the address of the link, the others the queue length at posting: 1, 2, 4 and
    // 5. Neighbouring entries thus differ and all seven are queued.
    const intptr_t parameter = code == 53 ? linkParam : agent->queue.Count();
    ASSERT_EQ(CLWAgent::PostMessage(agent.get(), code, parameter, nullptr, 1000), 1);
  }
  // Removes the three 53 entries that carry this link and leaves 64, 63, 64, 60. The second call
  // finds none and answers 0.
  EXPECT_EQ(CLWAgent::RemoveNotifyMessages(agent.get(), &link), 1);
  EXPECT_EQ(CLWAgent::RemoveNotifyMessages(agent.get(), &link), 0);
  // Takes out the 63 entry along with both 64 entries, so only 60 is left.
  EXPECT_EQ(CLWAgent::PurgeMessages64(agent.get()), 1);
  ASSERT_EQ(agent->queue.Count(), 1);
  EXPECT_EQ(agent->queue.Front()->code, 60);
  EXPECT_EQ(CLWAgent::PurgeMessages64(agent.get()), 0);
}

// --- end reports -----------------------------------------------------------------------------

TEST_F(AgentTest, EachAgentReportsItsEndOnce) {
  TestRegistry registry;
  auto idle = MakeRunning("IDLE", kRoleScheduler, kRootSchedulerType);
  registry.agents["IDLE"] = idle.get();
  auto scheduler = MakeRunning("SA_SINGLECALIB", kRoleScheduler, 22);
  // Never gets a thread: the reports are sent from the test thread and need only the agent itself.
  auto process = MakeStarted("PA_COLOR_SC", kRoleProcessAgent, 32, scheduler.get());

  EXPECT_EQ(CLWAgent::ReportToParent(process.get(), kReportProcessEnded, 0, false), 1);
  // The end was already reported, so the parent gets no second message, but the newer exit code 5
  // is still stored.
  EXPECT_EQ(CLWAgent::ReportToParent(process.get(), kReportProcessEnded, 5, false), 1);
  EXPECT_EQ(process->exitCode, 5);
  // A report to IDLE counts as the sender's own end when it names the sender. The report further
  // down names the process and is therefore passed on.
  const intptr_t self = reinterpret_cast<intptr_t>(scheduler.get());
  EXPECT_EQ(CLWAgent::ReportToIdle(kReportSchedulerEnded, self, false, 0, scheduler.get()), 1);
  EXPECT_EQ(CLWAgent::ReportToIdle(kReportSchedulerFailed, self, false, 64, scheduler.get()), 1);
  EXPECT_EQ(scheduler->exitCode, 64);
  // A report that is not about the sender's own end is always passed on.
  EXPECT_EQ(CLWAgent::ReportToIdle(kReportChildException, reinterpret_cast<intptr_t>(process.get()),
                                   false, 0, scheduler.get()),
            1);
  // A synchronous message behind the reports shows that each loop took them all.
  EXPECT_EQ(Send(scheduler.get(), 40), 1);
  EXPECT_EQ(Send(idle.get(), 40), 1);
  auto codes = [](TestAgent* agent) {
    std::vector<int32_t> result;
    for (const auto& m : agent->Seen()) result.push_back(m.code);
    return result;
  };
  // Two end reports were made for each agent, yet one arrived; 40 comes last because the queue
  // keeps its order.
  EXPECT_EQ(codes(scheduler.get()), (std::vector<int32_t>{kReportProcessEnded, 40}));
  EXPECT_EQ(codes(idle.get()),
            (std::vector<int32_t>{kReportSchedulerEnded, kReportChildException, 40}));

  // Activation starts a new life of reports; a report with deactivation deactivates first.
  auto quiet = MakeStarted("SA_QUIET", kRoleScheduler, 22);
  int error = 0;
  ASSERT_EQ(quiet->Activate(&error), 1);
  EXPECT_EQ(CLWAgent::ReportToIdle(kReportSchedulerFailed, reinterpret_cast<intptr_t>(quiet.get()),
                                   true, 52, quiet.get()),
            1);
  EXPECT_EQ(quiet->activity, kActivityInactive);
  EXPECT_EQ(quiet->exitCode, 52);
  EXPECT_EQ(quiet->bEndReported, 1);
  // Activation clears the mark, so this agent could report its next end again.
  ASSERT_EQ(quiet->Activate(&error), 1);
  EXPECT_EQ(quiet->bEndReported, 0);

  registry.agents.clear();
  EXPECT_EQ(CLWAgent::ReportToIdle(kReportChildException, reinterpret_cast<intptr_t>(process.get()),
                                   false, 0, scheduler.get()),
            -1)
      << "without IDLE";
  TestAgent orphan(kRoleProcessAgent, 30);
  // An agent without a parent has nobody to report to, which gives -1.
  EXPECT_EQ(CLWAgent::ReportToParent(&orphan, kReportProcessFailed, 45, false), -1);
}

TEST_F(AgentTest, AnnounceEndTellsNotifiedAgentsAndTheParentOnce) {
  auto parent = MakeStarted("SA_P", kRoleScheduler, 22);
  auto other = MakeStarted("PA_B");
  auto agent = MakeStarted("PA_A", kRoleProcessAgent, 30, parent.get());
  SLWAgentLinkEntry entry{parent.get(), other.get(), agent.get(), kNotifyAtCycleEnd, 48, 0, 0};
  ASSERT_EQ(agent->notifyLinks.Toggle(&entry), 1);
  // The same agent is now linked under two selectors, yet it must hear of the end only once.
  entry.listSelector = kNotifyAtCycleStart;
  ASSERT_EQ(agent->notifyLinks.Toggle(&entry), 1);
  EXPECT_EQ(CLWAgent::AnnounceEnd(agent.get(), 67, false), 1);
  EXPECT_EQ(agent->exitCode, 67);
  for (CLWAgent* told :
       {static_cast<CLWAgent*>(parent.get()), static_cast<CLWAgent*>(other.get())}) {
    using E = std::vector<std::pair<int32_t, intptr_t>>;
    // The message carries the entity id, not the address, so the receiver can use it even when the
    // agent is gone. Neither receiver has a loop, so the messages stay queued and can be compared.
    EXPECT_EQ(Queued(told), (E{{AM_OWNER_ENDING, agent->entityId}}));
  }
  TestAgent alone(kRoleProcessAgent, 30);
  // No links and no parent: there is nobody to tell, and the answer is -1.
  EXPECT_EQ(CLWAgent::AnnounceEnd(&alone, 0, false), -1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
