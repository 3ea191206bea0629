// The two exports of direct rendering: a configuration for the direct-render scheduler (message
// 34) and a frame request for a display output (message 35), both waited for on the caller's
// thread.
#include "core/agents/agent.h"
#include "core/agents/agent_registry.h"
#include "core/agents/device_agent_registry.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/direct_renderer.h"
#include "core/api/startup/export_guard.h"

namespace {

using LWRunTimeEnvironement::CLWAgent;

// The pointer is tested before initialised is read, so both exports can call this before a runtime
// exists; a value other than exactly 1 counts as not started.
bool CoreStarted() {
  return lw::GlobalCoreRuntime != nullptr && lw::GlobalCoreRuntime->frontend.initialised == 1;
}

// Sends the synchronous message with payload to the agent found, waiting for its answer: the
// answer, or -1 with the error number in *error.
template <typename Find>
int SendWaited(Find&& find, int32_t code, void* payload, uint32_t timeout, int* error) {
  // The message carries only the address of this local object; the payload pointer and the
  // time-out travel inside it.
  lw::SLWCompletion completion;
  if (completion.Create(nullptr) != 1) {
    *error = lw::kErrCompletionCreateFailed;
    return -1;
  }
  completion.timeout = timeout;
  completion.payload = payload;
  int lookupError = 0;
  // The lookup comes in as a callable because one export searches agentRegistry and the other
  // deviceAgentRegistry. Its own error number is dropped: a null agent is reported as
  // kErrAgentNotFound whatever the cause.
  CLWAgent* agent = find(&lookupError);
  if (agent == nullptr) {
    *error = lw::kErrAgentNotFound;
    return -1;
  }
  int postError = 0;
  if (CLWAgent::PostMessage(agent, code, reinterpret_cast<intptr_t>(&completion), &postError,
                            timeout) != 1) {
    *error = lw::kErrPostFailed;
    return -1;
  }
  // *error is left alone here, so a caller that started it at 0 can tell an agent's own answer of
  // -1 from a message that was not delivered.
  return completion.result;
}

}  // namespace

LW_API int LWDirectRenderConfig(LWRunTimeEnvironement::SLWUMA_GUIDirectRenderConfig* config,
                                uint32_t timeout) {
  int ignored = 0;
  return lw::GuardExport(&ignored, -1, [&]() -> int {
    // Without a record there is nowhere to put an error number, so null gives a bare 0.
    if (config == nullptr) return 0;
    if (!CoreStarted()) {
      config->error = lw::kErrNotInitialised;
      return 0;
    }
    if ((config->tKind != LWRunTimeEnvironement::kDirectRenderConfigure &&
         config->tKind != LWRunTimeEnvironement::kDirectRenderRemove) ||
        config->idScheduler < 0) {
      config->error = lw::kErrBadRequest;
      return 0;
    }
    int error = 0;
    const int answer = SendWaited(
        [&](int* e) {
          return lw::GlobalCoreRuntime->agentRegistry.FindById(config->idScheduler, timeout, e);
        },
        LWRunTimeEnvironement::kAgentMsgDirectRenderConfig, config, timeout, &error);
    // Only a failure on the way to the scheduler is written here; after a delivered message the
    // field is not touched again.
    if (error != 0) config->error = error;
    return answer;
  });
}

LW_API int LWDirectRenderRequest(LWRunTimeEnvironement::SLWUMA_GUIDirectRenderRequest* request,
                                 uint32_t timeout) {
  using LWRunTimeEnvironement::kDirectRenderErrorOffset;
  using LWRunTimeEnvironement::SetDirectRenderWord;
  int ignored = 0;
  return lw::GuardExport(&ignored, -1, [&]() -> int {
    if (request == nullptr) return 0;
    if (!CoreStarted()) {
      SetDirectRenderWord(request, kDirectRenderErrorOffset, lw::kErrNotInitialised);
      return -1;
    }
    // Agent number 0 is accepted, while 0 counts as missing for the texture and the device. A
    // refused request posts no message.
    if (request->agentId < 0 || request->contentTexture == 0 || request->device == 0) {
      SetDirectRenderWord(request, kDirectRenderErrorOffset, lw::kErrBadRequest);
      return 0;
    }
    int error = 0;
    const int answer = SendWaited(
        [&](int* e) {
          return lw::GlobalCoreRuntime->deviceAgentRegistry.FindById(request->agentId, timeout, e);
        },
        LWRunTimeEnvironement::kAgentMsgDirectRender, request, timeout, &error);
    if (error != 0) SetDirectRenderWord(request, kDirectRenderErrorOffset, error);
    return answer;
  });
}
