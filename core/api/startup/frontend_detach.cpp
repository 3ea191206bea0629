// The front-end object's part in the clean-up of an ended agent.
#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/events.h"

namespace lw {

// Runs two rounds, first the registered agents and then the device agents, with caller handed to
// both. Answers -2 when the agent is null, has no core or the completion cannot be created;
// otherwise 1, whatever the two rounds answer.
int SLWFrontendObject::DetachAgentEverywhere(LWRunTimeEnvironement::CLWAgent* agent,
                                             const LWRunTimeEnvironement::CLWAgent* caller,
                                             uint32_t timeout) {
  if (agent == nullptr || agent->core == nullptr) return -2;
  SLWCoreRuntime* runtime = agent->core;
  SLWCompletion completion;
  if (completion.Create(agent) != 1) return -2;
  completion.timeout = timeout;
  runtime->agentRegistry.PostToAllExcept(LWRunTimeEnvironement::AM_DETACH_AGENT,
                                         reinterpret_cast<intptr_t>(&completion), caller, timeout,
                                         nullptr);
  // Both rounds use the same completion, so it is reset before the second one starts.
  completion.Reset();
  runtime->deviceAgentRegistry.DetachFromAll(&completion, caller, timeout, nullptr);
  return 1;
}

}  // namespace lw
