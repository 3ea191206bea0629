/*
 * Answers with one read-only walk over the mirror list, without taking a lock, so the list must
 * not change meanwhile.
 */
#include "core/network/transport/network_part_end.h"

#include "core/agents/process_kinds.h"

namespace lw {

using LWRunTimeEnvironement::IsSessionProcessKind;
using LWRunTimeEnvironement::kProcessKindNetPresenter;

bool EndsNetworkPart(const SLWList<LWRunTimeEnvironement::SLWRemoteTaskNode>& mirror,
                     int32_t endedKind) {
  if (endedKind != kProcessKindNetPresenter) return false;
  for (const auto* node = mirror.head; node != nullptr; node = node->next) {
    const int32_t kind = node->entry.requestKind;
    if (kind == kProcessKindNetPresenter || IsSessionProcessKind(kind)) return false;
  }
  // Also reached with an empty mirror: the presenter that ended was the last process.
  return true;
}

}  // namespace lw
