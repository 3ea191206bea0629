#pragma once
// Posting an agent's end report. The mark goes on before the post: the root scheduler takes an
// end report only from an agent that made one (or that it stops itself), so that a stale report
// naming a new agent at the same address ends nothing; it reads the mark from its own thread.
#include <atomic>
#include <cstdint>

#include "core/agents/agent.h"

namespace LWRunTimeEnvironement {

// Marks the agent's end as reported and posts code (parameter: the agent) to target; the mark is
// taken off again when the post fails. The post's result.
inline int PostEndReport(CLWAgent* target, int32_t code, CLWAgent* agent) {
  std::atomic_ref<int32_t>(agent->bEndReported).store(1);
  const int posted = CLWAgent::PostMessage(target, code, reinterpret_cast<intptr_t>(agent),
                                           nullptr, agent->timeout);
  if (posted != 1) std::atomic_ref<int32_t>(agent->bEndReported).store(0);
  return posted;
}

}  // namespace LWRunTimeEnvironement
