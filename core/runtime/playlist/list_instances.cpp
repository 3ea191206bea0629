/*
 * Holds the base item's defaults and its disposal; both the constructor and the destructor run
 * this Reset by its qualified name.
 */
#include "core/runtime/playlist/list_instances.h"

#include <cstring>

namespace LWRunTimeEnvironement {

void CLWOSS_PlayListItem_Super::Reset() {
  fExtAttrib = 0;
  fParamUpdate = 0;
  playParams = lw::SLWPlayParams{};
  tPreferedVideoEngine = 4;
  std::memset(name, 0, sizeof name);
  // Either this id or class 3 is enough to make HasValidIdent fail.
  id = -1;
  tClass = 3;
  tCategory = -1;
  typ = -1;
}

void DisposePlayListItem(CLWOSS_PlayListItem_Super* item, uint32_t flags) {
  if (item == nullptr) return;
  if ((flags & kDisposeFree) != 0) {
    delete item;
  } else {
    item->~CLWOSS_PlayListItem_Super();
  }
}

}  // namespace LWRunTimeEnvironement
