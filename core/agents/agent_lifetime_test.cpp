// An agent whose thread does not stop in time: the stop reports 76 within its time-out, the
// thread is abandoned, and the agent lives on, owned by that thread, until the thread leaves its
// code. Run these under AddressSanitizer too: a thread that ran in freed memory shows there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/agents/agent.h"
#include "core/agents/agent_list_registry.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/device_agent_registry.h"
#include "core/api/core_runtime.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

using testing_support::PrepareParam;
using testing_support::TestAgent;

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken
constexpr uint32_t kStopTimeout = 100;
// A stop with kStopTimeout that takes longer than this waited for the stuck thread.
constexpr auto kStopBound = std::chrono::milliseconds(5000);

// Tells when it is destroyed, and on which thread; notes any halt that runs while its handler
// is still inside.
class WatchedAgent : public TestAgent {
 public:
  WatchedAgent() : TestAgent(kRoleProcessAgent, 30) {
    destroyed = lwos::CreateEvent(true, false);
    entered = lwos::CreateEvent(true, false);
  }
  ~WatchedAgent() override {
    destroyedOnItsThread->store(
        lw::GlobalTlsSlot == nullptr && lwos::GetCurrentThreadId() == agentThread.load(),
        std::memory_order_release);
    lwos::CloseHandle(entered);
    // Last: the test may go on the moment it is set.
    lwos::SetEvent(destroyed);
  }
  int Halt(uint32_t timeout) override {
    if (inHandler.load(std::memory_order_acquire)) haltBesideHandler->store(true);
    return TestAgent::Halt(timeout);
  }
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override {
    if (code != kBlockCode)
      return TestAgent::HandleMessage(error, result, newCycle, code, parameter);
    agentThread.store(lwos::GetCurrentThreadId());
    inHandler.store(true, std::memory_order_release);
    lwos::SetEvent(entered);
    block();
    inHandler.store(false, std::memory_order_release);
    return 1;
  }

  static constexpr int32_t kBlockCode = 80;
  std::function<void()> block;  // runs inside the handler of kBlockCode
  lwos::HANDLE entered = nullptr;
  lwos::HANDLE destroyed = nullptr;  // owned by the test: it outlives the agent
  // Results that outlive the agent, owned by the test.
  std::shared_ptr<std::atomic<bool>> destroyedOnItsThread = std::make_shared<std::atomic<bool>>();
  std::shared_ptr<std::atomic<bool>> haltBesideHandler = std::make_shared<std::atomic<bool>>();

 private:
  std::atomic<bool> inHandler{false};
  std::atomic<uint32_t> agentThread{0};
};

// A way for a handler to block that nothing but the test ends.
struct Blocker {
  const char* name;
  std::function<void()> (*make)(int* fds, lwos::HANDLE event);
  void (*release)(int* fds, lwos::HANDLE event);
};

const Blocker kBlockers[] = {
    {"an event that is set only after the stop",
     [](int*, lwos::HANDLE event) -> std::function<void()> {
       return [event] { lwos::WaitForSingleObject(event, lwos::INFINITE); };
     },
     [](int*, lwos::HANDLE event) { lwos::SetEvent(event); }},
    {"a kernel read on a pipe nobody writes",
     [](int* fds, lwos::HANDLE) -> std::function<void()> {
       const int readEnd = fds[0];
       return [readEnd] {
         char byte = 0;
         while (read(readEnd, &byte, 1) < 0) {
         }
       };
     },
     [](int* fds, lwos::HANDLE) {
       const char byte = 1;
       ASSERT_EQ(write(fds[1], &byte, 1), 1);
     }},
};

class AgentLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds), 0);
    release = lwos::CreateEvent(true, false);
  }
  void TearDown() override {
    close(fds[0]);
    close(fds[1]);
    lwos::CloseHandle(release);
  }

  // A running, active agent whose handler of kBlockCode blocks as the blocker says.
  WatchedAgent* MakeBlocked(const Blocker& blocker) {
    auto* agent = new WatchedAgent();
    agent->block = blocker.make(fds, release);
    CLWAgentCreateParam param;
    EXPECT_TRUE(PrepareParam(&param, &runtime, "PA_STUCK"));
    EXPECT_EQ(agent->Create(&param), 1) << "error " << param.error;
    return agent;
  }
  static void StartAndBlock(WatchedAgent* agent) {
    int error = -1;
    ASSERT_EQ(agent->Start(&error), 1);
    ASSERT_EQ(agent->StartThread(), 1);
    Block(agent);
  }
  static void Block(WatchedAgent* agent) {
    lwos::ResetEvent(agent->entered);
    ASSERT_EQ(CLWAgent::PostMessage(agent, AM_ACTIVATE, 0, nullptr, kGenerous), 1);
    ASSERT_EQ(CLWAgent::PostMessage(agent, WatchedAgent::kBlockCode, 0, nullptr, kGenerous), 1);
    ASSERT_EQ(lwos::WaitForSingleObject(agent->entered, kGenerous), lwos::WAIT_OBJECT_0);
  }

  lw::SLWCoreRuntime runtime;
  int fds[2] = {-1, -1};
  lwos::HANDLE release = nullptr;
};

