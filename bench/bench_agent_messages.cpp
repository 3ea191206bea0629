// A message round trip to an agent: the benchmark thread posts a synchronous message to an agent
// whose loop answers it on its own thread (post, queue, wake-up, take, answer, completion). The
// reference is the same request and answer handed over with a mutex and a condition variable.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/bench_ratio.h"
#include "core/agents/agent.h"
#include "core/agents/create_params.h"
#include "core/api/core_runtime.h"

namespace {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::SLWAgentMessage;

constexpr int32_t kEchoCode = 40;  // synchronous

// Answers every synchronous message with 1 and ends on the quit message.
class EchoAgent : public CLWAgent {
 public:
  EchoAgent() {
    role = LWRunTimeEnvironement::kRoleProcessAgent;
    type = 30;
  }
  int Run(int32_t* loopResult, int* error) override {
    *loopResult = -2;
    SetActivity(LWRunTimeEnvironement::kActivityInactive);
    for (;;) {
      SLWAgentMessage message;
      const int waited = WaitForMessage(false, lw::kInfiniteTimeout, &message, error);
      if (waited == -3) continue;
      if (waited != 1) return waited == -1 ? 1 : -1;
      if (message.code == LWRunTimeEnvironement::AM_QUIT) {
        *error = 0;
        *loopResult = 1;
        return 1;
      }
      if (LWRunTimeEnvironement::IsSynchronousCode(message.code) && message.parameter != 0) {
        reinterpret_cast<lw::SLWCompletion*>(message.parameter)->Signal(1);
      }
    }
  }
};

void AgentRoundTripOurs(benchmark::State& state) {
  lw::SLWCoreRuntime runtime;
  EchoAgent agent;
  LWRunTimeEnvironement::CLWAgentCreateParam param;
  param.core = &runtime;
  param.timeout = 5000;
  param.SetName("PA_ECHO");
  runtime.frontend.NewEntityId(&param.entityId, 5000);
  int error = 0;
  if (agent.Create(&param) != 1) {
    state.SkipWithError("Create failed");
    return;
  }
  agent.lifeState = LWRunTimeEnvironement::kLifeCreated;
  if (agent.Start(&error) != 1) {
    state.SkipWithError("Start failed");
    return;
  }
  agent.lifeState = LWRunTimeEnvironement::kLifeStarted;
  if (agent.StartThread() != 1) {
    state.SkipWithError("StartThread failed");
    return;
  }
  lw::SLWCompletion completion;
  completion.Create(nullptr);
  completion.timeout = 10000;
  const intptr_t parameter = reinterpret_cast<intptr_t>(&completion);
  for (auto _ : state) {
    if (CLWAgent::PostMessage(&agent, kEchoCode, parameter, &error, 5000) != 1 ||
        completion.result != 1) {
      state.SkipWithError("round trip failed");
      break;
    }
    completion.Reset();
  }
  CLWAgent::Stop(&agent, 10000, &error);
  agent.Release();
}

void AgentRoundTripRef(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  int pending = 0;  // 1: a request waits for its answer
  int answer = 0;
  bool stop = false;
  std::thread partner([&] {
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
      changed.wait(hold, [&] { return pending == 1 || stop; });
      if (stop) return;
      pending = 0;
      answer = 1;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> hold(mutex);
    answer = 0;
    pending = 1;
    changed.notify_all();
    changed.wait(hold, [&] { return answer == 1; });
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    stop = true;
  }
  changed.notify_all();
  partner.join();
}

BENCHMARK(AgentRoundTripOurs)->Name("AgentRoundTrip/ours")->UseRealTime();
BENCHMARK(AgentRoundTripRef)->Name("AgentRoundTrip/ref")->UseRealTime();

}  // namespace

LW_BENCHMARK_MAIN()
