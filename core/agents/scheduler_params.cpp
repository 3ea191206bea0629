#include "core/agents/scheduler_params.h"

#include <cstring>

namespace LWRunTimeEnvironement {

int CLWSAP_IdleCreate::Reset(bool full) {
  pFrontendData = nullptr;
  if (full) CLWAgentCreateParam::Reset(true);
  return 1;
}

namespace {

// Reset of a class without fields of its own: without the full flag nothing changes.
int ResetBaseOnly(CLWAgentCreateParam& param, bool full) {
  if (full) param.CLWAgentCreateParam::Reset(true);
  return 1;
}

}  // namespace

int CLWSAP_GUIService::Reset(bool full) {
  return ResetBaseOnly(*this, full);
}

int CLWSAP_NetworkController::Reset(bool full) {
  return ResetBaseOnly(*this, full);
}

int CLWSAP_CalibCommerce::Reset(bool full) {
  return ResetBaseOnly(*this, full);
}

int CLWSessionCreateParam::Reset(bool full) {
  fRunFlags = 0;
  tOutputMode = kDefaultOutputMode;
  bShowStream = 0;
  iInterpolation = 0;
  tStartMode = 0;
  if (full) CLWAgentCreateParam::Reset(true);
  return 1;
}

int CLWShortSessionCreateParam::Reset(bool full) {
  fRunFlags = 0;
  tOutputMode = kDefaultOutputMode;
  iThirdWord = 0;
  if (full) CLWAgentCreateParam::Reset(true);
  return 1;
}

CLWSAP_MultiCalib::CLWSAP_MultiCalib() {
  paramType = kType;
  vIds.Init();
}

CLWSAP_MultiCalib::~CLWSAP_MultiCalib() = default;

int CLWSAP_MultiCalib::Reset(bool full) {
  fRunFlags = 0;
  tOutputMode = kDefaultOutputMode;
  bShowStream = 0;
  iInterpolation = 0;
  tStartMode = 0;
  startBlock.SetDefaults();
  vIds.count = 0;
  if (full) CLWAgentCreateParam::Reset(true);
  return 1;
}

int CLWSAP_InterfaceStorage::Reset(bool full) {
  iWord1 = 3;
  if (full) CLWAgentCreateParam::Reset(true);
  return 1;
}

int CLWSAP_DirectRenderer::Reset(bool full) {
  fFlags = 0;
  if (full) CLWAgentCreateParam::Reset(true);
  return 1;
}

int CLWSAP_3DModelTreating::Reset(bool full) {
  fRunFlags = 0;
  tOutputMode = kDefaultOutputMode;
  tStartMode = 0;
  iExtra = 1;
  if (full) CLWAgentCreateParam::Reset(true);
  return 1;
}

int CLWSAP_ScriptHost::Reset(bool full) {
  fScriptFlags = 0;
  std::memset(szScriptPath, 0, sizeof(szScriptPath));
  if (full) CLWAgentCreateParam::Reset(true);
  return 1;
}

}  // namespace LWRunTimeEnvironement
