// The manual adjustment across cores: every chosen display of every core laid out on one canvas,
// each core making a compound of its part of the layout, the user adjusting all displays at once,
// and each core sent the display calibrations of its displays. Each send waits for the core's
// answer, which goes on to the next step.
#include <cstring>

#include "core/agents/data_set_hold.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_calib_transfer.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kPresetStep = 35;
constexpr int32_t kPrepareStep = 36;
constexpr int32_t kSendPresetStep = 37;
constexpr int32_t kTakeUpStep = 39;
constexpr int32_t kAdjustStep = 41;
constexpr int32_t kCalibrationsStep = 42;
constexpr int32_t kAfterRoadStep = 44;

}  // namespace

int CLWSA_NetCalib::RunManualRoadStep(int32_t step, int* error) {
  int err = 0;
  int result = 1;
  // A send to the core at qCoreIndex whose answer is awaited: 0, the answer goes on; none left
  // (1): on to next.
  const auto awaitOrGoOn = [&](int sent, int32_t command, int32_t next) {
    if (sent == 0) AwaitAnswerOf(&remoteCores[qCoreIndex], command);
    if (sent == 1) {
      err = 0;
      qCoreIndex = 0;
      iJumpStep = next;
    }
    return sent;
  };
  switch (step) {
    case kPresetStep:
      SetProgressRowForStep(kPresetStep);
      result = StartManualMP(&err);
      if (result == 1) err = 0;
      break;
    case kPrepareStep:
      qCoreIndex = 0;
      result = PrepareManualPreset(&sendBuffer, &err);
      // The compounds chosen per core are taken up as they are: nothing to lay out and send.
      if (result == 1 && err == 1) iJumpStep = kTakeUpStep;
      if (result == 1) err = 0;
      break;
    case kSendPresetStep:
      if (qPending > 0) return 0;
      result = awaitOrGoOn(SendManualPreset(sendBuffer, &err), kNetCtrlChangeCompounds, kTakeUpStep);
      break;
    case kTakeUpStep:
      if (qPending > 0) return 0;
      result = awaitOrGoOn(FinishManualPreset(&err), kNetCtrlReadCalibItem, kAdjustStep);
      break;
    case kAdjustStep:
      NextProgressRow();
      // Each core's display calibrations go to the compound it took up.
      for (SLWNetCalibCoreNode& node : remoteCores) node.vRemoteIndices = node.receivedIds;
      qCoreIndex = 0;
      result = StartManualMPAdjust(&err);
      break;
    case kCalibrationsStep:
      if (qPending > 0) return 0;
      result = awaitOrGoOn(SendDisplayCalibrations(&err), kNetCtrlChangeCompounds, kAfterRoadStep);
      break;
    default:
      // The loops at 38, 40 and 43 over the cores.
      if (NetLoopNext(&qCoreIndex, remoteCores.size())) iJumpStep = step - 1;
      return 1;
  }
  if (error != nullptr) *error = err;
  return result;
}

bool CLWSA_NetCalib::TakeManualRoadAnswer(const lw::SLWNetCtrlRequest& answer) {
  const int32_t step = LoadStep();
  const bool madeCompound = step == kSendPresetStep && answer.command == kNetCtrlChangeCompounds;
  const bool tookUp = step == kTakeUpStep && answer.command == kNetCtrlReadCalibItem;
  if (!madeCompound && !tookUp) return false;
  int err = 0;
  SLWNetStepEnd end = kNetAnswerRefused;
  if (madeCompound) {
    // The header the core gives back names the compound it made of its part of the layout.
    if (TakeRemoteIndexAnswer(&remoteCores, answer, &err) == 1) return true;
    end = NetIndexAnswerEnd(err);
  } else {
    // Behind the header: the displays of the compound the core took up, for the adjustment.
    if (answer.payload.count <= static_cast<int32_t>(sizeof(SLWRemoteEntry))) return true;
    SLWNetDataTarget target;
    target.step = step;
    target.cores = &remoteCores;
    target.manualState = [this](const std::function<int(lw::SLWManualMPState*, int*)>& work,
                                int* workErr) {
      SLWDataSetHold hold(pOwnDs, true, this, timeout);
      lw::SLWManualMPState* state = nullptr;
      if (!hold.IsHeld() ||
          pOwnDs->ReadLocked(this, kChannelManualMPStateAddress, &state) != 1 || state == nullptr) {
        *workErr = kErrNetDataOwnSetNotHeld;
        return 0;
      }
      const int done = work(state, workErr);
      hold.Unlock(done == 1);
      return done;
    };
    if (StoreDataAnswer(target, answer, &err) == 1) return true;
  }
  if (iCoreError == 0) {
    iCoreError = err;
    NoteAnswerEnd(end);
    strFailedCore.assign(answer.remoteCore, strnlen(answer.remoteCore, sizeof answer.remoteCore));
  }
  return true;
}

int CLWSA_NetCalib::OnManualRoadAnswer(int* error) {
  const int32_t step = LoadStep();
  if (iCoreError != 0) {
    if (error != nullptr) *error = iCoreError;
    // A compound the answer does not name resumes at the display choice; memory ends the session.
    const SLWNetStepEnd end =
        iAnswerEndStep >= 0 ? NetAnswerEnd(iAnswerEndStep, iAnswerEndCode) : kNetAnswerRefused;
    iAnswerEndStep = -1;
    return EndRun(end, step, error);
  }
  NextStep();
  return RunStepMachine(error);
}

}  // namespace LWRunTimeEnvironement
