#include "core/api/requests/root_scheduler_seam.h"

#include <atomic>

#include "core/agents/agent_factory.h"

namespace LWRunTimeEnvironement {
namespace {

// Made with the constructor of the agent factory's class table, where
// RegisterRootSchedulerClasses put it; null without one.
CLWSchedulerAgent* AllocateIdleScheduler() {
  SLWAgentClass entry;
  if (!FindAgentClass("CLWSA_IdleScheduler", &entry) || entry.construct == nullptr) return nullptr;
  CLWAgent* made = entry.construct();
  auto* scheduler = dynamic_cast<CLWSchedulerAgent*>(made);
  if (scheduler == nullptr) delete made;
  return scheduler;
}

std::atomic<RootSchedulerAllocator> rootAllocator{&AllocateIdleScheduler};

}  // namespace

void SetRootSchedulerAllocator(RootSchedulerAllocator allocator) {
  rootAllocator.store(allocator != nullptr ? allocator : &AllocateIdleScheduler,
                      std::memory_order_release);
}

CLWSchedulerAgent* AllocateRootScheduler() {
  return rootAllocator.load(std::memory_order_acquire)();
}

}  // namespace LWRunTimeEnvironement
