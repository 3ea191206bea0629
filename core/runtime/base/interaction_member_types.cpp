#include "core/runtime/base/interaction_member_types.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace lw {

namespace {

constexpr int32_t kInteractionTypes = 44;
constexpr int kMostMembers = 8;

struct MemberList {
  int count = 0;
  ELWUMA_GUICtrlTyp types[kMostMembers] = {};
};

constexpr MemberList Members(std::initializer_list<ELWUMA_GUICtrlTyp> types) {
  MemberList list;
  for (ELWUMA_GUICtrlTyp type : types) list.types[list.count++] = type;
  return list;
}

constexpr std::array<MemberList, kInteractionTypes> BuildTable() {
  std::array<MemberList, kInteractionTypes> table{};
  table[0] = Members({6, 6, 6, 60, 11, 12, 23, 28});
  table[1] = Members({7, 5, 9, 17, 18});
  table[2] = Members({13, 15, 14});
  table[3] = Members({28, 29});
  table[4] = Members({65, 66});
  table[5] = Members({3, 35, 21});
  table[6] = Members({3, 35, 21, 56});
  table[8] = table[39] = Members({3, 1, 37, 22});
  table[9] = table[11] = table[40] = Members({1});
  table[10] = Members({1, 5});
  table[12] = Members({1, 6, 6, 16, 38});
  table[13] = Members({8});
  table[14] = Members({5, 11, 12, 5});
  table[15] = Members({19});
  table[16] = Members({20});
  table[17] = Members({4, 5});
  table[18] = Members({5, 4, 4});
  table[19] = Members({61, 5});
  table[20] = table[35] = Members({7, 5, 9, 17, 18, 6});
  table[21] = table[34] = Members({26, 25, 5});
  table[22] = table[33] = Members({27});
  table[23] = Members({6, 39, 6});
  table[24] = Members({41, 42, 11, 12});
  table[25] = Members({47, 48, 5});
  table[26] = table[37] = Members({18});
  table[28] = Members({3, 1, 37, 36, 22});
  table[29] = Members({30});
  table[30] = Members({6, 30});
  table[31] = Members({32, 6, 28});
  table[32] = Members({33, 34, 30});
  table[36] = Members({59});
  table[41] = Members({43});
  table[42] = Members({44, 45, 56});
  table[43] = Members({46});
  return table;
}

constexpr std::array<MemberList, kInteractionTypes> kMemberTable = BuildTable();

}  // namespace

ELWUMA_GUICtrlTyp GetInteractMemberType(int32_t interaction, int32_t member) {
  if (interaction < 0 || interaction >= kInteractionTypes || member < 0) return 0;
  const MemberList& list = kMemberTable[static_cast<std::size_t>(interaction)];
  return member < list.count ? list.types[member] : 0;
}

}  // namespace lw
