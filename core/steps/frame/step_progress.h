#pragma once
// The progress a step agent reports into its session's progress record. Unlike the session
// schedulers' progress (start block, limits, the process interface's mirror) a step only moves
// the position by its own share of the work, within 0 and the record's maximum.
#include <cstdint>

#include "core/agents/entity.h"
#include "core/agents/subscription_link.h"

namespace LWRunTimeEnvironement {

// The position moved by delta through progressLink, raised to 0 and lowered to the record's
// maximum; written back (waking the other subscribers) only when it changed. The position the
// record holds afterwards, or -1 when the link is missing or cannot be opened for writing
// within the agent's time-out (nothing happens then).
int32_t AdvanceProgress(CLWEntity* agent, CLWInterOb* progressLink, int32_t delta);

}  // namespace LWRunTimeEnvironement
