// The correction preview of a network calibration's result: every core shows the new super
// compound while the user looks at it through the correction agent, then lets it go again; what
// the user changed in the preview goes to every core.
#include <chrono>
#include <thread>

#include "core/imaging/records/calib_records.h"
#include "core/network/controller/network_controller.h"
#include "core/sessions/network/compound/network_compound_stamps.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kStampSelectionStep = 72;
constexpr int32_t kSelectedStep = 74;
constexpr int32_t kDeselectedStep = 77;
constexpr int32_t kCorrectionRecordStep = 79;
// A selection a core did not confirm in time.
constexpr int kErrNotConfirmed = 9;

// Hands a display-selection list to the core of that name (request 20), answered or not.
auto SelectionSender(CLWSA_NetCalib* session, int32_t answer) {
  return [session, answer](const char* core, const std::vector<uint8_t>& payload) {
    return session->SendRemoteRequest(kNetCtrlAgentMessage, core, answer,
                                      static_cast<uint32_t>(payload.size()), payload.data());
  };
}

}  // namespace

int CLWSA_NetCalib::SendStampSelection(int* error) {
  if (qPending > 0) return 0;
  SLWStampSelectionRequest request;
  request.interactive = (netState.fRunFlags & (kRunInteractive | kRunManualFine)) != 0;
  // Entered from the refresh of the compounds, not from the loop: the first core, and the
  // selections of the display choice make way for the super compound's.
  request.firstCore = previousStep != kStampSelectionStep + 1;
  if (request.firstCore) qCoreIndex = 0;
  request.created = superCompound.tmCreated;
  request.send = SelectionSender(this, 1);
  int err = 0;
  const int sent =
      LWRunTimeEnvironement::SendStampSelection(&remoteCores, &qCoreIndex, request, &err);
  // The core answers once its presenter took the message.
  if (sent == 0) AwaitAnswerOf(&remoteCores[qCoreIndex], kNetCtrlAgentMessage);
  if (error != nullptr) *error = err;
  return sent;
}

int CLWSA_NetCalib::WaitPreviewSelection(bool selected, int* error) {
  if (qPending > 0) return 0;
  if (bPreviewListsAsked == 0) {
    // The lists as the cores answered them before the (de)selection are no answer.
    bPreviewListsAsked = 1;
    previewAsked = std::chrono::steady_clock::now();
    const int asked = AskDisplayListsAgain(error);
    if (asked != 1) return asked;
  }
  const int confirmed = selected ? LWRunTimeEnvironement::AllSelectedConfirmed(remoteCores)
                                 : LWRunTimeEnvironement::NoSelectedConfirmed(remoteCores);
  if (confirmed == 1) {
    bPreviewListsAsked = 0;
    return 1;
  }
  if (std::chrono::steady_clock::now() - previewAsked >=
      std::chrono::milliseconds(tmWaitPreviewSelection)) {
    bPreviewListsAsked = 0;
    return StepFailure(error, kErrNotConfirmed);
  }
  // A presenter applies a selection after it answered the message: after a pause (the session's
  // thread waits, the cores' messages queue meanwhile) the lists are read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(tmSaveProbePause));
  const int asked = AskDisplayListsAgain(error);
  // No list that could change is left to read: the selection can never be confirmed.
  if (asked == 1) {
    bPreviewListsAsked = 0;
    return StepFailure(error, kErrNotConfirmed);
  }
  return asked;
}

int CLWSA_NetCalib::AllSelectedConfirmed(int* error) { return WaitPreviewSelection(true, error); }

int CLWSA_NetCalib::NoSelectedConfirmed(int* error) { return WaitPreviewSelection(false, error); }

int CLWSA_NetCalib::SendDisplaySelections(int* error) {
  int err = 0;
  const int sent =
      LWRunTimeEnvironement::SendDisplaySelections(remoteCores, SelectionSender(this, 0), &err);
  if (error != nullptr) *error = err;
  return sent;
}

void CLWSA_NetCalib::LetPreviewGo() {
  // Nothing waits for the cores here: the run's next pass selects a super compound of its own,
  // and works on the displays chosen for the run.
  int ignored = 0;
  SendDisplaySelections(&ignored);
  RestoreChosenDisplays(&remoteCores);
  bPreviewListsAsked = 0;
}

int CLWSA_NetCalib::RunPreviewStep(int32_t step, int* error) {
  switch (step) {
    case kStampSelectionStep:
      // Nothing to preview: the progress window comes back.
      if ((superCompound.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) == 0) {
        iJumpStep = kOutputAgainStep;
        return 1;
      }
      return SendStampSelection(error);
    case kStampSelectionStep + 1:
      if (NetLoopNext(&qCoreIndex, remoteCores.size())) iJumpStep = kStampSelectionStep;
      return 1;
    case kSelectedStep:
      return AllSelectedConfirmed(error);
    case 75:
      return StartNetCorrection(superCompound, error);
    case 76:
      bPreviewListsAsked = 0;
      return SendDisplaySelections(error);
    case kDeselectedStep:
      return NoSelectedConfirmed(error);
    case 78: {
      int err = 0;
      if (PackCorrectionResult(&sendBuffer, &err) != 1) {
        if (error != nullptr) *error = err;
        return -1;
      }
      // The preview changed nothing: no core is sent anything.
      if (err == 1) iJumpStep = kOutputAgainStep;
      qCoreIndex = 0;
      return 1;
    }
    case kCorrectionRecordStep: {
      if (qPending > 0) return 0;
      const int sent = SendCorrectionRecord(&sendBuffer, error);
      if (sent == 0) AwaitAnswerOf(&remoteCores[qCoreIndex], kNetCtrlChangeCompounds);
      if (sent == 1) {
        // No core left: the loop ends.
        qCoreIndex = 0;
        iJumpStep = kOutputAgainStep;
      }
      return sent;
    }
    default:
      if (NetLoopNext(&qCoreIndex, remoteCores.size())) iJumpStep = kCorrectionRecordStep;
      return 1;
  }
}

int CLWSA_NetCalib::OnPreviewAnswer(int32_t step, int* error) {
  if (step == kSelectedStep || step == kDeselectedStep) {
    // A list not read is read again after the next pause.
    iCoreError = 0;
    strFailedCore.clear();
    return RunStepMachine(error);
  }
  if (iCoreError != 0) {
    if (error != nullptr) *error = iCoreError;
    return EndRun(kNetAnswerRefused, step, error);
  }
  if (step != kStampSelectionStep && step != kCorrectionRecordStep) return 1;
  NextStep();
  return RunStepMachine(error);
}

}  // namespace LWRunTimeEnvironement
