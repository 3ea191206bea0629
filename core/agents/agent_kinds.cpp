/*
 * Wraps the base agent's create, start, halt and release in guarded hooks and life state changes,
 * first as free functions and then as thin overrides for three agent kinds. Create and start raise
 * the life state only after their hook returned 1, halt runs its hook only from the started state,
 * and release marks the agent empty. Teardown results are merged with std::min, so a failing step
 * lowers the answer while the later steps still run. Active and passive agents also carry a
 * controller stack, bound before OnCreate and released after OnRelease.
 */
#include "core/agents/agent_kinds.h"

#include <algorithm>

#include "core/agents/agent_loop.h"
#include "core/agents/agent_registry.h"
#include "core/agents/create_params.h"
#include "core/agents/runtime_services.h"

namespace lw::agent_kind_steps {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWParam;
using LWRunTimeEnvironement::RunGuarded;

namespace {
// How long disposing an agent waits for a loop that is still on its way out.
constexpr uint32_t kLoopExitGrace = 10000;
}  // namespace

namespace {

int HookCreate(CLWAgent* agent, CLWParam* param) {
  int error = 0;
  const int hooked = RunGuarded([&] { return agent->OnCreate(param); }, &error);
  if (hooked != 1) {
    // A hook that fails without an error code leaves param->error as it was.
    if (error != 0) param->error = error;
    // Virtual call: the kind's own Release runs, so OnRelease is called even though OnCreate did
    // not succeed.
    agent->Release();
    return -1;
  }
  agent->SetLifeState(LWRunTimeEnvironement::kLifeCreated);
  return 1;
}

}  // namespace

int CreateWithHook(CLWAgent* agent, CLWParam* param) {
  // The qualified name bypasses virtual dispatch; a plain Create would come back here through the
  // override and recurse. Its failure code is passed on unchanged, without a release.
  const int created = agent->CLWAgent::Create(param);
  if (created != 1) return created;
  return HookCreate(agent, param);
}

int CreateShared(CLWAgent* agent, LWRunTimeEnvironement::SLWControllerStack* stack,
                 CLWParam* param) {
  const int created = agent->CLWAgent::Create(param);
  if (created != 1) return created;
  if (stack->bInitialised != 0) {
    param->error = lw::kErrControllerStackBound;
    agent->Release();
    return -1;
  }
  // Bound before the hook, so OnCreate already sees the stack and its flags. The cast requires
  // param to really be a CLWAgentCreateParam.
  stack->Init(agent);
  stack->fControllerFlags =
      static_cast<LWRunTimeEnvironement::CLWAgentCreateParam*>(param)->fControllerFlags;
  return HookCreate(agent, param);
}

int HaltShared(CLWAgent* agent, LWRunTimeEnvironement::SLWControllerStack* stack) {
  // Read first, because HaltStarted moves the life state back to created.
  const bool started = agent->LoadLifeState() == LWRunTimeEnvironement::kLifeStarted;
  int result = HaltStarted(agent);
  if (!started || stack->bInitialised == 0 || stack->entries.count <= 0 || agent->core == nullptr) {
    return result;
  }
  const int told = LWRunTimeEnvironement::AgentRegistryOf(agent->core)
                       .NotifyStacked(stack->entries, agent->entityId, agent->timeout);
  // Any answer but 1 counts as failure: result 1 with told 0 gives -1.
  return std::min(result, told == 1 ? 1 : -1);
}

int StartWithHook(CLWAgent* agent, int* error) {
  const int started = agent->CLWAgent::Start(error);
  if (started != 1) return started;
  const int hooked = RunGuarded([&] { return agent->OnStart(error); }, error);
  if (hooked != 1) {
    // Undo the start: the links stop and the halt event is signalled again.
    agent->CLWAgent::Halt(agent->timeout);
    return -1;
  }
  agent->SetActivity(LWRunTimeEnvironement::kActivityNotRunning);
  agent->SetLifeState(LWRunTimeEnvironement::kLifeStarted);
  return 1;
}

// Repeating a halt is harmless: the first call leaves the started state even when a hook fails, so
// the next returns 1 without running OnHalt again.
int HaltStarted(CLWAgent* agent) {
  if (agent->LoadLifeState() != LWRunTimeEnvironement::kLifeStarted) return 1;
  int result = 1;
  if (agent->LoadActivity() == LWRunTimeEnvironement::kActivityActive) {
    int error = 0;
    result = std::min(result, agent->Deactivate(&error));
  }
  agent->SetActivity(LWRunTimeEnvironement::kActivityInactive);
  result = std::min(result, RunGuarded([&] { return agent->OnHalt(agent->timeout); }, nullptr));
  agent->SetLifeState(LWRunTimeEnvironement::kLifeCreated);
  return result;
}

int ReleaseHook(CLWAgent* agent) {
  // Set before the hook, so OnRelease already sees an empty agent and Dispose will not release it
  // twice.
  agent->SetLifeState(LWRunTimeEnvironement::kLifeEmpty);
  return RunGuarded([&] { return agent->OnRelease(); }, nullptr);
}

// Called from each kind's destructor, where virtual calls no longer reach the concrete class, only
// the kind's own overrides. Waiting comes before Release so that a leaving loop can finish with
// the agent's resources.
void Dispose(CLWAgent* agent) {
  // Beside a thread still inside the agent's code only a halt request is safe.
  if (agent->LoadLifeState() == LWRunTimeEnvironement::kLifeStarted) agent->HaltFromOwner();
  agent->WaitForThreadsGone(kLoopExitGrace);
  if (agent->LoadLifeState() != LWRunTimeEnvironement::kLifeEmpty) agent->Release();
}

}  // namespace lw::agent_kind_steps

