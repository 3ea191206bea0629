// A core of the run that goes away. The network controller closes a core's link when the core
// ends or its connection breaks: it tells every agent that follows the core's mirror (the
// mirror's broadcast) and then destroys the mirror. While the session waits for a request's
// answer the controller's answers tell the loss; at the steps that wait for the core itself (its
// calibration session running, its lists to show the super compound, its selections, its save
// reports) nothing would, so the mirror's going ends the run there.
#include "core/sessions/network_calib_session.h"

#include "core/api/core_runtime.h"
#include "core/network/network_controller.h"
#include "core/runtime/error_numbers.h"
#include "core/sessions/network_calib_sequence.h"

namespace LWRunTimeEnvironement {
namespace {

// A lost core is reported as a refused answer: the run may start again at the choice of the
// cores.
constexpr SLWNetStepEnd kCoreLost{kNetEndRestart, kNetStateUserEnd, 11};

}  // namespace

bool CLWSA_NetCalib::MirrorGone(int32_t featureId) {
  if (core == nullptr || featureId < 0) return false;
  CLWDataSet* found = nullptr;
  int err = 0;
  // Only a mirror the registry no longer holds is gone; a busy one is merely busy.
  core->dataSetRegistry.FindById(featureId, &found, timeout, &err);
  return found == nullptr && err == lw::kErrDataSetNotFound;
}

int CLWSA_NetCalib::OnCoreMirrorLost(int32_t featureId, int* error) {
  SLWNetCalibCoreNode* node = nullptr;
  for (auto& each : remoteCores) {
    if (each.idFeature >= 0 && each.idFeature == featureId) node = &each;
  }
  const int32_t step = LoadStep();
  // Before the run reached the cores, after it ended or let them go, a core's loss changes
  // nothing: the next run connects its cores anew.
  if (node == nullptr || node->bConnected == 0 || step <= 1 || step >= kFinishStep) return 1;
  // The controller dropped the link: nothing more reaches the core, nor is asked of it.
  node->bConnected = 0;
  node->bPending = 0;
  node->bRunActive = 0;
  node->bSaving = 0;
  node->startedAgents.clear();
  iCoreError = kNetCtrlErrNoLink;
  strFailedCore = node->name;
  if (error != nullptr) *error = kNetCtrlErrNoLink;
  return EndRun(kCoreLost, step, error);
}

}  // namespace LWRunTimeEnvironement
