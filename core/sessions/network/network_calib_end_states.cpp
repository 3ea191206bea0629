// The end states of a network calibration: how a failed run ends (its cores let go, its end
// report written) and what the session does while it rests in the end state for the user's
// answer to that report.
#include "core/sessions/network/network_calib_end_states.h"

#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

int32_t NetStepAfterEndBack(int32_t endStep) {
  switch (endStep) {
    case 0:
      return 0;
    case kNetEndResumeDisplays:
      return CLWSA_NetCalib::kConnectStep;
    case kNetEndFatal:
      return -1;
    default:
      return 1;
  }
}

bool NetEndStateTakes(int32_t code, bool onStandardLink) {
  switch (code) {
    case AM_DATASET_CHANGED:
      return onStandardLink;
    case AM_CHILD_DONE:
    case AM_CHILD_FAILED:
    case AM_DEVICE_GRANTED:
    case AM_DEVICE_REFUSED:
    case AM_DEVICE_BUSY:
    case kNetMsgLinkedAgentGone:
    case kNetMsgClientDropped:
      return true;
    default:
      return false;
  }
}

int CLWSA_NetCalib::EndRun(const SLWNetStepEnd& end, int32_t workflowStep, int* error) {
  const int32_t code = error != nullptr ? *error : 0;
  // The run ended already and its report waits for the user: a later failure of what it let go
  // changes nothing of it.
  if (endState >= 0) return 1;
  if (end.kind == 0) return RunFrom(end.step, error);
  if (end.step != workflowStep) SetStep(end.step);
  ShowFailedCore();
  ReleaseRemoteCores();
  SetTaskState(kTaskStateFailed, -1);
  // The report's kind tells whether the user may go on from it, its word what kind of end it
  // was (a core's refusal, a failed save, any other failure, ...); the failure's error stays the
  // session's exit code when the user finishes. Nobody to answer it: the session ends with the
  // failure.
  return RestAtEndReport(end.step, end.kind, end.code, code) == 1 ? 1 : -1;
}

void CLWSA_NetCalib::NoteAnswerEnd(const SLWNetStepEnd& end) {
  iAnswerEndStep = end.step;
  iAnswerEndCode = end.code;
}

int CLWSA_NetCalib::EndFinishedRun(int* error) {
  SetStep(0);
  // A run that opened no dialogs of its own has nobody to offer a further run to.
  if ((netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) return kStepEndsSession;
  const int rests = RestAtEndReport(0, kNetStateUserEnd, kNetEndCodeFinished, 0);
  if (rests < 0) {
    // Not resting: the failure ends the run as any other does.
    endState = -1;
    return StepFailure(error, kErrNetReportNotWritten);
  }
  // The report was shown but no dialog is open to answer it: the run went well, the session ends
  // normally.
  return rests == 1 ? 0 : kStepEndsSession;
}

int CLWSA_NetCalib::RestAtEndReport(int32_t step, int32_t kind, int32_t value, int32_t exit) {
  endState = step;
  iEndError = exit;
  if (WriteEndReport(kind, value) != 1) return -1;
  if (linkGuiStd == nullptr || bGuiRequestPending == 0) return 0;
  // The user reads the report: the dialogs the run opened and its progress window go with it.
  processAgents.StopAll(timeout);
  ReleaseDisplayAgents(false);
  return 1;
}

int CLWSA_NetCalib::AnswerEndReport(int32_t decision, int* error) {
  if (decision == LW_NOTIFY_NEXT) return 0;
  if (decision != LW_NOTIFY_BACK) return 1;
  const int32_t next = NetStepAfterEndBack(endState);
  if (next < 0) return -1;
  // The next run: what it sends the cores carries a time of its own.
  endState = -1;
  iEndError = 0;
  if (error != nullptr) *error = 0;
  RestampRunStart();
  ResetProgress();
  return RunFrom(next, error);
}

int CLWSA_NetCalib::OnEndStateMessage(int32_t code, intptr_t parameter, int* error) {
  if (error != nullptr) *error = 0;
  int result = 1;
  switch (code) {
    case AM_DATASET_CHANGED:
      result = OnGuiAnswer(reinterpret_cast<CLWInterOb*>(parameter), error);
      break;
    case AM_CHILD_DONE:
      // A step agent done while the session can only end: it ends normally.
      if (LoadStep() == kNetEndFatal) result = RunFrom(kNetStepAgentDoneAtEnd, error);
      break;
    case AM_CHILD_FAILED:
      // The run's step agents stopped with it: nothing is left to go back in.
      break;
    case AM_DEVICE_GRANTED:
    case AM_DEVICE_REFUSED:
    case AM_DEVICE_BUSY:
      // An output the ended run asked for is let go again.
      bDefer = 0;
      ReleaseDisplayAgents(false);
      break;
    default:
      // A link lost while the report waits: the next run connects its cores anew; only a front
      // end no longer there to answer ends the session.
      if (linkGuiStd == nullptr || bGuiRequestPending == 0) result = 0;
      break;
  }
  // The session ends from its end state (finished, its dialog closed, back where no run
  // follows): with the run's error as its exit code.
  if (result != 1 && endState >= 0 && error != nullptr) *error = iEndError;
  return result;
}

}  // namespace LWRunTimeEnvironement
