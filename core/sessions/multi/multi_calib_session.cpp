/*
 * Drives the calibration of several displays as a chain of numbered steps, advanced by messages.
 * Steps 0 to 6 choose and open displays and camera, 7 to 18 measure one display after another, 19
 * builds the compound from them, and 20, 21 and 28 preview, save and export. RunAction starts a
 * step, mostly by launching an agent, and then answers 1 to go on or 0 to wait. Messages, grants
 * and agent exit codes later pick the step to resume from. iDisplay, qDone, bCompoundStage and
 * stepCounters carry the position between steps, so re-entering a step depends on their values.
 */
#include "core/sessions/multi/multi_calib_session.h"
#include "core/runtime/records/export_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/session_progress.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/steps/devices/auto_threshold_step.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/os/heap_release.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

const SLWSessionIdentity kMultiCalibIdentity{
    CLWSAP_MultiCalib::kType, CLWSA_MultiCalib::kAgentType, 6, "GUICTRLSTD_MC", "GUICTRL_MC", 0};

// Messages of this session beyond the frame's.
constexpr int32_t AM_CALIBSETS_CHANGED_WAIT = 36;
constexpr int32_t AM_CONTENT_INFO_REQUEST = 39;
// Treated the same as the waiting variant above: both matter only while the session stands at step
// 22.
constexpr int32_t AM_CALIBSETS_CHANGED = 84;
constexpr int32_t AM_SET_SAVED = 91;
constexpr int32_t AM_SET_LOADED = 92;
// A linked agent ended: from step 10 on the whole run starts again.
constexpr int32_t kExitLinkedAgentEnded = 78;
// Sends the run to an earlier step instead of reporting an error; OnStepAgentFailed picks that
// step.
constexpr int32_t kExitBack = 86;
// Has a meaning of its own only at step 11, where brightness is measured again from step 10. At
// other steps it counts as an ordinary failure.
constexpr int32_t kExitRepeat = 85;
// Errors of the session.
constexpr int kErrTaskNotOpen = 7;
// The error categories of the step dialogs.
constexpr int32_t kErrorCategoryGeneral = 1;
constexpr int32_t kErrorCategoryPreparation = 2;
constexpr int32_t kErrorCategoryDevices = 3;
constexpr int32_t kErrorCategorySetup = 4;
constexpr int32_t kErrorCategoryConcordance = 6;
constexpr int32_t kErrorCategoryBrightness = 7;
constexpr int32_t kErrorCategoryThreshold = 8;
constexpr int32_t kErrorCategoryGeometry = 9;
constexpr int32_t kErrorCategoryColour = 10;
constexpr int32_t kErrorCategoryResult = 11;
constexpr int32_t kErrorCategoryPreview = 12;
// Dialog stages.
constexpr int32_t kStageNone = 0;
constexpr int32_t kStageStart = 1;
constexpr int32_t kStageDisplayOutput = 3;
constexpr int32_t kStageConcordance = 6;
constexpr int32_t kStageBrightness = 7;
constexpr int32_t kStageThreshold = 9;
constexpr int32_t kStageGeometry = 11;
constexpr int32_t kStageColour = 12;
constexpr int32_t kStageBlending = 13;
constexpr int32_t kStageSaving = 19;
// Process-interface task steps.
constexpr int32_t kTaskWorking = 1;
constexpr int32_t kTaskWaitingForUser = 2;
constexpr int32_t kTaskDisplayPreview = 3;
constexpr int32_t kTaskCompoundPreview = 4;
constexpr int32_t kTaskSaving = 5;
// Method kinds.
constexpr int32_t kMethodCameraGeometry = 2;
// This method can do without a camera: step 4 goes straight to 23, or through 5 and 6 first when
// the target names a usable camera.
constexpr int32_t kMethodManual = 5;
// Opens no camera at all: step 4 jumps to 27.
constexpr int32_t kMethodBlendingOnly = 6;
// Enables step 8, and makes Back from the brightness steps return there instead of to step 7.
constexpr uint32_t kExtPreCalibration = 0x40000;
constexpr uint32_t kExtScaledKinds = 0x8004;
constexpr uint32_t kExtScaledFlag = 0x8;
constexpr uint32_t kExtNoLinearity = 0x8000;
// Correction render flags of the preview: of one display, of the whole compound.
constexpr uint32_t kRenderDisplay = 183;
// Equals the display flags plus one bit: 247 - 183 = 64.
constexpr uint32_t kRenderCompound = 247;
constexpr int32_t kDisplayModeCalibrated = 3;
// A capture record that was never filled.
constexpr int32_t kCaptureModeUnset = -5;
// The option-block values the session takes, and the bit of the hide-front-end value.
constexpr uint32_t kOptionMask = 0x307E;
// 0x200 is not among the bits of 0x307E, so OnCreate tests it and takes the value by itself.
constexpr uint32_t kOptionHideFrontend = 0x200;

// The error category of a step's failure.
int32_t StepCategory(int32_t step) {
  // Steps without a case, such as 5 or 24, fall into the general category. A new step that needs
  // its own dialog category must be added here.
  switch (step) {
    case 0:
      return kErrorCategoryPreparation;
    case 1:
      return kErrorCategoryDevices;
    case 7:
    case 8:
      return kErrorCategoryConcordance;
    case 9:
      return kErrorCategorySetup;
    case 10:
    case 11:
      return kErrorCategoryBrightness;
    case 12:
    case 13:
      return kErrorCategoryThreshold;
    case 14:
      return kErrorCategoryGeometry;
    case 15:
      return kErrorCategoryColour;
    case 16:
    case 17:
    case 19:
    case 23:
    case 25:
    case 27:
      return kErrorCategoryResult;
    case 20:
      return kErrorCategoryPreview;
    default:
      return kErrorCategoryGeneral;
  }
}

}  // namespace

CLWSA_MultiCalib::CLWSA_MultiCalib() : CLWCameraSessionAgent(kMultiCalibIdentity) {}

CLWSA_MultiCalib::~CLWSA_MultiCalib() = default;

// Gives null instead of throwing when memory runs out. RegisterMultiCalibClass also compares this
// function's address to recognise its own registration.
CLWAgent* CLWSA_MultiCalib::Make() {
  return new (std::nothrow) CLWSA_MultiCalib;
}

// The result is null when memory runs out, as with Make.
CLWDataSet* CLWSA_MultiCalib::MakeOwnDataSet() {
  return new (std::nothrow) CLWDS_MultiCalib;
}

