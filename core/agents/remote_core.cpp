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
  tasks.Reserve(0, false);
  codes.Reserve(0, false);
  FreeGUICtrlData(&displayList);
}

}  // namespace lw
