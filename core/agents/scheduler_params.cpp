#include "core/agents/scheduler_params.h"

#include <cstring>

namespace LWRunTimeEnvironement {

int CLWSAP_IdleCreate::Reset(bool full) {
  pFrontendData = nullptr;
  return ResetBase(full);
}

int CLWSAP_GUIService::Reset(bool full) {
  return ResetBase(full);
}

int CLWSAP_NetworkController::Reset(bool full) {
  return ResetBase(full);
}

int CLWSAP_CalibCommerce::Reset(bool full) {
  return ResetBase(full);
}

int CLWSessionCreateParam::Reset(bool full) {
  fRunFlags = 0;
  tOutputMode = kDefaultOutputMode;
  bShowStream = 0;
  iInterpolation = 0;
  tStartMode = 0;
  return ResetBase(full);
}

int CLWShortSessionCreateParam::Reset(bool full) {
  fRunFlags = 0;
  tOutputMode = kDefaultOutputMode;
  iThirdWord = 0;
  return ResetBase(full);
}

CLWSAP_MultiCalib::CLWSAP_MultiCalib() {
  paramType = kType;
  vIds.Init();
}

CLWSAP_MultiCalib::~CLWSAP_MultiCalib() = default;

int CLWSAP_MultiCalib::Reset(bool full) {
  startBlock.SetDefaults();
  vIds.count = 0;
  return CLWSessionCreateParam::Reset(full);
}

int CLWSAP_InterfaceStorage::Reset(bool full) {
  iWord1 = 3;
  return ResetBase(full);
}

int CLWSAP_DirectRenderer::Reset(bool full) {
  fFlags = 0;
  return ResetBase(full);
}

int CLWSAP_3DModelTreating::Reset(bool full) {
  fRunFlags = 0;
  tOutputMode = kDefaultOutputMode;
  tStartMode = 0;
  iExtra = 1;
  return ResetBase(full);
}

int CLWSAP_ScriptHost::Reset(bool full) {
  fScriptFlags = 0;
  std::memset(szScriptPath, 0, sizeof(szScriptPath));
  return ResetBase(full);
}

}  // namespace LWRunTimeEnvironement