// Null when iDisplay is outside the list, which is normal after the last display: with two
// targets, iDisplay 2 has none. The pointer goes into vTargets and is invalid once that vector
// changes.
SLWCalibTargetNode* CLWSA_MultiCalib::CurrentTarget() {
  if (iDisplay < 0 || iDisplay >= static_cast<int32_t>(vTargets.size())) return nullptr;
  return &vTargets[static_cast<size_t>(iDisplay)];
}

// A linear search in which the first entry with the id wins. The pointer goes into vDisplays, so
// it must not be kept while entries are added or cleared.
SLWDisplayAgentEntry* CLWSA_MultiCalib::EntryOf(int32_t displayId) {
  for (SLWDisplayAgentEntry& entry : vDisplays) {
    if (entry.displayId == displayId) return &entry;
  }
  return nullptr;
}

// Gives -1 when there is no current target, no entry for it, or an entry still without a data set.
// The step launchers pass that -1 on to the agent's creation unchanged.
int32_t CLWSA_MultiCalib::CurrentDisplaySetId() {
  const SLWCalibTargetNode* node = CurrentTarget();
  const SLWDisplayAgentEntry* entry = node != nullptr ? EntryOf(node->display.resID) : nullptr;
  return entry != nullptr && entry->dataSet != nullptr ? entry->dataSetId : -1;
}

int DisplayEntriesWithDataSet(const std::vector<SLWDisplayAgentEntry>& displays,
                              StepDeviceArray* entries) {
  // The array is refilled from the start, so earlier contents are lost. Three displays of which
  // one has no data set give a count of 2.
  entries->count = 0;
  for (const SLWDisplayAgentEntry& display : displays) {
    if (display.dataSet == nullptr) continue;
    SLWStepDeviceEntry entry{};
    entry.words[kDisplayEntryId] = display.displayId;
    entry.words[kDisplayEntryDataSet] = display.dataSetId;
    // An array that cannot take the entry gives -1. The launchers test for <= 0, so this and an
    // empty list both fail the step.
    if (entries->PushBack(entry) != 1) return -1;
  }
  return entries->count;
}

// --- creation ------------------------------------------------------------------------------------

int CLWSA_MultiCalib::OnCreate(CLWParam* param) {
  // The type must be checked before the cast below, which reads the parameter as this session's
  // own type without a further test.
  if (param == nullptr || param->paramType != CLWSAP_MultiCalib::kType) {
    if (param != nullptr) param->error = lw::kErrWrongParameterType;
    return -1;
  }
  auto* words = static_cast<CLWSAP_MultiCalib*>(param);
  // The start mode is read from the parameter because tOrigin is not set until the base class has
  // accepted the session.
  if (words->tStartMode == kOriginTask && core != nullptr) {
    // A task without its calibration parameters is finished at once.
    if (!ReadTaskMember()) {
      int32_t task = 0;
      int err = 0;
      core->processInterface.GetCurrentTask(&task, &err, timeout);
      // The task is finished here because no session will exist to do it later; the same code 9
      // goes to the task and to the caller.
      core->processInterface.FinishTask(task, 9, timeout);
      param->error = 9;
      return -1;
    }
  }
  if (CLWCameraSessionAgent::OnCreate(param) != 1) return -1;
  ResetRunState();
  tOrigin = words->tStartMode;
  options = words->startBlock;
  // Bit 0 is cleared before the options are applied, so a request that sets it has no effect
  // through this copy.
  options.fFlags &= ~1u;
  vPreselected.clear();
  // A task start leaves the preselection empty, even when the parameter carries ids.
  if (tOrigin != kOriginTask) {
    for (int32_t i = 0; i < words->vIds.count; ++i) vPreselected.push_back(words->vIds[i]);
  }
  sessionInfo.permittedOptions = 3;
  geomParam.SetDefaults();
  SetCameraMethod();
  // Applied after SetCameraMethod, so that the request has the last word on methDesc.
  ApplyCalibRequestOptions(options, kOptionMask, &methDesc);
  if ((options.fFlags & kOptionHideFrontend) != 0) bHideFrontend = options.iWords1[0];
  // Copied with or without the option bit; without it, the value bHideFrontend already held is
  // taken over.
  sessionInfo.bAccepted = bHideFrontend;
  return 1;
}

// Shared by creation, halt and release. It leaves vPreselected and cameraSpace alone, so a halt
// keeps both and OnRelease has to clear them itself.
void CLWSA_MultiCalib::ResetRunState() {
  vTargets.clear();
  vDisplays.clear();
  vFrontendDisplays.clear();
  iDisplay = 0;
  // Counts the displays set up by step 9. StartDevConcStep takes 0 to mean that no display has
  // been measured yet in this run.
  qDone = 0;
  compoundId = -1;
  iStoredSet = -1;
  bCompoundStage = 0;
  // Just the pointer is forgotten here; the agent itself is not deleted.
  brightnessAgent = nullptr;
  answer = SLWMultiCalibTaskAnswer{};
  vReferenceMaps.clear();
  bSetLoadAnswered = 0;
  bScaledMeasurement = 0;
}

int CLWSA_MultiCalib::OnHalt(uint32_t haltTimeout) {
  ResetRunState();
  return CLWCameraSessionAgent::OnHalt(haltTimeout);
}

int CLWSA_MultiCalib::OnRelease() {
  ResetRunState();
  vPreselected.clear();
  cameraSpace.Reset();
  return CLWCameraSessionAgent::OnRelease();
}

int CLWSA_MultiCalib::OnActivate(int* error) {
  // A task session reports its steps and its end through the process interface, so it refuses to
  // start without a connection.
  if (tOrigin == kOriginTask && (core == nullptr || !core->processInterface.IsConnected())) {
    if (error != nullptr) *error = kErrTaskNotOpen;
    return -1;
  }
  return CLWCameraSessionAgent::OnActivate(error);
}

