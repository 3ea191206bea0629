#include "core/runtime/records/scheduler_records.h"

#include <algorithm>
#include <cstring>

namespace lw {

int SLWTargetRecord::Set(int32_t newIndex, int32_t newKind, const char* newName) {
  kind = std::clamp(newKind, 0, kTargetKindLast);
  index = std::max(newIndex, -1);
  std::memset(name, 0, sizeof(name));
  // The name may come from another record's 72-character field without a terminator.
  const size_t length = newName != nullptr ? strnlen(newName, sizeof(name) - 1) : 0;
  if (length > 0) std::memcpy(name, newName, length);
  const bool named = length > 0;
  switch (newKind) {
    case 0:
      bValid = newIndex >= 0 ? 1 : 0;
      break;
    case 1:
    case 3:
      bValid = 1;
      break;
    case 2:
      bValid = newIndex >= 0 && named ? 1 : 0;
      break;
    default:
      bValid = 0;
      break;
  }
  return bValid;
}

}  // namespace lw
