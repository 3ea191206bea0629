/*
 * Runs a calibration session as a numbered step machine over cameras and displays. Messages enter
 * through HandleMessage; a new cycle starts the machine only from step 0, and RunStepAction maps a
 * step number to its work. Steps 4 to 8 loop over the cameras and lead to storing in step 9, while
 * projector mode leaves that path after step 5 and loops over displays in steps 10 to 16. Both
 * loops share iLoop as their index, so the step that enters a loop resets it. Failures and granted
 * devices come back through separate handlers, which pick the step to resume from or show an error
 * dialog.
 */
#include "core/sessions/model/model_calib_session.h"

#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// The session record names the request code that starts this session.
const SLWSessionIdentity kModelCalibIdentity{CLWSAP_3DModelCalib::kType,
                                             CLWSA_3DModelCalib::kAgentType,
                                             10,
                                             "GUICTRLSTD_3DC",
                                             "GUICTRL_3DC",
                                             17};

// The calibration sets of the store changed (36 the poster waits for the answer).
constexpr int32_t AM_CALIBSETS_CHANGED_WAIT = 36;
constexpr int32_t AM_CALIBSETS_CHANGED = 84;
// Raised when creation finds no markers; as a failure of step 2 it sends the session back to step
// 1 without a dialog.
constexpr int kErrNoMarkers = 81;
// The display loop's output step found no selected display left.
constexpr int kErrNothingLeft = 1;
// Exit code of a step agent that, in step 14, runs the brightness part again from step 13.
constexpr int32_t kExitRepeat = 85;

// The codes of the error dialog.
constexpr int32_t kReportGeneral = 1;
constexpr int32_t kReportPreparation = 2;
constexpr int32_t kReportDevices = 3;
constexpr int32_t kReportMeasurement = 6;
// Used for step 14 alone; failures of the agents in steps 6, 7 and 15 share the measurement code.
constexpr int32_t kReportBrightness = 7;

}  // namespace

CLWSA_3DModelCalib::CLWSA_3DModelCalib() : CLWCameraSessionAgent(kModelCalibIdentity) {}

CLWSA_3DModelCalib::~CLWSA_3DModelCalib() = default;

CLWAgent* CLWSA_3DModelCalib::Make() {
  // With nothrow, a failed allocation gives the caller a null pointer instead of an exception.
  return new (std::nothrow) CLWSA_3DModelCalib;
}

CLWDataSet* CLWSA_3DModelCalib::MakeOwnDataSet() {
  return new (std::nothrow) CLWDS_3DModelCalib;
}

// Returns 1 on success and -1 on failure, with the reason in param->error when param is not null.
// tOrigin and selection are set only after the base class has accepted the session.
int CLWSA_3DModelCalib::OnCreate(CLWParam* param) {
  if (param == nullptr) return -1;
  // This check must precede the static_cast below, which relies on the type tag alone.
  if (param->paramType != CLWSAP_3DModelCalib::kType) {
    param->error = lw::kErrWrongParameterType;
    return -1;
  }
  // Without markers there is nothing to calibrate against.
  int32_t markers = 0;
  int err = 0;
  // A missing core or a failed query ends in the same error as a count of zero.
  if (core == nullptr || core->frontend.GetMarkerCount(&markers, &err, timeout) != 1 ||
      markers < 1) {
    param->error = kErrNoMarkers;
    return -1;
  }
  const auto* words = static_cast<const CLWSAP_3DModelCalib*>(param);
  // The base class gets its own parameter block, so its error has to be copied back to the
  // caller's block afterwards.
  CLWSessionCreateParam framed;
  framed.paramType = CLWSAP_3DModelCalib::kType;
  framed.fRunFlags = words->fRunFlags;
  framed.tOutputMode = words->tOutputMode;
  framed.tStartMode = words->iThirdWord;
  const int created = CLWCameraSessionAgent::OnCreate(&framed);
  param->error = framed.error;
  if (created != 1) return -1;
  tOrigin = words->iThirdWord;
  // The session starts out in marker mode with the marker count just read.
  selection = lw::SLW3DCalibSetup{kModeMarkerRun, 1, markers};
  return 1;
}