int CLWSA_MultiCalib::OnDeactivate(int* error) {
  // The base class is deactivated first, and its result is kept so that the clean-up below cannot
  // change what the caller gets.
  const int result = CLWCameraSessionAgent::OnDeactivate(error);
  // The shared device agents go back to IDLE with the session's end.
  ReleaseDeviceAgents();
  if (tOrigin == kOriginTask && core != nullptr) {
    int32_t task = 0;
    int err = 0;
    // The conditions are tested from left to right, so the window is closed only if one of the two
    // calibration tasks was current and finishing it failed. After a successful finish the front
    // end stays open.
    if (core->processInterface.GetCurrentTask(&task, &err, timeout) == 1 &&
        (task == lw::kIpcTaskCalibrateOnePc || task == 10) &&
        core->processInterface.FinishTask(task, 113, timeout) < 0) {
      lwos::HWND window = nullptr;
      core->frontend.GetFrontendWindow(&window, nullptr, timeout);
      if (window != nullptr) lwos::PostMessage(window, lw::WM_LW_CLOSE_FRONTEND, 0, 0);
    }
  }
  // Undoes the hiding done in StartDevConcStep, however the session ended.
  ShowFrontend(true);
  PostProgressNotice(5, exitCode);
  // The run's image buffers are freed by now; the C library would keep their pages (some
  // gigabyte on a PC that calibrated its projectors) for as long as the core runs.
  lwos::ReleaseFreeHeapPages();
  return result;
}

// --- messages ------------------------------------------------------------------------------------

int CLWSA_MultiCalib::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                    intptr_t parameter) {
  // Results count differently here than in RunAction: 1 means the session goes on or waits, and
  // anything else, 0 included, is passed to ReportTaskResult.
  const int handled = Handle(error, result, newCycle, code, parameter);
  if (handled != 1) ReportTaskResult(handled);
  return handled;
}

int CLWSA_MultiCalib::Handle(int* error, int32_t* result, int32_t newCycle, int32_t code,
                             intptr_t parameter) {
  if (error != nullptr) *error = 0;
  // A new cycle starts the machine only from step 0. At a later step the session is already
  // waiting for a message, and running the machine again would repeat that step's action.
  if (newCycle != 0) return LoadStep() == 0 ? RunStepMachine(error) : 1;
  switch (code) {
    case AM_CALIBSETS_CHANGED_WAIT:
    case AM_CALIBSETS_CHANGED:
      // The store announces changes at other times too; those are ignored unless a record is
      // awaited.
      return LoadStep() == 22 ? OnCalibSetsChanged(error) : 1;
    case AM_CONTENT_INFO_REQUEST: {
      // The requester's array travels in the message's completion, the count answers it.
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      auto* infos = completion != nullptr
                        ? static_cast<lw::SLWArray<SLWDisplayContentInfo>*>(completion->payload)
                        : nullptr;
      const int collected = CollectDisplayContentInfo(infos);
      if (result != nullptr) *result = collected;
      return 1;
    }
    case AM_CHILD_EXCEPTION:
      if (error != nullptr) *error = kErrSessionChildFailed;
      return ReportStepException();
    case AM_SET_SAVED:
      return OnSetSaved(parameter, error);
    case AM_SET_LOADED:
      // An answer that arrives after the run has left step 9 is dropped, as it would otherwise
      // throw the run back.
      if (LoadStep() != 9) return 1;
      if (parameter == 1) {
        // Set before step 9 runs again, to mark for that second pass that the load has been
        // answered.
        bSetLoadAnswered = 1;
        return RunFrom(9, error);
      }
      return ReportError(kErrorCategorySetup);
    case AM_RELAY_OPENED:
      return OnInteractionOpened(parameter, error);
    case AM_DATASET_CHANGED: {
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      // Just changes on the session's own front-end link, while it is locked and not a mere
      // trigger, are read here. The rest belongs to the frame.
      if (link == nullptr || link != linkGuiStd || !link->IsLocked() || link->IsTrigger()) {
        return CLWCameraSessionAgent::HandleMessage(error, result, newCycle, code, parameter);
      }
      return ReadInteractionChanges(link);
    }
    case lw::AM_EXPORT_DONE:
      // The answer must not name a file that was not written, so any parameter other than 1
      // empties the name.
      if (parameter != 1) answer.warpBlendFile[0] = '\0';
      AdvanceSessionProgress(this, linkOwnDs, sessionInfo, kMultiCalibProgress, 100, 100);
      // A 0 instead of 1 makes HandleMessage report the result, since the export is the last thing
      // the run waits for.
      return 0;
    default:
      return CLWCameraSessionAgent::HandleMessage(error, result, newCycle, code, parameter);
  }
}

int CLWSA_MultiCalib::OnSetSaved(intptr_t parameter, int* error) {
  // Two different saves end here: that of one display's set at step 17, and that of the whole
  // session's set at step 28.
  const int32_t current = LoadStep();
  if (current == 17) {
    // The run goes on to step 18 whether or not the display's set was saved; the parameter is not
    // looked at in this case.
    NextStep();
    PostStage(kStageNone);
    return RunStepMachine(error);
  }
  // Finish stored the path before the save was known to succeed, so a failure has to take it back.
  if (parameter != 1) lastSave[0] = '\0';
  // Running step 28 now requests the export, which had to wait for the saved set.
  if (current == 28) return RunStepMachine(error);
  return 0;
}

int CLWSA_MultiCalib::ReportStepException() {
  const int32_t current = LoadStep();
  // The listed steps are those that launch agents in this session. The rest report the general
  // category, so an exception at step 25 does not get the result category that StepCategory holds
  // for it.
  switch (current) {
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 20:
      return ReportError(StepCategory(current));
    default:
      return ReportError(kErrorCategoryGeneral);
  }
}

int CLWSA_MultiCalib::OnDeviceGranted(int* error) {
  const int32_t current = LoadStep();
  // Both steps share one display loop. The granted output is configured first, and a failure there
  // leads back to the device selection.
  if (current == 2 || current == 3) {
    if (ConfigureDisplayOutput() != 1) return RunFrom(1, error);
    // The display loop goes on with the next display.
    ++iDisplay;
    // Step 3 and not 2, because step 2 would set iDisplay back to 0 and create the first display's
    // agent again.
    return RunFrom(3, error);
  }
  // A grant at step 4 leads to 5 and one at step 5 leads to 6, where the capture starts.
  if (current == 4 || current == 5) return RunFrom(current + 1, error);
  if (current < 2) return -1;
  // Later grants do not belong to the opening sequence, so the run begins again at the device
  // selection.
  return RunFrom(1, error);
}

int CLWSA_MultiCalib::RebuildDeviceLists(int* error) {
  return BuildDeviceLists(error, false);
}