namespace LWRunTimeEnvironement {

namespace steps = lw::agent_kind_steps;

// --- active agents -------------------------------------------------------------------------------

CLWActiveAgent::CLWActiveAgent() {
  role = kRoleInterfaceAgent;
}

CLWActiveAgent::~CLWActiveAgent() {
  steps::Dispose(this);
}

int CLWActiveAgent::Create(CLWParam* param) {
  return steps::CreateShared(this, &controllerStack, param);
}

int CLWActiveAgent::Start(int* error) {
  return steps::StartWithHook(this, error);
}

int CLWActiveAgent::Halt(uint32_t haltTimeout) {
  // A separate statement fixes the order; as std::min arguments the two halts could run either way
  // round. haltTimeout reaches only the base Halt, while the hook gets the agent's own timeout.
  const int result = steps::HaltShared(this, &controllerStack);
  idleInterval = -1;
  return std::min(result, CLWAgent::Halt(haltTimeout));
}

int CLWActiveAgent::Release() {
  const int result = steps::ReleaseHook(this);
  controllerStack.Release(timeout);
  idleInterval = -1;
  concreteWord = 1;
  return std::min(result, CLWAgent::Release());
}

int CLWActiveAgent::DetachAgent(CLWAgent* agent) {
  const int removed = controllerStack.RemoveAgent(&parent, agent, timeout);
  // Only -1 from the stack counts as failure; a 0 is treated as 1, and the base detach runs
  // regardless.
  return std::min({removed == -1 ? -1 : 1, CLWAgent::DetachAgent(agent)});
}

int CLWActiveAgent::Run(int32_t* loopResult, int* error) {
  return RunAgentLoop(this, AgentLoopKind::kActive, &idleInterval, loopResult, error);
}

// --- passive agents ------------------------------------------------------------------------------

CLWPassiveAgent::CLWPassiveAgent() {
  role = kRoleInterfaceAgent;
}

CLWPassiveAgent::~CLWPassiveAgent() {
  steps::Dispose(this);
}

int CLWPassiveAgent::Create(CLWParam* param) {
  return steps::CreateShared(this, &controllerStack, param);
}

int CLWPassiveAgent::Start(int* error) {
  return steps::StartWithHook(this, error);
}

int CLWPassiveAgent::Halt(uint32_t haltTimeout) {
  const int result = steps::HaltShared(this, &controllerStack);
  return std::min(result, CLWAgent::Halt(haltTimeout));
}

int CLWPassiveAgent::Release() {
  const int result = steps::ReleaseHook(this);
  // After OnRelease, which can still use the stack, and before the base release.
  controllerStack.Release(timeout);
  return std::min(result, CLWAgent::Release());
}

int CLWPassiveAgent::DetachAgent(CLWAgent* agent) {
  const int removed = controllerStack.RemoveAgent(&parent, agent, timeout);
  return std::min({removed == -1 ? -1 : 1, CLWAgent::DetachAgent(agent)});
}

int CLWPassiveAgent::Run(int32_t* loopResult, int* error) {
  // Null because this kind has no idle interval to hand to the loop.
  return RunAgentLoop(this, AgentLoopKind::kPassive, nullptr, loopResult, error);
}

// --- process agents ------------------------------------------------------------------------------

CLWProcessAgent::CLWProcessAgent() {
  role = kRoleProcessAgent;
}

CLWProcessAgent::~CLWProcessAgent() {
  steps::Dispose(this);
}

int CLWProcessAgent::Create(CLWParam* param) {
  return steps::CreateWithHook(this, param);
}

int CLWProcessAgent::Start(int* error) {
  return steps::StartWithHook(this, error);
}

int CLWProcessAgent::Halt(uint32_t haltTimeout) {
  // No controller stack here, so no waiting schedulers are told.
  const int result = steps::HaltStarted(this);
  return std::min(result, CLWAgent::Halt(haltTimeout));
}

int CLWProcessAgent::Release() {
  const int result = steps::ReleaseHook(this);
  return std::min(result, CLWAgent::Release());
}

int CLWProcessAgent::Run(int32_t* loopResult, int* error) {
  return RunAgentLoop(this, AgentLoopKind::kProcess, nullptr, loopResult, error);
}

}  // namespace LWRunTimeEnvironement
