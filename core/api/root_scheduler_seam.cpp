#include "core/api/root_scheduler_seam.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "core/agents/agent_kinds.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/runtime/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

CLWSchedulerAgent* AllocateStandIn() {
  return new (std::nothrow) CLWRootSchedulerStandIn();
}

std::atomic<RootSchedulerAllocator> rootAllocator{&AllocateStandIn};

}  // namespace

void SetRootSchedulerAllocator(RootSchedulerAllocator allocator) {
  rootAllocator.store(allocator != nullptr ? allocator : &AllocateStandIn,
                      std::memory_order_release);
}

CLWSchedulerAgent* AllocateRootScheduler() {
  return rootAllocator.load(std::memory_order_acquire)();
}

CLWRootSchedulerStandIn::CLWRootSchedulerStandIn() {
  type = kRootSchedulerType;
  ownParamType = CLWSAP_IdleCreate::kType;
}

CLWRootSchedulerStandIn::~CLWRootSchedulerStandIn() {
  lw::agent_kind_steps::Dispose(this);
}

int CLWRootSchedulerStandIn::OnPreCreate(CLWParam* param) {
  cycle.flags = 1;  // runs in cycles, so that its first step is served and answered
  int32_t agentId = -1;
  int error = 0;
  if (CreateOSInfoAgent(&agentId, &error) != 1) {
    if (param != nullptr) param->error = error;
    return -1;
  }
  return 1;
}

int CLWRootSchedulerStandIn::OnHalt(uint32_t haltTimeout) {
  if (core == nullptr) return 1;
  int error = 0;
  const int agents = core->agentRegistry.StopAllButIdle(haltTimeout, &error);
  const int devices = core->deviceAgentRegistry.StopAll(haltTimeout, &error);
  // An empty registry answers 0, which is no failure here.
  return std::min(agents == 0 ? 1 : agents, devices == 0 ? 1 : devices);
}

int CLWRootSchedulerStandIn::HandleMessage(int*, int32_t* result, int32_t, int32_t code, intptr_t) {
  // The first step (the tick of the cycle it opened) and every end report succeed: the
  // stand-in has nothing to clean up.
  if (code == AM_STEP || code == AM_TICK) *result = 1;
  return 1;
}

}  // namespace LWRunTimeEnvironement
