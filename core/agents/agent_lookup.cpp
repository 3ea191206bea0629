/*
 * Looks an agent name up in the runtime's device-agent registry or in a scheduler's own process
 * list and folds either outcome into 1, 0 or -1, with the out pointer cleared before the search so
 * that a failure leaves null in it.
 */
#include "core/agents/agent_lookup.h"

#include "core/agents/runtime_services.h"
#include "core/agents/scheduler_agent.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {

namespace {

// Error 22 alone becomes 0; a bad argument or a lock time-out gives -1, which tells an absent
// agent from a search that did not take place.
int LookupResult(bool found, int lookupError, int* error) {
  if (error != nullptr) *error = found ? 0 : lookupError;
  if (found) return 1;
  return lookupError == lw::kErrAgentNotFound ? 0 : -1;
}

}  // namespace

int FindSharedAgentByName(uint32_t timeout, CLWAgent** agent, int* error,
                          const CLWSchedulerAgent* scheduler, const char* name) {
  if (agent != nullptr) *agent = nullptr;
  if (agent == nullptr || scheduler == nullptr || scheduler->core == nullptr) {
    return LookupResult(false, lw::kErrBadArgument, error);
  }
  int lookupError = 0;
  CLWAgent* found = DeviceAgentRegistryOf(scheduler->core).FindByName(name, timeout, &lookupError);
  *agent = found;
  // Finding nothing without an error counts as not found, so the result is 0 rather than -1.
  return LookupResult(found != nullptr, lookupError != 0 ? lookupError : lw::kErrAgentNotFound,
                      error);
}

int FindOwnProcessAgentByName(CLWAgent** agent, CLWSchedulerAgent* scheduler, int* error,
                              const char* name) {
  if (agent != nullptr) *agent = nullptr;
  if (agent == nullptr || scheduler == nullptr) {
    return LookupResult(false, lw::kErrBadArgument, error);
  }
  int lookupError = 0;
  const int result = scheduler->processAgents.FindByName(name, agent, &lookupError);
  if (result != 1) *agent = nullptr;
  return LookupResult(result == 1, lookupError != 0 ? lookupError : lw::kErrAgentNotFound, error);
}

}  // namespace LWRunTimeEnvironement
