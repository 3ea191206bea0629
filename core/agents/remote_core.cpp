/*
 * Sets up, resets and frees the record of a remote core, and tells whether its display list can be
 * used.
 */
#include "core/agents/remote_core.h"

#include <cstring>

namespace lw {

SLWRemoteCore::SLWRemoteCore() {
  tasks.Init();
  codes.Init();
  ResetHeader();
}

void SLWRemoteCore::ResetHeader() {
  std::memset(&header, 0, sizeof(header));
  header.index = -1;
  header.interactionType = 44;
  for (int32_t& i : header.indices) i = -1;
}

void SLWRemoteCore::Release() {
  // Reserving 0 frees the storage and leaves data null, so Release may run twice.
  tasks.Reserve(0, false);
  codes.Reserve(0, false);
  FreeGUICtrlData(&displayList);
}

int SLWRemoteCore::HasDisplayList() const {
  return header.bValid != 0 && displayList.initBuffer != nullptr &&
                 displayList.workBuffer != nullptr && displayList.type == kGUICtrlTypeRemoteDisplays
             ? 1
             : 0;
}

}  // namespace lw
