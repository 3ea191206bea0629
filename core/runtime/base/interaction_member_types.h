#pragma once
// The control type each member of an interaction must have, by interaction type: the front ends
// and remote cores build an interaction's members in this order.
#include <cstdint>

#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

// The control type member `member` of an interaction of type `interaction` (0..43) must have; 0
// for an index past the type's list (or negative) and for a type without a list (7, 27, 38,
// anything outside 0..43).
ELWUMA_GUICtrlTyp GetInteractMemberType(int32_t interaction, int32_t member);

}  // namespace lw
