/*
 * Ends a play-list item's life through its virtual destructor; the flags decide whether its
 * storage goes too.
 */
#include "core/runtime/list_instances.h"

namespace LWRunTimeEnvironement {

void DisposePlayListItem(CLWOSS_PlayListItem_Super* item, uint32_t flags) {
  if (item == nullptr) return;
  if ((flags & kDisposeFree) != 0) {
    delete item;
  } else {
    item->~CLWOSS_PlayListItem_Super();
  }
}

}  // namespace LWRunTimeEnvironement
