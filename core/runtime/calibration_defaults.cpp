#include "core/runtime/calibration_defaults.h"

#include <cstring>

namespace lw {

void SLWMethDesc::SetDefaults() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  tTexMapping = 1;
  defCntRatio = 4.0f / 3.0f;
  bOrthogonalCnt = 1;
  bKeepCntRatio = 1;
  bSkipMPCamAdjust = 1;
  vDefBgColor3 = 1.0f;
  vP2CMapBoundR = 1.0f;
  vP2CMapBoundB = 1.0f;
  fGeomCorrAreaSz = 1.2f;
  tDisplayArrangement = 1;
}

void SLWDeviceInfo::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  iSysEnum = -1;
  resID = -1;
  tDevClass = -1;
  iIndex = -1;
}

void SLWDisplaySplit::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  iAdapter = -1;
}

void SLWAutoBrightParam::SetDefaults() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  fFullPrjBrightness = 1.0f;
  fSessionValue = 0.5f;
  maxCamBright = 1.0f;
  highlightCompensationFactor = 1.0f;
}

}  // namespace lw
