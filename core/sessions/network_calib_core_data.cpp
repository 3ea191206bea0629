// Before a core calibrates, the network calibration asks it for the compounds it holds now (an
// earlier run may have left some) and lets the user choose which of them stand for its displays.
#include "core/sessions/network_calib_sequence.h"
#include "core/sessions/network_calib_session.h"
#include "core/sessions/network_remote_commands.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kAskStep = 15;

}  // namespace

int CLWSA_NetCalib::RunCoreDataStep(int32_t step, int* error) {
  int err = 0;
  int result = 1;
  if (step == kAskStep) {
    if (qPending > 0) return 0;
    SetTaskState(kTaskStateRunning, static_cast<int32_t>(qCoreIndex));
    // 1: no core is left to ask; the choice then finds none either and the runs end.
    result = RequestCoreData(step, previousStep, &err);
    if (result == 1) err = 0;
    if (result == 0) AwaitAnswerOf(&remoteCores[qCoreIndex], kNetRequestListCompounds);
  } else {
    NextProgressRow();
    // Without the user nothing is offered: the choice made before the run (a task's, or the one
    // the front end left) stays what the core's check reads.
    if ((netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) return 1;
    result = SelectCoreCalibration(&err);
    if (result == 0) SetTaskState(kTaskStateWaitingForUser, static_cast<int32_t>(qCoreIndex));
    if (result == 1) err = 0;
  }
  if (error != nullptr) *error = err;
  return result;
}

}  // namespace LWRunTimeEnvironement
