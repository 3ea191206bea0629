#include "core/agents/gui_data_entry.h"

#include "core/runtime/base/interaction_member_types.h"

namespace LWRunTimeEnvironement {

namespace {

constexpr int32_t kLongestMemberList = 8;

// The number of members an interaction type lists (0 for a type without a list).
int32_t MemberCount(int32_t interaction) {
  int32_t n = 0;
  while (n < kLongestMemberList && lw::GetInteractMemberType(interaction, n) != 0) ++n;
  return n;
}

// The first n entries have the member types of the interaction type, in order.
bool EntriesMatch(const GuiDataEntryArray& entries, int32_t interaction, int32_t n) {
  if (entries.count < n) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (entries[i].tCtrl != lw::GetInteractMemberType(interaction, i)) return false;
  }
  return true;
}

}  // namespace

int SLWGuiDataRequest::IsValid() const {
  if (hwndFrontend == nullptr) return 0;
  const int32_t members = MemberCount(tInteraction);
  if (members == 0) return 0;
  switch (tInteraction) {
    case 0:
      // The eighth member (type 28) is optional; when present it must be of its type.
      if (!EntriesMatch(vEntries, 0, members - 1)) return 0;
      return vEntries.count < members ||
                     vEntries[members - 1].tCtrl == lw::GetInteractMemberType(0, members - 1)
                 ? 1
                 : 0;
    case 14:
      // One entry of type 5 alone, or the full list.
      if (vEntries.count == 1) return vEntries[0].tCtrl == lw::GetInteractMemberType(14, 0);
      return EntriesMatch(vEntries, 14, members) ? 1 : 0;
    default:
      return EntriesMatch(vEntries, tInteraction, members) ? 1 : 0;
  }
}

}  // namespace LWRunTimeEnvironement
