#pragma once
// The working state of the two correction agents (local and network): the option words and ids
// they take from their creation parameters, the ids of the data sets they create or look up, and
// the selection they show. Each agent runs its state's Init from its constructor and from its
// release hook.
#include <cstdint>

#include "core/agents/process_agent_params.h"

namespace LWRunTimeEnvironement {

// The calibration-set kind a correction agent looks up until its creator names one.
inline constexpr int32_t kDefaultCorrectionCalibSetKind = 5;

struct SLWLWCorrectionState {
  int32_t vOptions[kCorrectionOptionWords];
  int32_t tCalibSetKind;
  // From the creation parameters.
  int32_t idDisplayDS;
  int32_t idDisplayAuxSet;
  int32_t idGuiDS;
  int32_t idSessionSet;
  int32_t idCameraSet;
  // Created or looked up by the agent.
  int32_t idOwnSet;
  int32_t idBigDataSet;
  int32_t idAbsResourceSet;
  int32_t idSourceSet;
  int32_t iView;      // -1 none
  int32_t iCalibSet;  // -1 none

  SLWLWCorrectionState() { Init(); }
  // Options cleared, calibration-set kind 5, every id and index -1.
  void Init();
};

struct SLWLWNetCorrectionState {
  int32_t vOptions[kCorrectionOptionWords];
  int32_t tCalibSetKind;
  int32_t idGuiDS;
  int32_t idRemoteSet;
  int32_t idWatchSet;
  int32_t idSessionSet;
  int32_t idOwnSet;

  SLWLWNetCorrectionState() { Init(); }
  // Options cleared, calibration-set kind 5, every id -1.
  void Init();
};

}  // namespace LWRunTimeEnvironement