void CLWSA_MultiCalib::MakeInteractive() {
  // Needs a front end, and does nothing when the run is interactive already. A run without a front
  // end stays automatic, and its failures are then handled without a user.
  if ((fRunFlags & kRunFrontend) == 0 || Interactive()) return;
  fRunFlags |= kRunInteractive;
  // The flags are mirrored in sessionInfo and then published, so that readers of the session
  // record see the same mode as the step machine.
  sessionInfo.fOptions = fRunFlags;
  WriteSessionMode(true);
}

int CLWSA_MultiCalib::OnStepAgentFailed(int32_t exitCode, int* error) {
  // Must come first: the choices below ask Interactive(), and a run with a front end should
  // already be switched over by then.
  MakeInteractive();
  const int32_t current = LoadStep();
  if (current >= 10 && exitCode == kExitLinkedAgentEnded) return RunFrom(1, error);
  const bool back = exitCode == kExitBack;
  const bool repeat = exitCode == kExitRepeat;
  const bool kind2 = methDesc.tCorrGeom == kMethodCameraGeometry;
  switch (current) {
    case 1:
      return ReportError(kErrorCategoryDevices);
    case 7:
      if (back) return RunFrom(1, error);
      break;
    case 8:
      if (back) return RunFrom(7, error);
      break;
    case 10:
    case 11:
      // Back leads to the step shown before brightness, which is 8 only if pre-calibration is
      // enabled.
      if (back) return RunFrom((methDesc.fExtCalib & kExtPreCalibration) != 0 ? 8 : 7, error);
      // A first brightness pass that ends in any other way is handed to the adjustment step
      // instead of being reported.
      if (current == 10) return RunFrom(11, error);
      if (repeat) return RunFrom(10, error);
      break;
    case 12:
    case 13:
      // Interactively, Back goes one step down, from 13 to 12 or from 12 to 11. Without a user it
      // returns to step 7.
      if (back) return RunFrom(Interactive() ? current - 1 : 7, error);
      break;
    case 14:
    case 15:
      // Step 13 does its work only for camera geometry, so with other methods Back skips it and
      // lands on 12.
      if (back) return RunFrom(Interactive() ? (kind2 ? 13 : 12) : 7, error);
      break;
    case 20:
      // Back from a display's preview measures that display again; from the compound's the
      // run starts over.
      if (back && bCompoundStage == 0 && ResetCurrentDisplayNode() == 1) {
        return RunFrom(kind2 ? 13 : 12, error);
      }
      if (back) return RunFrom(0, error);
      break;
    case 23:
    case 24:
      if (back) return RunFrom(0, error);
      return ReportError(kErrorCategoryGeneral);
    case 25:
      if (back) return RunFrom(23, error);
      return ReportError(kErrorCategoryGeneral);
    default:
      return ReportError(kErrorCategoryGeneral);
  }
  return ReportError(StepCategory(current));
}

int CLWSA_MultiCalib::OnActionFailed(int32_t workflowStep, int* error) {
  // Handles an action that failed by itself, while OnStepAgentFailed handles an agent that started
  // and then ended badly.
  switch (workflowStep) {
    case 2:
      return -1;  // a selection that cannot be used ends the session
    case 3:
    case 4:
    case 5:
    case 6:
      // The manual method can go on without its camera, so a failed camera does not force a new
      // device selection.
      if (workflowStep == 5 && methDesc.tCorrGeom == kMethodManual) return RunFrom(23, error);
      if (workflowStep == 6) {
        // Agents may already be running once the capture is being started, so they are stopped
        // before devices are chosen again.
        processAgents.StopAll(timeout);
      }
      return RunFrom(1, error);
    case 20:
      return 1;  // the preview could not be started: the session waits
    case 24:
      return RunFrom(1, error);
    default:
      return ReportError(StepCategory(workflowStep));
  }
}

void CLWSA_MultiCalib::SetTaskStep(int32_t step, int32_t value) {
  // Does nothing unless a task started the session, so the steps can call it without asking. The
  // value is a display index, or -1 when the step concerns no single display.
  if (tOrigin != kOriginTask || core == nullptr) return;
  core->processInterface.SetStepValue(step, value, timeout);
}

int32_t CLWSA_MultiCalib::NextDisplayStep() {
  // The index is raised before the test. With three displays, the call after index 2 makes
  // iDisplay 3 and returns 19, so no current target exists during the compound stage.
  ++iDisplay;
  return iDisplay < static_cast<int32_t>(vTargets.size()) ? 9 : 19;
}

// --- the step machine ----------------------------------------------------------------------------

int CLWSA_MultiCalib::RunStepAction(int32_t workflowStep, int* error) {
  const int result = RunAction(workflowStep, error);
  // Counted after the action, so an action sees how often it ran before: 0 means the first visit.
  // Failed and waiting runs are counted too.
  if (workflowStep >= 0 && workflowStep < kMaxStepCounters) ++stepCounters[workflowStep];
  return result;
}

