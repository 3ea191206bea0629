// The test hook of the unload probe library (the core plus this file; never part of lumacore64):
// starts a scheduler whose handler blocks until the test lets it go.
#include <cstdint>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_registry.h"
#include "core/agents/scheduler_agent.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/lw_api.h"
#include "platform/os/sync.h"

namespace {

using LWRunTimeEnvironement::CLWAgent;

constexpr int32_t kBlockCode = 80;
constexpr uint32_t kTimeout = 10000;

// Set when the library's static objects are torn down: the library is being unloaded.
lwos::HANDLE g_unloaded = nullptr;

struct UnloadSignal {
  ~UnloadSignal() {
    if (g_unloaded != nullptr) lwos::SetEvent(g_unloaded);
  }
} g_unloadSignal;

class StuckScheduler : public LWRunTimeEnvironement::CLWSchedulerAgent {
 public:
  StuckScheduler(lwos::HANDLE entered, lwos::HANDLE release, bool quitWhenReleased)
      : entered_(entered), release_(release), quitWhenReleased_(quitWhenReleased) {
    type = 12;
  }
  int HandleMessage(int*, int32_t*, int32_t, int32_t code, intptr_t) override {
    if (code != kBlockCode) return 1;
    lwos::SetEvent(entered_);
    lwos::WaitForSingleObject(release_, lwos::INFINITE);
    if (quitWhenReleased_) PostMessage(this, LWRunTimeEnvironement::AM_QUIT, 0, nullptr, timeout);
    return 1;
  }

 private:
  lwos::HANDLE entered_;
  lwos::HANDLE release_;
  bool quitWhenReleased_;
};

}  // namespace

// Registers and starts a scheduler whose handler sets entered and blocks until release is set
// (then, with quitWhenReleased, it ends its own loop). unloaded (may be null) is set when the
// library is unloaded. The events belong to the caller. 1, or -1 when the agent did not start.
LW_API int32_t LWTestStartStuckAgent(lwos::HANDLE entered, lwos::HANDLE release,
                                     int32_t quitWhenReleased, lwos::HANDLE unloaded) {
  lw::SLWCoreRuntime* core = lw::GlobalCoreRuntime;
  if (core == nullptr || entered == nullptr || release == nullptr) return -1;
  g_unloaded = unloaded;
  auto* agent = new StuckScheduler(entered, release, quitWhenReleased != 0);
  LWRunTimeEnvironement::CLWSAP_Presenter param;
  param.core = core;
  param.timeout = kTimeout;
  if (!param.SetName("SA_STUCK") || core->frontend.NewEntityId(&param.entityId, kTimeout) != 1 ||
      agent->Create(&param) != 1) {
    CLWAgent::Destroy(agent);
    return -1;
  }
  int error = 0;
  if (core->agentRegistry.Add(agent, 0, kTimeout, &error) != 1) {
    CLWAgent::Destroy(agent);
    return -1;
  }
  if (CLWAgent::PostMessage(agent, LWRunTimeEnvironement::AM_ACTIVATE, 0, nullptr, kTimeout) != 1 ||
      CLWAgent::PostMessage(agent, kBlockCode, 0, nullptr, kTimeout) != 1) {
    return -1;
  }
  return 1;
}
