#pragma once
// Where the start of the core gets its root scheduler "IDLE" from: the constructor that the agent
// factory's class table holds for "CLWSA_IdleScheduler", unless a test installs another
// allocator (one whose scheduler fails a step, or one that finds no memory).
#include "core/agents/scheduler_agent.h"

namespace LWRunTimeEnvironement {

// Allocates a root scheduler that accepts CLWSAP_IdleCreate; null when memory is exhausted.
using RootSchedulerAllocator = CLWSchedulerAgent* (*)();
// Null puts the class table's constructor back.
void SetRootSchedulerAllocator(RootSchedulerAllocator allocator);
CLWSchedulerAgent* AllocateRootScheduler();

}  // namespace LWRunTimeEnvironement
