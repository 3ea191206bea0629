/*
 * Copies and empties content space lists, handling the entry array before the plain word, so an
 * assignment that reports 0 leaves the target's iWord0 as it was.
 */
#include "core/runtime/content_space_info.h"

#include <new>

namespace lw {

void FreeContentSpaceList(SLWContentSpaceInfoList* list) {
  if (list == nullptr) return;
  list->entries.Reserve(0, false);
  list->iWord0 = 0;
}

int AssignContentSpaceList(SLWContentSpaceInfoList* target, const SLWContentSpaceInfoList* source) {
  if (target == nullptr || source == nullptr) return 0;
  // Assigning a list to itself counts as success and skips the array copy.
  if (target == source) return 1;
  try {
    if (target->entries.Assign(source->entries) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  target->iWord0 = source->iWord0;
  return 1;
}

}  // namespace lw