int CLWSA_3DModelCalib::OnRelease() {
  vCameras.clear();
  vSelectedDisplays.clear();
  vDisplays.clear();
  vFrontendDisplays.clear();
  iLoop = qDisplaysDone = 0;
  // Index 0 is a real camera, so -1 stands for none.
  iLastCamera = -1;
  lastCapture.Reset();
  return CLWCameraSessionAgent::OnRelease();
}

// The interaction and the agents go first, while the base class is still active.
int CLWSA_3DModelCalib::OnDeactivate(int* error) {
  CloseStandardInteraction();
  ReleaseAgents(true);
  return CLWCameraSessionAgent::OnDeactivate(error);
}

// --- messages ------------------------------------------------------------------------------------

int CLWSA_3DModelCalib::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                      intptr_t parameter) {
  return NoteTaskFailure(tOrigin, Handle(error, result, newCycle, code, parameter));
}

int CLWSA_3DModelCalib::Handle(int* error, int32_t* result, int32_t newCycle, int32_t code,
                               intptr_t parameter) {
  if (error != nullptr) *error = 0;
  // A new cycle arriving while a step is under way is answered with 1 and leaves the running step
  // alone.
  if (newCycle != 0) return LoadStep() == 0 ? RunStepMachine(error) : 1;
  switch (code) {
    case AM_CALIBSETS_CHANGED_WAIT:
    case AM_CALIBSETS_CHANGED:
      if (result != nullptr) *result = 1;
      return 1;
    case AM_CHILD_EXCEPTION: {
      if (error != nullptr) *error = kErrSessionChildFailed;
      const int32_t current = LoadStep();
      // The step that was active when the child failed selects the dialog: 1 gives the device
      // text, 6 the measurement text, any other the general one.
      return ReportError(current == 1   ? kReportDevices
                         : current == 6 ? kReportMeasurement
                                        : kReportGeneral);
    }
    case AM_RELAY_OPENED:
      return OnInteractionOpened(parameter, error);
    default:
      return CLWCameraSessionAgent::HandleMessage(error, result, newCycle, code, parameter);
  }
}

// Once the dialog is shown the failure counts as handled and 1 is returned; -1 goes out only if
// showing it did not succeed.
int CLWSA_3DModelCalib::ReportError(int32_t code) {
  return ShowMessage(code) == 1 ? 1 : -1;
}

// --- the step machine ----------------------------------------------------------------------------

int CLWSA_3DModelCalib::RunStepAction(int32_t workflowStep, int* error) {
  const bool projectors = selection.mode == kModeProjectors;
  switch (workflowStep) {
    case 0:
      if ((fRunFlags & kRunFrontend) != 0 && !Interactive()) WriteModeWord(1);
      return PrepareSession(error);
    case 1:
      return StartDevSelStep(error);
    case 2:
      return ApplyDeviceSelection(error);
    case 3:
      // Outside marker mode no display agent is needed here, so the step succeeds without doing
      // anything.
      if (selection.mode != kModeMarkerRun) return 1;
      return CreateDisplayAgent(workflowStep, error);
    case 4:
      // Arriving from step 3 starts the camera loop afresh; arriving from step 8 must keep the
      // index that step has just advanced.
      if (previousStep == 3) iLoop = 0;
      return CreateCameraAgent(error);
    case 5: {
      if (StartCameraCapture(error) != 1) return StepFailure(error, kErrStepAborted);
      // Projector mode turns off here into the display loop, with the index reset for its new use.
      if (projectors) {
        iLoop = 0;
        iJumpStep = 10;
      }
      return 1;
    }
    case 6:
      return StartDevConcStep(false, error);
    case 7:
      return StartMeasureStep(error);
    case 8:
      if (FinishCamera(error) != 1) return -1;
      // With three cameras iLoop becomes 1 and 2, jumping back to step 4 both times, then 3, which
      // lets the run go on to step 9.
      if (++iLoop < static_cast<int32_t>(vCameras.size())) iJumpStep = 4;
      return 1;
    case 9:
      return StoreResults(error) == 1 ? kStepEndsSession : -1;
    case 10:
      // Only a return from step 16 keeps the display index; any other way in begins with the first
      // display.
      if (previousStep != 16) iLoop = 0;
      return CreateDisplayAgent(workflowStep, error);
    case 11:
      // Runs only until the first display is done; later passes of the loop skip it.
      return qDisplaysDone == 0 ? StartDevConcStep(true, error) : 1;
    case 12:
      return PrepareDisplayMeasurement(error) == 1 ? 1 : StepFailure(error, *error);
    case 13:
      return StartBrightnessStep(false, error);
    case 14:
      return StartBrightnessStep(true, error);
    case 15:
      return StartIntrinsicCalibStep(error);
    case 16:
      return NextDisplay(error);
    default:
      return StepFailure(error, kErrSessionUnknownStep);
  }
}

