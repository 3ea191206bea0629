/*
 * Gives an entry its empty form, used at construction and by the entry array's policy.
 */
#include "core/runtime/manual_mp_records.h"

#include <cstring>

namespace lw {

void SLWManualMPEntry::Reset() {
  iIndex = -1;
  std::memset(area, 0, sizeof(area));
  device.Reset();
  std::memset(szName, 0, sizeof(szName));
  processKind = 39;
  iIndex2 = -1;
}

}  // namespace lw
