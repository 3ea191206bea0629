/*
 * Gives compound records and their entries a defined start by zeroing all bytes, padding included,
 * and then setting those fields whose neutral value is not zero.
 */
#include "core/imaging/records/calib_compound.h"

#include <cstring>

namespace lw {

void SLWScatterCalibInfo::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  dstPrjInfo.resID = -1;
  srcPrjInfo.resID = -1;
  calibBMPDef.tDesired = -1;
  tileID = -1;
  for (int i = 0; i < 4; ++i) {
    measuredPrimColor[i] = 1.0f;
    primColor[i] = 1.0f;
    topLevelPrimColor[i] = 1.0f;
  }
}

SLWCalibCompound::SLWCalibCompound() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  uidCompoundDS = -1;
  compoundID = -1;
  superCompoundID = -1;
  PrjInfo.resID = -1;
  CamInfo.resID = -1;
}

}  // namespace lw
