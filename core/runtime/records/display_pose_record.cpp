/*
 * Puts a display pose record into its empty state, which its constructor also uses; null is
 * ignored.
 */
#include "core/runtime/records/display_pose_record.h"

#include <cstring>

namespace lw {

void SLWDisplayPoseRecord::Reset(SLWDisplayPoseRecord* record) {
  if (record == nullptr) return;
  std::memset(static_cast<void*>(record), 0, sizeof(*record));
  record->sizeWord = kDisplayPoseSize;
  record->device.Reset();
  // Zeroing left index 0, which does not mean none.
  for (SLWDisplayPoseSlot& slot : record->slots) slot.index = -1;
}

}  // namespace lw
