#pragma once
// The message loop skeleton that every agent kind runs on its own thread.
//
// Stage 1 treats the codes 0..42 that the base classes know (quit, activation, deactivation,
// detach, subscriptions, notification toggles, the wait value, the scheduler's client-link and
// peer messages), answering every synchronous message that cannot be handled in the current
// state so that no poster waits for ever. Stage 2 runs, while the agent is active, the
// processing cycle (ticks, steps and trigger notifications) and hands the message to the
// concrete handler; a handler result of 0 ends the agent, any other result but 1 fails it, and
// the end is reported once: interface and passive agents to IDLE (9, 11), process agents to
// their parent (44, 45), schedulers to IDLE (8, 10; the root scheduler ends its own loop).
#include <cstdint>

#include "core/agents/agent.h"

namespace LWRunTimeEnvironement {

enum class AgentLoopKind : int32_t { kActive, kPassive, kProcess, kScheduler };

// Runs the loop of agent until a quit message (1, error 0), the halt event or the close event
// (1, error unchanged) or a failed wait (-1, error 57); 0 with error 10 when the agent is not
// started. idleInterval (active agents only) is read before every wait: milliseconds, -1 for
// none. loopResult receives the result as well.
int RunAgentLoop(CLWAgent* agent, AgentLoopKind kind, const int32_t* idleInterval,
                 int32_t* loopResult, int* error);

}  // namespace LWRunTimeEnvironement
