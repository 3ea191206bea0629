#pragma once
// A small agent kind for the tests of the agent base: it creates and starts like the concrete
// kinds, runs a minimal message loop (quit, activation, deactivation, notification toggles, the
// wait value, subscriptions, and everything else to a handler the test supplies while active) and
// records what its handler saw. The full loops of the agent kinds are not part of the base.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/create_params.h"
#include "core/api/core_runtime.h"

namespace LWRunTimeEnvironement::testing_support {

struct SeenMessage {
  int32_t code;
  intptr_t parameter;
  void* tlsAgent;  // what GlobalTlsSlot held on the handler's thread
};

class TestAgent : public CLWAgent {
 public:
  using Handler = std::function<int(int* error, int32_t* result, int32_t code, intptr_t param)>;

  TestAgent(int32_t agentRole, int32_t agentType);
  ~TestAgent() override;

  int Create(CLWParam* param) override;
  int Start(int* error) override;
  int Halt(uint32_t timeout) override;
  int Release() override;
  int Run(int32_t* loopResult, int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  int OnActivate(int* error) override;
  int OnDeactivate(int* error) override;
  int OnLinkedAgentEnded(CLWAgent* agent) override;

  // Waits until the handler has seen count messages; false after timeout milliseconds.
  bool WaitForSeen(size_t count, uint32_t timeout);
  std::vector<SeenMessage> Seen();

  Handler handler;                  // default: answer 1
  std::function<int()> onActivate;  // the activation hook's work, when set; its result
  bool throwOnActivate = false;     // the hooks throw
  bool throwOnDeactivate = false;
  bool throwOnLinkedEnded = false;
  // The handler throws for this code, and that exception leaves the loop unguarded.
  static constexpr int32_t kEscapeCode = 99;
  lwos::HANDLE gate = nullptr;  // when set, the loop waits for it before it starts

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenMessage> seen_;
};

// A stand-in for the agent registry: agents by name, and the reports of schedulers.
class TestRegistry : public lw::AgentRegistryAccess {
 public:
  TestRegistry();
  ~TestRegistry() override;
  CLWAgent* FindByName(const char* name) override;
  int ReportLifeState(int32_t value, int32_t id) override;
  int ReportActivity(int32_t value, int32_t id) override;
  int ReportStep(int32_t step, int32_t id) override;

  std::map<std::string, CLWAgent*> agents;
  std::vector<std::pair<char, int32_t>> reports;  // 'l' life state, 'a' activity, 's' step

 private:
  lw::AgentRegistryAccess* previous_;
};

// Fills param for an agent of the runtime: name, a new id, core object, time-out.
bool PrepareParam(CLWAgentCreateParam* param, lw::SLWCoreRuntime* runtime, const char* name,
                  uint32_t timeout = 5000);

// Starts the agent's own thread and activates it, waiting for the answer: 1 when the thread runs
// and took the activation, 0 otherwise.
int StartActivatedThread(TestAgent* agent, uint32_t timeout);

}  // namespace LWRunTimeEnvironement::testing_support
