#include "core/runtime/content_space_info.h"

namespace lw {

void FreeContentSpaceList(SLWContentSpaceInfoList* list) {
  if (list == nullptr) return;
  list->entries.Reserve(0, false);
  list->iWord0 = 0;
}

}  // namespace lw
