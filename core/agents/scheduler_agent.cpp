#include "core/agents/scheduler_agent.h"

#include <algorithm>
#include <cstring>

#include "core/agents/agent_kinds.h"
#include "core/agents/agent_loop.h"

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
  const int created = CLWAgent::Create(param);
  if (created != 1) return created;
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
  const bool hooked = RunGuarded([&] { return OnStart(error); }, error) == 1 &&
                      RunGuarded([&] { return RegisterGuiControls(error); }, error) == 1;
  SetLifeState(kLifeStarted);
  if (!hooked) {
    Halt(timeout);
    return -1;
  }
  SetActivity(kActivityNotRunning);
  return 1;
}

int CLWSchedulerAgent::Halt(uint32_t haltTimeout) {
  int result = processAgents.StopAll(haltTimeout) == 1 ? 1 : -1;
  result = std::min(result, steps::HaltStarted(this));
  return std::min(result, CLWAgent::Halt(haltTimeout));
}

int CLWSchedulerAgent::Release() {
  int result = steps::ReleaseHook(this);
  result = std::min(result, processAgents.Close(timeout));
  return std::min(result, CLWAgent::Release());
}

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

int CLWSchedulerAgent::HandleClientUnlinked(int32_t interfaceAgentId) {
  if (interfaceAgentId < 0) return -1;
  int32_t index = -1;
  if (!peers.FindPeer(interfaceAgentId, &index)) return 0;
  const int result = RunGuarded([&] { return OnClientUnlinked(index, 0); }, nullptr);
  if (peers.peers.RemoveAt(index) != 1) return -1;
  return result;
}

void CLWSchedulerAgent::MarkPeer(int32_t agentId) {
  int32_t index = -1;
  if (peers.FindPeer(agentId, &index) && index >= 0 && index < peers.peers.count) {
    peers.peers.data[index].bSecond = 1;
  }
}

}  // namespace LWRunTimeEnvironement
