/*
 * Resets and checks an agent's create parameters and builds instance names from a base and an id.
 */
#include "core/agents/create_params.h"

#include <cstdio>

namespace LWRunTimeEnvironement {

CLWAgentCreateParam::CLWAgentCreateParam() {
  paramKind = kEntityKindAgent;
  bEntityLock = 0;
  vNotifyParams.Init();
}

CLWAgentCreateParam::~CLWAgentCreateParam() = default;

int CLWAgentCreateParam::Reset(bool full) {
  vSubscribeSets.count = 0;
  vNotifyParams.count = 0;
  bEntityLock = 0;
  pParent = nullptr;
  fControllerFlags = 0;
  // Qualified on purpose: a plain Reset() would dispatch back to Reset(true) without end.
  if (full) CLWParam::Reset();
  return 1;
}

int CLWAgentCreateParam::IsValid() {
  return entityId != -1 && bHaltEvent != 0 && bEntityLock == 0 && core != nullptr &&
                 vSubscribeSets.Count() == vNotifyParams.Count()
             ? 1
             : 0;
}

int NameInstance(CLWParam* param, const char* base, int32_t id) {
  if (param == nullptr || base == nullptr) return 0;
  char text[kEntityNameSize];
  const int length = std::snprintf(text, sizeof(text), "%s_%i", base, static_cast<int>(id));
  // snprintf returns the untruncated length, so 67 characters plus "_1004" give 72 and are
  // refused; the local buffer keeps param->name intact.
  if (length < 0 || length >= kEntityNameSize) return -1;
  return CopyFixedText(param->name, text) ? 1 : -1;
}

}  // namespace LWRunTimeEnvironement
