#pragma once
// The core interface's schedulers link the data sets the root scheduler registers by name.
#include "core/agents/agent.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"

namespace LWRunTimeEnvironement {

// Links the data set registered under name to agent as a plain link (no notification): true
// with the link in *link; false when none is registered or it cannot be linked.
inline bool LinkRegisteredDataSet(CLWAgent* agent, const char* name, CLWInterOb** link) {
  CLWDataSet* found = nullptr;
  int findError = 0;
  if (agent->core == nullptr ||
      agent->core->dataSetRegistry.FindByName(name, &found, agent->timeout, &findError) != 1 ||
      found == nullptr) {
    return false;
  }
  int linkError = 0;
  if (agent->links.Connect(&linkError, found, nullptr, kLinkPlain) != 1) return false;
  *link = agent->links.links.tail;
  return true;
}

}  // namespace LWRunTimeEnvironement
