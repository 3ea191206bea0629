#pragma once
// The member list of each interaction type: the control type every member of an interaction
// of that type carries, in member order.
#include <cstdint>

#include "core/runtime/gui_ctrl_data.h"

namespace lw {

// Control type of member `member` of an interaction of type `interaction` (0..43); 0 for a
// member past the list (or negative) and for the types without a list (7, 27, 38, anything
// outside 0..43).
ELWUMA_GUICtrlTyp GetInteractMemberType(int32_t interaction, int32_t member);

}  // namespace lw
