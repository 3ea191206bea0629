/*
 * Reads single 32-bit words out of the init block of a control's member 2, once that block is
 * known to be there and long enough.
 */
#include "desk/adjust/control_helpers.h"

#include <cstring>

namespace lumadesk {
namespace {

// Callers check type and length first: word n needs (n + 1) * 4 bytes.
int32_t StateWord(LWAgentControl& control, int word) {
  const SLWUMA_GUICtrlData& state = control.Member(2);
  int32_t value = 0;
  std::memcpy(&value, state.initBuffer + word * 4, 4);
  return value;
}

}  // namespace

bool HasSessionStateFlag(LWAgentControl& control) {
  if (!control.IsBound() || control.MemberCount() < 3) return false;
  const SLWUMA_GUICtrlData& state = control.Member(2);
  if (!state.IsOfType(37, false) || state.initSize < 5 * 4) return false;
  return (StateWord(control, 4) & 0x2) != 0;
}

int32_t SessionHideRequest(LWAgentControl& control) {
  // The flag test vouches for 20 bytes; word 6 ends at byte 28.
  return HasSessionStateFlag(control) && control.Member(2).initSize >= 7 * 4 ? StateWord(control, 6)
                                                                             : 0;
}

}  // namespace lumadesk
