#pragma once
// Name look-ups that the agent factory and the schedulers share: a shared interface agent in the
// device-agent registry of the scheduler's runtime, or a process agent in the scheduler's own
// list. Results: 1 found; 0 not there (error 22); -1 any other failure. The error number goes to
// the optional error out.
#include <cstdint>

namespace LWRunTimeEnvironement {

class CLWAgent;
class CLWSchedulerAgent;

int FindSharedAgentByName(uint32_t timeout, CLWAgent** agent, int* error,
                          const CLWSchedulerAgent* scheduler, const char* name);

int FindOwnProcessAgentByName(CLWAgent** agent, CLWSchedulerAgent* scheduler, int* error,
                              const char* name);

}  // namespace LWRunTimeEnvironement
