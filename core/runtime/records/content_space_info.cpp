/*
 * Copies and frees content space lists; both free functions accept null, and they differ in
 * whether the first word is cleared too.
 */
#include "core/runtime/records/content_space_info.h"

#include <new>

namespace lw {

int SLWContentSpaceInfoList::Assign(const SLWContentSpaceInfoList& other) {
  if (&other == this) return 1;
  try {
    if (entries.Assign(other.entries) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Taken after the entries, so a failed copy leaves the old first word in place.
  iWord0 = other.iWord0;
  return 1;
}

void FreeContentSpaceList(SLWContentSpaceInfoList* list) {
  if (list == nullptr) return;
  FreeContentSpaceEntries(list);
  list->iWord0 = 0;
}

void FreeContentSpaceEntries(SLWContentSpaceInfoList* list) {
  if (list == nullptr) return;
  list->entries.Reserve(0, false);
}

}  // namespace lw
