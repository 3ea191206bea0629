#pragma once
// Where LWInit gets its root scheduler "IDLE" from. The root scheduler's own class installs its
// allocator here (SetRootSchedulerAllocator) before the first LWInit; until one is installed, a
// stand-in serves that does only what the start and stop of the core need: it creates the
// OS-information agent before it is created itself, answers its first step with 1 and, when it
// halts, stops every other registered agent and then every device agent.
#include "core/agents/scheduler_agent.h"

namespace LWRunTimeEnvironement {

// Allocates a root scheduler that accepts CLWSAP_IdleCreate; null when memory is exhausted.
using RootSchedulerAllocator = CLWSchedulerAgent* (*)();
// Null puts the stand-in back.
void SetRootSchedulerAllocator(RootSchedulerAllocator allocator);
CLWSchedulerAgent* AllocateRootScheduler();

class CLWRootSchedulerStandIn : public CLWSchedulerAgent {
 public:
  CLWRootSchedulerStandIn();
  ~CLWRootSchedulerStandIn() override;

  // Creates "IA_OS_INFO" (replacing one still registered), activated and given its first step.
  int OnPreCreate(CLWParam* param) override;
  int OnHalt(uint32_t timeout) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
};

}  // namespace LWRunTimeEnvironement
