/*
 * Ties a window's control blocks to one open interaction of the core and moves them across one
 * member at a time. A successful Bind has to come first, because fetching and sending answer -1
 * while the id is negative. Free hands the buffers back and unbinds, but the member objects
 * themselves stay in the list.
 */
#include "desk/shell/agent_control.h"

#include <cstring>

#include "desk/shell/core_library.h"

namespace lumadesk {

LWAgentControl::LWAgentControl(std::initializer_list<int32_t> memberTypes) {
  Reset();
  for (const int32_t type : memberTypes) {
    members.push_back(std::make_unique<SLWUMA_GUICtrlDataT>(type));
  }
}

void LWAgentControl::Reset() {
  interactionId = -1;
  dataSlot = -1;
  std::memset(hostAddress, 0, sizeof hostAddress);
}

int LWAgentControl::BindWithSlot(int32_t id, int32_t slot) {
  if (Bind(id) != 1) return 0;
  // Set after Bind, which puts the slot back to -1 on success too.
  dataSlot = slot;
  return 1;
}

void LWAgentControl::Free() {
  if (IsCoreLoaded()) {
    for (const auto& member : members) Core().Destroy(*member);
  }
  Reset();
}

int LWAgentControl::Bind(int32_t id) {
  // A failed attempt also drops any earlier binding, so no stale id stays behind.
  if (id < 0 || !IsCoreLoaded() ||
      Core().GetInteractionHostAddr(hostAddress, kHostAddressChars, id, nullptr, kInfinite) != 1) {
    Reset();
    return 0;
  }
  // Guarantees a terminated string even if the address fills all 72 characters.
  hostAddress[kHostAddressChars - 1] = 0;
  interactionId = id;
  dataSlot = -1;
  return 1;
}

int LWAgentControl::FetchMember(int index) {
  if (!IsBound()) return -1;
  if (index < 0 || index >= MemberCount()) return 0;
  return Core().GetInteractData(Member(index), interactionId, index, nullptr, kInfinite);
}

int LWAgentControl::SendMember(int index) {
  if (!IsBound()) return -1;
  if (index < 0 || index >= MemberCount()) return 0;
  return Core().SetInteractData(interactionId, index, Member(index), nullptr, kInfinite);
}

int LWAgentControl::FetchMembers(int required, int optionalEnd) {
  for (int i = 0; i < required; ++i) {
    if (FetchMember(i) != 1) return 0;
  }
  // With required 7 and optionalEnd 8, members 0 to 6 must come and member 7 may fail.
  for (int i = required; i < optionalEnd; ++i) FetchMember(i);
  return 1;
}

}  // namespace lumadesk
