#pragma once
// Small helpers the adjustment windows and the wizards share: the test whether a session's state
// block asks its windows to hide while the core works. The two rounding rules of their sliders
// are the shell's, which the option dialogs use too (desk/shell/dialog_helpers.h); the screen's
// DPI scaler is the shell's as well (CDpiHelper, desk/shell/monitor_placement.h).
#include <cstdint>

#include "desk/shell/agent_control.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {

// The session's state block (member 2, type 37) of a bound binding carries the hide request: bit
// 0x2 of its word 4 is set; its word 6 is then the request.
bool HasSessionStateFlag(LWAgentControl& control);
// Word 6 of that block when HasSessionStateFlag holds, else 0.
int32_t SessionHideRequest(LWAgentControl& control);

}  // namespace lumadesk