int CLWSA_MultiCalib::RunAction(int32_t workflowStep, int* error) {
  const auto progress = [this](int32_t value) {
    AdvanceSessionProgress(this, linkOwnDs, sessionInfo, kMultiCalibProgress, value, value);
  };
  // When set, steps 12, 14 and 15 post no stage in an interactive run.
  const bool bit2 = (fRunFlags & kRunManualFine) != 0;
  switch (workflowStep) {
    case 0: {
      if ((fRunFlags & kRunFrontend) != 0 && !Interactive()) PostStage(kStageStart);
      const int prepared = PrepareSession(error);
      if (prepared >= 0) PostProgressNotice(4, 0);
      return prepared;
    }
    case 1: {
      ResetSessionProgress(this, linkOwnDs, sessionInfo, kMultiCalibProgress);
      // Step 1 is also where failures and Back return to, so the position and the compound of the
      // earlier attempt must be dropped.
      iDisplay = 0;
      compoundId = -1;
      bCompoundStage = 0;
      const int started = StartDevSelStep(error);
      if (started == 0) SetTaskStep(kTaskWaitingForUser, -1);
      return started;
    }
    case 2:
      iDisplay = 0;
      // A failure here ends the session, because OnActionFailed answers step 2 with -1.
      if (ApplyDeviceSelection(error) != 1) return -1;
      if (Interactive()) SetTaskStep(kTaskWorking, -1);
      [[fallthrough]];
    case 3: {
      if (workflowStep == 2) iJumpStep = 3;
      // The display loop: one output per display to calibrate.
      for (; iDisplay < static_cast<int32_t>(vTargets.size()); ++iDisplay) {
        PostStage(kStageDisplayOutput);
        const int made = CreateDisplayAgent(error);
        if (made == 0) {
          // The step is set to 3 even if the loop was entered from 2, so that the grant resumes it
          // without applying the selection again.
          SetStep(3);
          return 0;
        }
        if (made < 0) return -1;
      }
      iDisplay = 0;
      iJumpStep = 4;
      return 1;
    }
    case 4:
      if (methDesc.tCorrGeom == kMethodManual) {
        // A camera id is usable from 0 up to, but not including, kFirstInvalidCamera.
        const bool cameraKnown = !vTargets.empty() && vTargets[0].cameraInfo.resID >= 0 &&
                                 vTargets[0].cameraInfo.resID < kFirstInvalidCamera;
        iJumpStep = cameraKnown ? 5 : 23;
        return 1;
      }
      if (methDesc.tCorrGeom == kMethodBlendingOnly) {
        iJumpStep = 27;
        return 1;
      }
      return CreateCameraView(error);
    case 5: {
      progress(5);
      if (vTargets.empty()) return StepFailure(error, 5);
      const SLWCalibTargetNode& first = vTargets[0];
      const int32_t cameraId =
          methDesc.tCorrGeom == kMethodManual ? first.secondInput.resID : first.cameraInfo.resID;
      if (cameraId < 0 || cameraId >= kFirstInvalidCamera) return StepFailure(error, 5);
      // The camera the continued compound was measured with captures as it did then.
      const lw::SLWCaptureDeviceInfo& before =
          previousCalibration.compound.AdditionalCalibParam.CamDevice;
      // All three conditions must hold before the earlier capture settings are reused; otherwise
      // CreateCamera gets null.
      const bool sameCamera = previousCalibration.Adopted() &&
                              previousCalibration.compound.CamInfo.resID == cameraId &&
                              before.iMode != kCaptureModeUnset;
      return CreateCamera(cameraId, error, sameCamera ? &before : nullptr);
    }
    case 6:
      if (StartCameraCapture(error) != 1) return -1;
      // Measuring starts at the first display again, and qDone has to agree with that.
      qDone = 0;
      iDisplay = 0;
      if (methDesc.tCorrGeom == kMethodManual) iJumpStep = 23;
      return 1;
    case 7: {
      progress(15);
      PostStage(Interactive() ? kStageNone : kStageConcordance);
      const int started = StartDevConcStep(error);
      if (started == 0) SetTaskStep(kTaskWaitingForUser, -1);
      return started;
    }
    case 8:
      return StartPreCalibStep(error);
    case 9: {
      const int set = SetupDisplayStep(error);
      // A pass that waits for a set to load returns something other than 1 and is not counted, so
      // a display counts once even though step 9 runs twice for it.
      if (set == 1) {
        SetTaskStep(kTaskWorking, iDisplay);
        ++qDone;
      }
      return set;
    }
    case 10:
      progress(25);
      PostStage(kStageBrightness);
      return StartBrightnessStep(error);
    case 11: {
      progress(35);
      const int started = StartBrightnessAdjustStep(error);
      if (started == 0) SetTaskStep(kTaskWaitingForUser, iDisplay);
      return started;
    }
    case 12:
      progress(40);
      if (!bit2) PostStage(kStageThreshold);
      return StartThresholdStep(error);
    case 13:
      progress(45);
      PostStage(kStageNone);
      return StartBubbleInspectStep(error);
    case 14:
      progress(50);
      if (!Interactive()) {
        PostStage(kStageGeometry);
      } else if (!bit2) {
        PostStage(kStageNone);
      }
      SetTaskStep(kTaskWorking, -1);
      return StartGeometryStep(error);
    case 15:
      progress(75);
      if (!Interactive()) {
        PostStage(kStageColour);
      } else if (!bit2) {
        PostStage(kStageNone);
      }
      return StartColorStep(error);
    case 16: {
      progress(90);
      const int stored = AssembleDisplayResult(error);
      if (stored == 0) {
        // With 0 the record is on its way to the store. The step is moved to 22, where
        // OnCalibSetsChanged looks for the record and goes on with 17.
        SetStep(22);
        return 0;
      }
      return stored;
    }
    case 17: {
      // With 0 the save is under way and AM_SET_SAVED continues the run; with 1 there is nothing
      // to wait for.
      const int asked = RequestDisplaySetSave();
      if (asked == 0) PostStage(kStageSaving);
      return asked;
    }
    case 18:
      // Goes on without a preview when no user is there, or when previews are left until all
      // displays are measured.
      if (!Interactive() || (fRunFlags & kModeAllBeforePreview) != 0) {
        iJumpStep = NextDisplayStep();
      } else {
        iJumpStep = 20;
      }
      return 1;
    case 19: {
      SetTaskStep(kTaskWorking, -1);
      // Set before the compound is built: the store's answer is then matched against compoundId,
      // and step 21 finishes the session instead of taking the next display.
      bCompoundStage = 1;
      const int done = PostProcess(error);
      if (done == 0) {
        SetStep(22);
        return 0;
      }
      return done;
    }
    case 20: {
      progress(95);
      const int started = StartCorrectionStep(error);
      if (started == 0) {
        SetTaskStep(AllDisplaysDone() ? kTaskCompoundPreview : kTaskDisplayPreview, iDisplay);
      }
      return started;
    }
    case 21:
      // Reached after a display's preview and again after the compound's; the flag tells the two
      // apart.
      if (bCompoundStage != 0) return Finish(error);
      iJumpStep = NextDisplayStep();
      return 1;
    case 22:
      return 0;  // waits for the store to take the record up
    case 23:
    case 24:
    case 25:
      return ManualMethodStep(workflowStep, error);
    case 26:
    case 27:
      // The manual and blending-only methods are built with the results.
      return ManualAndBlendingStep(workflowStep, error);
    case 28: {
      // With 0 the session waits for AM_EXPORT_DONE. Any other answer ends it at once.
      const int asked = RequestWarpBlendExport();
      if (asked == 0) return 0;
      progress(100);
      return kStepEndsSession;
    }
    default:
      return StepFailure(error, kErrSessionUnknownStep);
  }
}