TEST_F(AgentLifetimeTest, AStuckAgentPassesToItsThreadWhichFreesItWhenItLeaves) {
  for (const Blocker& blocker : kBlockers) {
    SCOPED_TRACE(blocker.name);
    WatchedAgent* agent = MakeBlocked(blocker);
    StartAndBlock(agent);
    const lwos::HANDLE destroyed = agent->destroyed;
    const auto onItsThread = agent->destroyedOnItsThread;
    const auto haltBeside = agent->haltBesideHandler;

    int error = -1;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(StopAndDeleteAgent(agent, kStopTimeout, &error), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - before, kStopBound);
    EXPECT_EQ(error, lw::kErrThreadTerminated);
    // The handler is still inside: the agent must still exist.
    EXPECT_EQ(lwos::WaitForSingleObject(destroyed, 0), static_cast<uint32_t>(lwos::WAIT_TIMEOUT));

    blocker.release(fds, release);
    ASSERT_EQ(lwos::WaitForSingleObject(destroyed, kGenerous), lwos::WAIT_OBJECT_0)
        << "the abandoned thread did not free its agent";
    EXPECT_TRUE(onItsThread->load());
    EXPECT_FALSE(haltBeside->load()) << "the agent was halted beside its running handler";
    lwos::CloseHandle(destroyed);
    lwos::ResetEvent(release);
  }
}

TEST_F(AgentLifetimeTest, AStuckAgentCannotBeRestartedBeforeItsThreadLeft) {
  WatchedAgent* agent = MakeBlocked(kBlockers[0]);
  StartAndBlock(agent);
  int error = -1;
  EXPECT_EQ(CLWAgent::Stop(agent, kStopTimeout, &error), 1);
  EXPECT_EQ(error, lw::kErrThreadTerminated);
  // Neither a second thread nor a second start joins the abandoned one.
  EXPECT_EQ(agent->StartThread(), -1);
  EXPECT_EQ(agent->Start(&error), 0);

  lwos::SetEvent(release);
  ASSERT_EQ(agent->WaitForThreadsGone(kGenerous), 1);
  // The thread halted its agent on its way out; the owner may now run it again.
  EXPECT_EQ(agent->LoadLifeState(), kLifeCreated);
  EXPECT_FALSE(agent->haltBesideHandler->load());
  lwos::ResetEvent(release);
  StartAndBlock(agent);
  lwos::SetEvent(release);
  EXPECT_EQ(CLWAgent::Stop(agent, kGenerous, &error), 1);
  EXPECT_EQ(error, 0);
  const lwos::HANDLE destroyed = agent->destroyed;
  CLWAgent::Destroy(agent);
  EXPECT_EQ(lwos::WaitForSingleObject(destroyed, 0), lwos::WAIT_OBJECT_0)
      << "an agent whose thread has ended is deleted at once";
  lwos::CloseHandle(destroyed);
}

TEST_F(AgentLifetimeTest, DestroyingAnAgentThatWasNeverStoppedEndsItsThreadFirst) {
  // The handler is stuck while its owner lets go without a stop: the thread is abandoned on the
  // spot and takes the agent over.
  WatchedAgent* agent = MakeBlocked(kBlockers[0]);
  StartAndBlock(agent);
  const lwos::HANDLE destroyed = agent->destroyed;
  CLWAgent::Destroy(agent);
  EXPECT_EQ(lwos::WaitForSingleObject(destroyed, 0), static_cast<uint32_t>(lwos::WAIT_TIMEOUT));
  lwos::SetEvent(release);
  ASSERT_EQ(lwos::WaitForSingleObject(destroyed, kGenerous), lwos::WAIT_OBJECT_0);
  lwos::CloseHandle(destroyed);
}

TEST_F(AgentLifetimeTest, RegistryTeardownAbandonsAStuckAgentWithinItsBound) {
  WatchedAgent* agent = MakeBlocked(kBlockers[1]);
  const lwos::HANDLE destroyed = agent->destroyed;
  {
    auto registry = std::make_unique<SLWDeviceAgentRegistry>();
    int error = -1;
    ASSERT_EQ(registry->AddAndStart(agent, kGenerous, &error), 1) << "error " << error;
    Block(agent);
    const auto before = std::chrono::steady_clock::now();
    registry.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              std::chrono::milliseconds(kTeardownStopTimeout) + kStopBound);
  }
  EXPECT_EQ(lwos::WaitForSingleObject(destroyed, 0), static_cast<uint32_t>(lwos::WAIT_TIMEOUT));
  kBlockers[1].release(fds, release);
  ASSERT_EQ(lwos::WaitForSingleObject(destroyed, kGenerous), lwos::WAIT_OBJECT_0);
  lwos::CloseHandle(destroyed);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