// Step 1 is the usual restart point, so failures in steps 0 and 1 are reported instead of
// restarting there.
int CLWSA_3DModelCalib::OnActionFailed(int32_t workflowStep, int* error) {
  const int code = error != nullptr ? *error : 0;
  switch (workflowStep) {
    case 0:
      return ReportError(kReportPreparation);
    case 1:
      return ReportError(kReportDevices);
    case 2:
      if (code == kErrNoMarkers) return RunFrom(1, error);
      return ReportError(kReportDevices);
    case 10:
      // No display left to measure: the display loop is through.
      if (code == kErrNothingLeft) return RunFrom(16, error);
      return RunFrom(1, error);
    default:
      return RunFrom(1, error);
  }
}

// Chooses where to resume from the active step and the exit code: back goes to an earlier step, a
// lost linked agent usually to step 1, and the rest to a dialog. In step 7, for example, back
// resumes at 6.
int CLWSA_3DModelCalib::OnStepAgentFailed(int32_t exitCode, int* error) {
  if (error != nullptr) *error = exitCode;
  MakeRunInteractive();
  const int32_t current = LoadStep();
  const bool back = exitCode == kErrStepBack;
  const bool repeat = exitCode == kExitRepeat;
  const bool lost = exitCode == kErrStepLinkedAgentEnded;
  switch (current) {
    // Here even a lost linked agent is reported, since the device selection has not been completed
    // yet.
    case 0:
    case 1:
      return ReportError(kReportGeneral);
    case 6:
      return back || lost ? RunFrom(1, error) : ReportError(kReportMeasurement);
    case 7:
      if (back) return RunFrom(6, error);
      return lost ? RunFrom(1, error) : ReportError(kReportMeasurement);
    case 14:
      if (back) return RunFrom(11, error);
      if (repeat) return RunFrom(13, error);
      return lost ? RunFrom(1, error) : ReportError(kReportBrightness);
    case 15:
      if (back) return RunFrom(14, error);
      return lost ? RunFrom(1, error) : ReportError(kReportMeasurement);
    default:
      return lost ? RunFrom(1, error) : ReportError(kReportGeneral);
  }
}

// Continues a step that was waiting for its device: 4 goes on to 5, 3 to 4 and 10 to 11. A grant
// in any other step is refused with -1.
int CLWSA_3DModelCalib::OnDeviceGranted(int* error) {
  const int32_t current = LoadStep();
  if (current == 4) return RunFrom(5, error);
  if (current == 3 || current == 10) {
    // The output parameters must be in place before the next step runs, so a failure here stops
    // the advance.
    if (ApplyDisplayOutputParams() != 1) return -1;
    return RunFrom(current + 1, error);
  }
  return -1;
}

// --- registration --------------------------------------------------------------------------------

int Register3DModelCalibClass() {
  SLWAgentClass registered{};
  // Makes repeated calls harmless: a class already registered with this constructor counts as
  // success. The name alone is not enough; with a different constructor, the result of the
  // registration call decides.
  if (FindAgentClass("CLWSA_3DModelCalib", &registered) &&
      registered.construct == &CLWSA_3DModelCalib::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWSA_3DModelCalib", &CLWSA_3DModelCalib::Make, nullptr,
                                  nullptr) == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
