#pragma once
// The working state of the root scheduler's mailbox worker: the eight data sets it watches for
// the root scheduler, by id and link, in creation-parameter order. The worker runs Init from its
// constructor and from its release hook.
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/agents/subscription_link.h"

namespace LWRunTimeEnvironement {

struct SLWManageIdleDSState {
  static constexpr int kSetCount = CLWPAP_ManageIdleDS::kSetCount;

  int32_t idSets[kSetCount];  // -1 none
  CLWInterOb* pLinks[kSetCount];

  SLWManageIdleDSState() { Init(); }
  void Init();
};

}  // namespace LWRunTimeEnvironement
