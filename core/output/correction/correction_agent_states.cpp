#include "core/output/correction/correction_agent_states.h"

#include <algorithm>

namespace LWRunTimeEnvironement {

void SLWLWCorrectionState::Init() {
  std::fill(std::begin(vOptions), std::end(vOptions), 0);
  tCalibSetKind = kDefaultCorrectionCalibSetKind;
  idDisplayDS = idDisplayAuxSet = idGuiDS = idSessionSet = idCameraSet = -1;
  idOwnSet = idBigDataSet = idAbsResourceSet = idSourceSet = -1;
  iView = -1;
  iCalibSet = -1;
}

void SLWLWNetCorrectionState::Init() {
  std::fill(std::begin(vOptions), std::end(vOptions), 0);
  tCalibSetKind = kDefaultCorrectionCalibSetKind;
  idGuiDS = idRemoteSet = idWatchSet = idSessionSet = -1;
  idOwnSet = -1;
}

}  // namespace LWRunTimeEnvironement