int CLWSA_MultiCalib::Finish(int* error) {
  // The results must be in the sets before the save below is requested.
  CloneResultsIntoSets(compoundId);
  if (RequestSessionSetSave() == 0) {
    // Noted while the save is still running; OnSetSaved empties it again if the save fails. A path
    // longer than the buffer is cut but stays terminated.
    std::snprintf(lastSave, sizeof lastSave, "%s", fileInfo.path);
    AdvanceSessionProgress(this, linkOwnDs, sessionInfo, kMultiCalibProgress, 98, 98);
    // Sets the step without running it: the export of step 28 begins when AM_SET_SAVED arrives.
    SetStep(28);
    PostStage(kStageSaving);
    SetTaskStep(kTaskSaving, -1);
    (void)error;
    return 0;
  }
  // With no save under way the session ends here, and the export of step 28 is passed over.
  AdvanceSessionProgress(this, linkOwnDs, sessionInfo, kMultiCalibProgress, 100, 100);
  return kStepEndsSession;
}

int CLWSA_MultiCalib::OnCalibSetsChanged(int* error) {
  // Decides what to look for in the store: the compound by its id, or else the current display's
  // single record.
  const bool wholeCompound = methDesc.tCorrGeom == kMethodManual || bCompoundStage != 0;
  if (wholeCompound && compoundId < 0) return StepFailure(error, kErrSessionUnknownStep);
  int32_t found = -1;
  uint32_t keepCount = 0;
  uint32_t renderFeature = methDesc.fDefRenderFeature;
  {
    // The hold is limited to this block, so the store is free again before RunFrom starts a step
    // that may need it.
    SLWDataSetHold store;
    if (dsManageAbsResource == nullptr ||
        store.Lock(dsManageAbsResource, false, this, timeout) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    SLWCalibCompoundArray list;
    dsManageAbsResource->ReadLocked(this, kChannelCalibCompounds, &list);
    const SLWCalibTargetNode* node = CurrentTarget();
    // The search stops at the first match, since found then leaves the range of the loop
    // condition.
    for (int32_t i = 0; i < list.count && found < 0; ++i) {
      const lw::SLWCalibCompound& entry = list[i];
      const uint32_t kind = entry.MethDesc.fExtCalib;
      if (wholeCompound) {
        if ((kind & lw::kExtCalibDisplayCompound) == 0 || entry.compoundID != compoundId) continue;
        // The session stays at step 22 and looks again at the next notice. This differs from
        // finding no record at all, which fails the step.
        if (entry.uidCompoundDS < 0) return 1;  // not taken up yet
        // The host names the compound by this time in a later task.
        lwos::FILETIME created{};
        if (lwos::SystemTimeToFileTime(&entry.tmCreated, &created)) {
          answer.created[0] = created.dwLowDateTime;
          answer.created[1] = created.dwHighDateTime;
        }
        answer.iState = 3;
      } else if (node == nullptr ||
                 (kind & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) != 0 ||
                 entry.PrjInfo.resID != node->display.resID) {
        continue;
      }
      found = i;
      keepCount = entry.MethDesc.bKeepCntRatio;
      renderFeature = entry.MethDesc.fDefRenderFeature;
    }
  }
  if (found < 0) return StepFailure(error, kErrSessionUnknownStep);
  iStoredSet = found;
  // A display's own record is saved at step 17 first; its preview, if any, comes after that
  // through step 18.
  int32_t next = 17;
  if (methDesc.tCorrGeom == kMethodManual) {
    next = 25;
  } else {
    lw::SLWCorrectionRenderParam render;
    render.SetDefaults();
    render.fFeatures = wholeCompound ? kRenderCompound : kRenderDisplay;
    render.fFeaturesAvail = renderFeature;
    render.iWord2 = 1;
    // This is an index into the store's list and not an id, so it fits the list only as it was
    // read above.
    render.iCalibSet = found;
    render.iWords[1] = static_cast<int32_t>(keepCount);
    if (WriteOwn(kChannelRenderParam, &render) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    if (wholeCompound) {
      for (SLWDisplayAgentEntry& entry : vDisplays) {
        // Entries for which KeepLiveDisplay says no are passed over and do not stop the others.
        if (!KeepLiveDisplay(&entry)) continue;
        SLWDataSetHold hold;
        if (hold.Lock(entry.dataSet, true, this, timeout) != 1) return -1;
        SLWDisplayViewRecord view;
        if (entry.dataSet->ReadLocked(this, kChannelDisplayView, &view) != 1) return -1;
        // Written only when the mode really differs, so displays already in calibrated mode get no
        // needless change.
        if (view.initial.tMode != kDisplayModeCalibrated) {
          view.initial.tMode = kDisplayModeCalibrated;
          if (entry.dataSet->WriteLocked(this, kChannelDisplayView, &view) != 1) return -1;
        }
      }
      // Step 21 with bCompoundStage set leads straight to Finish, so skipping the preview still
      // saves the results.
      next = (fRunFlags & kModeSkipPreview) != 0 ? 21 : 20;
    }
  }
  return RunFrom(next, error);
}

// --- launchers -----------------------------------------------------------------------------------

int CLWSA_MultiCalib::StartMeasuring(const std::function<int(CLWAgent**, int*)>& create,
                                     int* error) {
  // Ties a measuring agent to the shared camera agent and the current display's agent. Without an
  // entry for the display, null is passed in its place.
  const SLWCalibTargetNode* node = CurrentTarget();
  SLWDisplayAgentEntry* entry = node != nullptr ? EntryOf(node->display.resID) : nullptr;
  return StartStepAgent(create, agentCamera, entry != nullptr ? entry->agent : nullptr, error);
}

int CLWSA_MultiCalib::StartDevSelStep(int* error) {
  // True when the run comes back from a later step. The agents of that attempt have to be stopped
  // and the devices released before a new choice.
  if (LoadStep() < previousStep && previousStep > 1) {
    const int32_t previous = previousStep;
    if (previous == 2 || (previous >= 4 && previous <= 6)) {
      PostStageDone();
    } else {
      SetDialogPage(4);
    }
    processAgents.StopAll(timeout);
    ReleaseDeviceAgents();
    // An automatic run would choose the same devices again and could circle between failure and
    // selection, so coming back counts as a failure.
    if (!Interactive()) return StepFailure(error, kErrorCategoryDevices);
  }
  if (!Interactive()) return 1;
  const int32_t resources = dsManageResource != nullptr ? dsManageResource->entityId : -1;
  const int started = StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateCalibDevSelAgent("PA_CALIBDEVSEL_MC", resources, OwnDataSetId(),
                                      GuiDataSetId(), agent, e);
      },
      nullptr, nullptr, error);
  PostStage(kStageNone);
  return started;
}

