#pragma once
// Small helpers the adjustment windows and the wizards share: the two rounding rules of their
// sliders and the test whether a session's state block asks its windows to hide while the core
// works. The screen's DPI scaler is the shell's (CDpiHelper, desk/shell/monitor_placement.h).
#include <cstdint>

#include "desk/shell/agent_control.h"

namespace lumadesk {

// The nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3).
int32_t RoundToInt(double value);
// The integer part of x, one more when its fraction is t or more, one less when it is -t or less
// (t = 0.9: 2.85 gives 2, 2.95 gives 3).
int32_t RoundWithThreshold(double x, double t);
// The session's state block (member 2, type 37) of a bound binding carries the hide request: bit
// 0x2 of its word 4 is set; its word 6 is then the request.
bool HasSessionStateFlag(LWAgentControl& control);
// Word 6 of that block when HasSessionStateFlag holds, else 0.
int32_t SessionHideRequest(LWAgentControl& control);

}  // namespace lumadesk
