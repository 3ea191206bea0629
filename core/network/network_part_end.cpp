#include "core/network/network_part_end.h"

namespace lw {
namespace {

// The process kinds of the end messages (the category-2 codes that start them).
constexpr int32_t kNetPresenterKind = 22;

bool IsSessionKind(int32_t kind) {
  // Single, multi-projector, round cave, scatter, network and 3D-model calibration, then the
  // 3D-model treatment.
  return (kind >= 5 && kind <= 10) || kind == 12;
}

}  // namespace

bool EndsNetworkPart(const SLWList<LWRunTimeEnvironement::SLWRemoteTaskNode>& mirror,
                     int32_t endedKind) {
  if (endedKind != kNetPresenterKind) return false;
  for (const auto* node = mirror.head; node != nullptr; node = node->next) {
    const int32_t kind = node->entry.requestKind;
    if (kind == kNetPresenterKind || IsSessionKind(kind)) return false;
  }
  return true;
}

}  // namespace lw