int CLWSA_MultiCalib::StartDevConcStep(int* error) {
  // The counter is 0 on the first visit, so fine manual work is switched on when an interactive
  // run comes to step 7 again. From then on step 13 is offered too, given camera geometry.
  if (Interactive() && (fRunFlags & kRunManualFine) == 0 && stepCounters[7] > 0) {
    fRunFlags |= kRunManualFine;
    sessionInfo.fOptions = fRunFlags;
    WriteSessionMode(true);
  }
  if (bFrontendOnCalibrated != 0 && (tOrigin == kOriginFrontend || tOrigin == kOriginTask) &&
      (fRunFlags & 0x7) == 0) {
    ShowFrontend(false);
  }
  int32_t words[7] = {};
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    // Read first because only words 0 to 4 are replaced below; words 5 and 6 keep what the set
    // held.
    pOwnDs->ReadLocked(this, kChannelSessionWords, words);
    words[0] = 0;
    // Words 1 and 2 are 1 until step 9 has set up a display, and 0 on a return to this step after
    // that.
    words[1] = qDone == 0 ? 1 : 0;
    words[2] = qDone == 0 ? 1 : 0;
    words[3] = 1;
    const float settle = 0.2f;
    // The word carries the bits of the float, here 0x3E4CCCCD. A plain assignment to the integer
    // would store 0.
    std::memcpy(&words[4], &settle, sizeof(settle));
    pOwnDs->WriteLocked(this, kChannelSessionWords, words);
    hold.Unlock(true);
  }
  StepDeviceArray displays;
  if (DisplayEntriesWithDataSet(vDisplays, &displays) <= 0)
    return StepFailure(error, kErrSessionUnknownStep);
  return StartMeasuring(
      [&](CLWAgent** agent, int* e) {
        return CreateDevConcAgent("PA_DEVCONC_MC", &displays, agent, e);
      },
      error);
}

int CLWSA_MultiCalib::StartPreCalibStep(int* error) {
  // Answering 1 passes over the step, so an automatic run never waits here.
  if (!Interactive() || (methDesc.fExtCalib & kExtPreCalibration) == 0) return 1;
  StepDeviceArray displays;
  if (DisplayEntriesWithDataSet(vDisplays, &displays) <= 0)
    return StepFailure(error, kErrSessionUnknownStep);
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_CalibHelper param;
        param.tHelperMode = 2;
        param.idTargetSet = OwnDataSetId();
        param.idGuiSet = GuiDataSetId();
        // The entries move into the parameter instead of being copied, so this creation function
        // can do its work once and not again.
        param.vEntries.Swap(displays);
        return CreateCalibHelperAgent("PA_PRECALIB_PARAM_MC", &param, agent, e);
      },
      nullptr, nullptr, error);
}

int CLWSA_MultiCalib::StartBrightnessStep(int* error) {
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    lw::SLWAutoBrightParam bright;
    pOwnDs->ReadLocked(this, kChannelAutoBrightParam, &bright);
    bright.iReserved[0] = 0;
    bright.iReserved[1] = 0;
    // Carries the display index during fine manual work, and 0 otherwise.
    bright.iReserved[2] = (fRunFlags & kRunManualFine) != 0 ? iDisplay : 0;
    bright.fFullPrjBrightness = 0.0f;
    bright.fStartBrightness = 0.0f;
    // Comes after both brightness values were zeroed, so that values from the options are not
    // wiped out.
    FillAutoBrightFromOptions(&bright);
    pOwnDs->WriteLocked(this, kChannelAutoBrightParam, &bright);
    hold.Unlock(true);
  }
  const int32_t displaySet = CurrentDisplaySetId();
  // Cleared before the launch, so that a failed creation cannot leave an older agent for step 11
  // to pick up.
  brightnessAgent = nullptr;
  return StartMeasuring(
      [&](CLWAgent** agent, int* e) {
        const int made = CreateAutoBrightAgent("PA_AUTOBRIGHT_MC", idCameraSet, displaySet,
                                               OwnDataSetId(), GuiDataSetId(), agent, e);
        if (made == 1) brightnessAgent = *agent;
        return made;
      },
      error);
}

int CLWSA_MultiCalib::StartBrightnessAdjustStep(int* error) {
  // The first arrival finds the counter at 0 and passes on; RunStepAction then counts it, and a
  // later arrival opens the adjustment.
  if (!Interactive() || stepCounters[11] == 0) return 1;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    lw::SLWAutoBrightParam bright;
    pOwnDs->ReadLocked(this, kChannelAutoBrightParam, &bright);
    // Step 10 writes 0 in this place and the adjustment writes 1; the other values of the record
    // stay as they were.
    bright.iReserved[0] = 1;
    pOwnDs->WriteLocked(this, kChannelAutoBrightParam, &bright);
    hold.Unlock(true);
  }
  PostStage(kStageNone);
  // Taken out and cleared in one move, so the first pass's agent can be continued at most once.
  CLWAgent* const firstPass = std::exchange(brightnessAgent, nullptr);
  // The agent is reused only when the run comes directly from step 10. After any other step a new
  // one is created below.
  if (previousStep == 10 && firstPass != nullptr) {
    // The first pass's agent goes on by hand.
    const SLWAgentLinkEntry start{this, firstPass, this, 2, AM_TICK, 0, 1};
    if (processAgents.startMessages.PushBack(start) != 1) return -1;
    return processAgents.StartAll(timeout) == 1 ? 0 : -1;
  }
  const int32_t displaySet = CurrentDisplaySetId();
  return StartMeasuring(
      [&](CLWAgent** agent, int* e) {
        return CreateAutoBrightAgent("PA_AUTOBRIGHT_MC", idCameraSet, displaySet, OwnDataSetId(),
                                     GuiDataSetId(), agent, e);
      },
      error);
}

