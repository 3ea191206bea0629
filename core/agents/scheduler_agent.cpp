/*
 * Carries a scheduler through its life cycle and passes control of shared interface agents from
 * one scheduler to another. The life-cycle methods extend those of CLWAgent with the process agent
 * list and the guarded hooks of the concrete class; Create and Start run the base step first, Halt
 * and Release run it last. The link handlers work on the peer list: they find an entry by agent
 * id, let the concrete class decide where its hook applies, and send the interface agent a link
 * request. In an entry, bInUse tells that this scheduler has control and bSecond that it waits to
 * regain it.
 */
#include "core/agents/scheduler_agent.h"

#include <algorithm>
#include <cstring>

#include "core/agents/agent_kinds.h"
#include "core/agents/agent_loop.h"
#include "core/agents/create_params.h"
#include "core/agents/device_agent_registry.h"
#include "core/agents/runtime_services.h"

namespace LWRunTimeEnvironement {

namespace steps = lw::agent_kind_steps;

CLWSchedulerAgent::CLWSchedulerAgent() {
  role = kRoleScheduler;
}

CLWSchedulerAgent::~CLWSchedulerAgent() {
  steps::Dispose(this);
}

bool CLWSchedulerAgent::IsRootScheduler() const {
  return type == kRootSchedulerType;
}

int CLWSchedulerAgent::Create(CLWParam* param) {
  if (param == nullptr) return -1;
  if (lifeState != kLifeEmpty) {
    param->error = lw::kErrAgentNotStarted;
    return 0;
  }
  if (param->core == nullptr) {
    param->error = lw::kErrBadArgument;
    return -1;
  }
  // Checked before anything is created, so a wrong parameter class needs no Release.
  if (ownParamType != -1 && !IsParamOfType(param, ownParamType)) {
    param->error = lw::kErrWrongParameterType;
    return -1;
  }
  const int created = CLWAgent::Create(param);
  if (created != 1) return created;
  // An error of 0 leaves param->error alone, so a number the hook itself wrote there survives.
  auto fail = [&](int error) {
    if (error != 0) param->error = error;
    Release();
    return -1;
  };
  if (processAgents.Init(this) != 1) return fail(lw::kErrBindListsFailed);
  int error = 0;
  if (RunGuarded([&] { return OnPreCreate(param); }, &error) != 1) return fail(error);
  if (RunGuarded([&] { return OnCreate(param); }, &error) != 1) return fail(error);
  SetLifeState(kLifeCreated);
  return 1;
}

int CLWSchedulerAgent::Start(int* error) {
  if (CLWAgent::Start(error) != 1) {
    Halt(timeout);
    return -1;
  }
  // The && skips RegisterGuiControls when OnStart did not return 1.
  const bool hooked = RunGuarded([&] { return OnStart(error); }, error) == 1 &&
                      RunGuarded([&] { return RegisterGuiControls(error); }, error) == 1;
  // Set even after a failed hook, so that the Halt below finds a started scheduler.
  SetLifeState(kLifeStarted);
  if (!hooked) {
    Halt(timeout);
    return -1;
  }
  SetActivity(kActivityNotRunning);
  return 1;
}

int CLWSchedulerAgent::Halt(uint32_t haltTimeout) {
  // Any answer but 1 from the list counts as -1. The later steps run all the same, and the lowest
  // result wins: 1, 0 and 1 give 0.
  int result = processAgents.StopAll(haltTimeout) == 1 ? 1 : -1;
  result = std::min(result, steps::HaltStarted(this));
  return std::min(result, CLWAgent::Halt(haltTimeout));
}

int CLWSchedulerAgent::Release() {
  int result = steps::ReleaseHook(this);
  result = std::min(result, processAgents.Close(timeout));
  return std::min(result, CLWAgent::Release());
}

// The process agents are deactivated even when the base step fails.
int CLWSchedulerAgent::Deactivate(int* error) {
  const int result = CLWAgent::Deactivate(error);
  return std::min(result, processAgents.DeactivateAll(timeout));
}

int CLWSchedulerAgent::DetachAgent(CLWAgent* agent) {
  if (agent == nullptr) return 0;
  const int listed = processAgents.DetachAgent(agent);
  return std::min({listed, CLWAgent::DetachAgent(agent), 1});
}

int CLWSchedulerAgent::Run(int32_t* loopResult, int* error) {
  return RunAgentLoop(this, AgentLoopKind::kScheduler, nullptr, loopResult, error);
}

int CLWSchedulerAgent::OnPreCreate(CLWParam*) {
  return 1;
}

int CLWSchedulerAgent::RegisterGuiControls(int*) {
  return 1;
}

int CLWSchedulerAgent::OnClientLinkRequest(int32_t*, int32_t, int* error) {
  if (error != nullptr) *error = 0;
  return -1;
}

// HandleClientLinked takes this -1 as a refusal, so a class without an override loses the peer
// when control comes to it.
int CLWSchedulerAgent::OnClientLinked(int32_t, int32_t) {
  return -1;
}

int CLWSchedulerAgent::OnClientUnlinked(int32_t, int32_t) {
  return -1;
}

int CLWSchedulerAgent::GetProcessAgentName(char (&nameOut)[kEntityNameSize], int32_t id) {
  if (lifeState != kLifeStarted) return 0;
  return processAgents.GetAgentName(nameOut, id);
}

int CLWSchedulerAgent::HandleClientLinkRequest(SLWClientLinkRequest* request, int* error) {
  if (request == nullptr) return -1;
  const int32_t agentId = request->word0;
  int32_t index = -1;
  if (!peers.FindPeerInUse(agentId, &index)) {
    request->error = lw::kErrAgentNotFound;
    return -1;
  }
  // A copy, because the hook and the request below may change the list and move its entries.
  const SLWEntityRef entry = peers.peers.data[index];
  auto* target = static_cast<CLWAgent*>(entry.entity);
  if ((entry.callerValue & kControllerLetsTakeOver) != 0) {
    int32_t keep = 0;
    const int accepted =
        RunGuarded([&] { return OnClientLinkRequest(&keep, agentId, error); }, error);
    if (accepted != 1) {
      request->error = lw::kErrStartFailed;
      return 0;
    }
    request->bKeep = keep;
    const int answer = SendClientLinkRequest(this, target, request);
    if (answer == 1) {
      // Looked up again for the same reason; the entry may even be gone by now.
      if (peers.FindPeer(agentId, &index)) {
        SLWEntityRef& kept = peers.peers.data[index];
        kept.bInUse = 0;
        // Stacked on the agent: this scheduler waits to regain control.
        if (keep != 0 && request->bKeep == keep) kept.bSecond = 1;
      }
      // The agent can change bKeep in its answer. With keep 1 and bKeep back as 0, this scheduler
      // was not stacked, so it posts itself the message that runs OnClientUnlinked and removes the
      // entry. With keep 0 the entry just stays, not in use.
      if (keep != 0 && request->bKeep != keep) {
        PostMessage(this, AM_CLIENT_UNLINKED, agentId, nullptr, timeout);
      }
      request->error = 0;
      return 1;
    }
    if (keep != 0) PostMessage(this, AM_CLIENT_UNLINKED, agentId, nullptr, timeout);
    request->error = lw::kErrStartFailed;
    return 0;
  }
  // Reached only without the take-over bit, so a take-over the hook refused is never queued. A
  // queued request also returns 0; only request->error, 0 instead of 49, tells it from a refusal.
  if ((entry.callerValue & kControllerKeepsStack) != 0 && request->bWait != 0) {
    const int answer = SendClientLinkRequest(this, target, request);
    request->error = answer != -1 ? 0 : lw::kErrStartFailed;
    return 0;
  }
  request->error = lw::kErrStartFailed;
  return 0;
}

int CLWSchedulerAgent::HandleClientLinked(int32_t interfaceAgentId) {
  SLWClientLinkRequest request;
  request.word0 = interfaceAgentId;
  int32_t index = -1;
  if (!peers.FindPeer(interfaceAgentId, &index)) {
    // Control came to a scheduler that does not use the agent: give it back.
    int error = 0;
    CLWAgent* agent = core != nullptr
                          ? DeviceAgentRegistryOf(core).FindById(interfaceAgentId, timeout, &error)
                          : nullptr;
    if (agent != nullptr) SendClientLinkRequest(this, agent, &request);
    return 0;
  }
  SLWEntityRef& entry = peers.peers.data[index];
  auto* agent = static_cast<CLWAgent*>(entry.entity);
  // The message alone proves nothing: the agent's parent must be this scheduler, otherwise the
  // peer is dropped without asking the hook.
  const bool controller = agent != nullptr && agent->parent == this;
  entry.bInUse = controller ? 1 : 0;
  entry.bSecond = 0;
  if (!controller) {
    peers.DetachAgent(interfaceAgentId, timeout);
    return -1;
  }
  // Read before the hook runs, since entry refers into the list and may be invalid afterwards.
  const int32_t callerValue = entry.callerValue;
  const int decided = RunGuarded([&] { return OnClientLinked(index, 0); }, nullptr);
  if (decided == -1) {
    peers.DetachAgent(interfaceAgentId, timeout);
    return -1;
  }
  if (decided == 0) {
    // The hook may have changed the peer list: look the entry up again.
    if (peers.FindPeer(interfaceAgentId, &index)) peers.peers.data[index].bInUse = 0;
    SendClientLinkRequest(this, agent, &request);
    return 0;
  }
  // With pController set, the request confirms this scheduler instead of giving control back, and
  // fFlags hands on the peer's caller value unchanged.
  request.pController = this;
  request.fFlags = callerValue;
  SendClientLinkRequest(this, agent, &request);
  return 1;
}

int CLWSchedulerAgent::HandleClientUnlinked(int32_t interfaceAgentId) {
  if (interfaceAgentId < 0) return -1;
  int32_t index = -1;
  if (!peers.FindPeer(interfaceAgentId, &index)) return 0;
  // The hook runs before the removal, so it can still read the peer at index.
  const int result = RunGuarded([&] { return OnClientUnlinked(index, 0); }, nullptr);
  if (peers.peers.RemoveAt(index) != 1) return -1;
  return result;
}

// Sets the same mark as a kept take-over; HandleClientLinked clears it when control returns. An
// unknown id is ignored.
void CLWSchedulerAgent::MarkPeer(int32_t agentId) {
  int32_t index = -1;
  if (peers.FindPeer(agentId, &index) && index >= 0 && index < peers.peers.count) {
    peers.peers.data[index].bSecond = 1;
  }
}

}  // namespace LWRunTimeEnvironement