int CLWSA_MultiCalib::StartThresholdStep(int* error) {
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    lw::SLWThresholdCtrl record;
    pOwnDs->ReadLocked(this, kChannelThresholdCtrl, &record);
    // Becomes 1 when an interactive run comes to this step again, and is 0 on the first visit and
    // in automatic runs.
    record.settings[0] = Interactive() && stepCounters[12] >= 1 ? 1 : 0;
    record.settings[1] = 0;
    pOwnDs->WriteLocked(this, kChannelThresholdCtrl, &record);
    hold.Unlock(true);
  }
  const int32_t displaySet = CurrentDisplaySetId();
  return StartMeasuring(
      [&](CLWAgent** agent, int* e) {
        return CreateAutoThresholdAgent("PA_THRESHOLD_MC", idCameraSet, displaySet, OwnDataSetId(),
                                        GuiDataSetId(), agent, e);
      },
      error);
}

int CLWSA_MultiCalib::StartBubbleInspectStep(int* error) {
  // Camera geometry is required in any case. In addition the run must be in fine manual work or
  // have come to step 13 before; otherwise the answer 1 leads on to 14.
  const bool wanted = Interactive() &&
                      ((fRunFlags & kRunManualFine) != 0 || stepCounters[13] > 0) &&
                      methDesc.tCorrGeom == kMethodCameraGeometry;
  if (!wanted) return 1;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    lw::SLWThresholdCtrl threshold;
    lw::SLWAutoBrightParam bright;
    pOwnDs->ReadLocked(this, kChannelThresholdCtrl, &threshold);
    pOwnDs->ReadLocked(this, kChannelAutoBrightParam, &bright);
    int32_t summary[13] = {};
    // The array is copied over the record as raw bytes, so the sizes must agree; changing the
    // record breaks the build here and not the data. Words that are not set, such as 0 and 2, stay
    // zero.
    static_assert(sizeof(summary) == sizeof(lw::SLWPatternAreaRecord));
    summary[1] = 1;
    summary[3] = threshold.settings[3];
    // Floats are placed in the integer words bit by bit, because a conversion would cut off their
    // fractions.
    std::memcpy(&summary[4], &bright.fFullPrjBrightness, sizeof(float));
    const float level = ThresholdWords::Float(threshold, ThresholdWords::kThreshold);
    std::memcpy(&summary[5], &level, sizeof(float));
    summary[6] = (methDesc.fExtCalib & kExtNoLinearity) != 0 ? 7 : 5;
    std::memcpy(&summary[7], &methDesc.fGeomCorrAreaSz, sizeof(float));
    summary[8] = methDesc.patternPadding;
    summary[9] = methDesc.vPatternCropL;
    summary[10] = methDesc.vPatternCropT;
    summary[11] = methDesc.vPatternCropR;
    summary[12] = methDesc.vPatternCropB;
    lw::SLWPatternAreaRecord record;
    std::memcpy(static_cast<void*>(&record), summary, sizeof summary);
    pOwnDs->WriteLocked(this, kChannelPatternArea, &record);
    hold.Unlock(true);
  }
  const int32_t displaySet = CurrentDisplaySetId();
  return StartMeasuring(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_BubbleInspect param;
        param.idCameraSet = idCameraSet;
        param.idDisplaySet = displaySet;
        param.idGuiSet = GuiDataSetId();
        param.idSessionSet = OwnDataSetId();
        return CreateBubbleInspectAgent(&param, agent, e);
      },
      error);
}

int CLWSA_MultiCalib::StartGeometryStep(int* error) {
  // The agent gets the session's set by id, so both records have to be in it before the agent is
  // created.
  if (WriteOwn(kChannelLevelOfDetail, &geomParam) != 1 ||
      WriteOwn(kChannelMethod, &methDesc) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  // Without a user the agent gets -1 in place of the front-end set.
  const int32_t gui = (fRunFlags & kRunInteractive) != 0 ? GuiDataSetId() : -1;
  const int32_t displaySet = CurrentDisplaySetId();
  return StartMeasuring(
      [&](CLWAgent** agent, int* e) {
        return CreateEstimateGeomAgent("PA_GEOMETRICS_MC", idCameraSet, displaySet, OwnDataSetId(),
                                       gui, iInterpolation, agent, e);
      },
      error);
}

int CLWSA_MultiCalib::StartColorStep(int* error) {
  const int32_t gui = (fRunFlags & kRunInteractive) != 0 ? GuiDataSetId() : -1;
  const int32_t displaySet = CurrentDisplaySetId();
  return StartMeasuring(
      [&](CLWAgent** agent, int* e) {
        return CreateEstimateColorAgent("PA_COLOR_MC", idCameraSet, displaySet, OwnDataSetId(), gui,
                                        agent, e);
      },
      error);
}

int CLWSA_MultiCalib::StartCorrectionStep(int* error) {
  // An automatic run passes over the preview, and step 21 then takes the next display or finishes.
  if (!Interactive()) return 1;
  const bool displayCurrent = bCompoundStage == 0;
  // The compound belongs to no single display, so its preview gets -1.
  const int32_t displaySet = displayCurrent ? CurrentDisplaySetId() : -1;
  const int started = StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_LWCorrection param;
        // A display's preview gives 1, 0, 1, 1, 0, 0. The compound's gives 1, 0, 1, 1, 1, 3, or 1,
        // 0, 1, 1, 0, 3 when a task started the session.
        const int32_t words[kCorrectionOptionWords] = {
            1, 0, 1, 1, displayCurrent || tOrigin == kOriginTask ? 0 : 1, displayCurrent ? 0 : 3};
        std::copy(std::begin(words), std::end(words), param.vOptions);
        param.renderParam.SetDefaults();
        param.iGeomOption = iInterpolation;
        param.idDisplayDS = displaySet;
        param.idDisplayAuxSet = -1;
        param.idGuiDS = GuiDataSetId();
        param.idCameraSet = idCameraSet;
        param.idSessionSet = OwnDataSetId();
        return CreateCorrectionAgent("PA_LWCORR_MC", &param, agent, e);
      },
      nullptr, nullptr, error);
  if (started == 0) PostStage(kStageNone);
  return started;
}

// --- registration --------------------------------------------------------------------------------

int RegisterMultiCalibClass() {
  SLWAgentClass registered{};
  // May be called repeatedly: if the name is already registered with this constructor, it counts
  // as success. A different constructor under the same name leads to a new attempt to register.
  if (FindAgentClass("CLWSA_MultiCalib", &registered) &&
      registered.construct == &CLWSA_MultiCalib::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWSA_MultiCalib", &CLWSA_MultiCalib::Make, nullptr, nullptr) ==
                 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
