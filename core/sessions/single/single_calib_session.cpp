/*
 * Runs the calibration as a numbered step machine. RunStepAction starts the work of one step and
 * answers 1 to go on, 0 to wait for a step agent or a borrowed device, or -1, which leads to
 * OnActionFailed. Agent failures, back requests and device grants are turned into the next step or
 * a message by OnStepAgentFailed, BackStep and OnDeviceGranted. The steps pass their settings on
 * through records in the session's own data set, while mapPreparations, previousStep and
 * idleBrightnessAgent decide how a repeated step differs from its first pass.
 */
#include "core/sessions/single/single_calib_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/runtime/display/view_plane.h"
#include "core/sessions/model/model_calib_session.h"
#include "core/sessions/model/model_treat_session.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/scatter/scatter_session.h"
#include "core/sessions/single/round_cave_session.h"
#include "core/steps/devices/auto_threshold_step.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// Used by the public constructor only; a derived session hands its own identity to the protected
// one and shares the rest of the code.
const SLWSessionIdentity kSingleCalibIdentity{
    CLWSAP_SingleCalib::kType, CLWSA_SingleCalib::kAgentType, 6, "GUICTRLSTD_SC", "GUICTRL_SC", 16};

// Dialog pages of the session dialog.
constexpr int32_t kPageNone = 0;
constexpr int32_t kPageStart = 1;
constexpr int32_t kPageDisplayOutput = 3;
constexpr int32_t kPageConcordance = 6;
constexpr int32_t kPageBrightness = 7;
constexpr int32_t kPageThreshold = 9;
constexpr int32_t kPageGeometry = 11;
constexpr int32_t kPageColour = 12;
// The session's message codes (their texts are the front end's).
constexpr int32_t kMessageGeneral = 1;
constexpr int32_t kMessageStart = 2;
constexpr int32_t kMessageDevices = 3;
constexpr int32_t kMessageCapture = 4;
constexpr int32_t kMessageConcordance = 6;
constexpr int32_t kMessageBrightness = 7;
constexpr int32_t kMessageThreshold = 8;
constexpr int32_t kMessageGeometry = 9;
constexpr int32_t kMessageColour = 10;
constexpr int32_t kMessageStore = 11;
constexpr int32_t kMessagePreview = 12;
// A linked agent ended: after the maps were laid out the whole run starts again.
constexpr int32_t kErrLinkedAgentEnded = 78;
// This is the display state channel under a second name: PreCalibrationPresent reads it from the
// display's data set, not from the session's own.
constexpr LWDataSetChannel kChannelPreCalibration = kChannelDisplayState;
// The external grid map's descriptor channel and the measurement records reset with the maps.
constexpr LWDataSetChannel kChannelMeasureRecordA = 72;
constexpr LWDataSetChannel kChannelExternalGridDesc = 64;

// The descriptor has no pixel pointer: it lays out a map that a later step fills. The planes
// argument comes back as tDesired when the channel is read, for example 4 for the camera map.
lw::SLWImageDesc FloatMapDesc(int32_t width, int32_t height, int32_t planes) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, width, height, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0);
  return desc;
}

// The message a step agent's failure shows at a workflow step.
int32_t StepAgentMessage(int32_t workflowStep) {
  // Both brightness passes share one message. Steps that start no agent of their own, such as 2 or
  // 7, fall to the general one.
  switch (workflowStep) {
    case 1:
    case 3:
      return kMessageDevices;
    case 6:
      return kMessageConcordance;
    case 8:
    case 9:
      return kMessageBrightness;
    case 10:
      return kMessageThreshold;
    case 11:
      return kMessageGeometry;
    case 12:
      return kMessageColour;
    case 14:
      return kMessagePreview;
    default:
      return kMessageGeneral;
  }
}

bool NeedsNoBrightnessSearch(const lw::SLWAutoBrightParam& param) {
  // The tolerance takes a minimum of 1.0 as full brightness despite rounding: 1.0 gives 0 and
  // true, 0.9 gives about 0.1 and false. A value above 1 gives a negative difference and is true
  // as well.
  return 1.0f - param.minPrjBrightness < 1e-7f;
}

}  // namespace

CLWSA_SingleCalib::CLWSA_SingleCalib() : CLWCameraSessionAgent(kSingleCalibIdentity) {}

CLWSA_SingleCalib::CLWSA_SingleCalib(const SLWSessionIdentity& sessionIdentity)
    : CLWCameraSessionAgent(sessionIdentity) {}

CLWSA_SingleCalib::~CLWSA_SingleCalib() {
  FreeRunBuffers();
}

CLWAgent* CLWSA_SingleCalib::Make() {
  // Running out of memory gives a null pointer here instead of an exception, so the caller has to
  // check the result.
  return new (std::nothrow) CLWSA_SingleCalib;
}

CLWDataSet* CLWSA_SingleCalib::MakeOwnDataSet() {
  return new (std::nothrow) CLWDS_SingleCalib;
}

int32_t CLWSA_SingleCalib::StepGuiSetId() const {
  return GuiDataSetId();
}

// --- creation ------------------------------------------------------------------------------------

int CLWSA_SingleCalib::OnCreate(CLWParam* param) {
  // The base goes first, and nothing of this class is set up when it fails. The two methDesc
  // fields are written after SetCameraMethod, so their zeros stand whatever that call chooses.
  if (CLWCameraSessionAgent::OnCreate(param) != 1) return -1;
  geomParam.SetDefaults();
  SetCameraMethod();
  methDesc.tCamSpaceConvert = 0;
  methDesc.fExtCorrColor = 0;
  return 1;
}

int CLWSA_SingleCalib::OnHalt(uint32_t haltTimeout) {
  FreeRunBuffers();
  return CLWSessionAgent::OnHalt(haltTimeout);
}

int CLWSA_SingleCalib::OnRelease() {
  // The run's buffers and device agents go before the base class is released. compoundNumber
  // returns to -1, so that a number from this run cannot be taken for a later one's.
  FreeRunBuffers();
  DropDeviceAgents();
  compoundNumber = -1;
  return CLWCameraSessionAgent::OnRelease();
}

void CLWSA_SingleCalib::FreeRunBuffers() {
  // Halt, release and the destructor all come through here, so this can run several times on one
  // object and has to work on buffers that are already empty.
  vSelection.Reserve(0, false);
  vPiMemberTypes.clear();
  piMember.Free();
}

// --- messages ------------------------------------------------------------------------------------

int CLWSA_SingleCalib::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                     intptr_t parameter) {
  // A child's exception is answered with the message of the step that was running, so the session
  // stays up and the result is 1 when the message could be shown. Messages with newCycle set, and
  // other codes, take the base class's path.
  if (newCycle == 0 && code == AM_CHILD_EXCEPTION) {
    if (error != nullptr) *error = kErrSessionChildFailed;
    return Show(StepAgentMessage(LoadStep()));
  }
  return CLWSessionAgent::HandleMessage(error, result, newCycle, code, parameter);
}

int CLWSA_SingleCalib::Show(int32_t messageCode) {
  return ShowMessage(messageCode) == 1 ? 1 : -1;
}

int CLWSA_SingleCalib::RunFrom(int32_t workflowStep, int* error) {
  // The step has to be set first, because the machine starts from the stored step and not from an
  // argument.
  SetStep(workflowStep);
  return RunStepMachine(error);
}

// --- the step machine ----------------------------------------------------------------------------

int CLWSA_SingleCalib::RunStepAction(int32_t workflowStep, int* error) {
  const bool handFine = (fRunFlags & kRunManualFine) != 0;
  const bool interactive = (fRunFlags & kRunInteractive) != 0;
  switch (workflowStep) {
    case 0:
      if (!Interactive()) SetDialogPage(kPageStart);
      return Initialise(error);
    case 1:
      // Zero makes the next concordance step start the capture again. This must happen on every
      // return to the device selection, since the camera and display may then be different ones.
      mapPreparations = 0;
      ResetProgress();
      return SelectDevices(error);
    case 2: {
      SetDialogPage(kPageDisplayOutput);
      // Later steps index vSelection[0] without a check of their own, so an empty selection must
      // end the run's progress here.
      if (TakeSelection(error) != 1) return -1;
      // A display output that cannot be made is not fatal here: the steps measure without it.
      return CreateDisplayOutput(error) == 0 ? 0 : 1;
    }
    case 3:
      return Interactive() ? RunPreCalibration(error) : 1;
    case 4:
      return CreateCameraView(error);
    case 5:
      SetProgress(5);
      // The camera id comes from the selection that step 2 took; this step therefore cannot run
      // before it.
      return CreateCamera(vSelection[0].words[1], error);
    case 6:
      SetProgress(15);
      SetDialogPage(Interactive() ? kPageNone : kPageConcordance);
      return StartConcordance(error);
    case 7: {
      // The counter goes up even when the preparation failed, so a later pass through step 6 does
      // not start the capture a second time until step 1 clears it.
      const int prepared = PrepareMaps(error);
      ++mapPreparations;
      return prepared;
    }
    case 8:
      SetProgress(25);
      SetDialogPage(kPageBrightness);
      return StartAutoBrightness(error);
    case 9:
      SetProgress(35);
      return StartManualBrightness(error);
    case 10:
      SetProgress(40);
      // By hand the page set for the brightness steps stays as it is; only a run without manual
      // adjustment moves on to the threshold page.
      if (!handFine) SetDialogPage(kPageThreshold);
      return StartThreshold(error);
    case 11:
      SetProgress(50);
      if (!Interactive()) {
        SetDialogPage(kPageGeometry);
      } else if (!handFine && interactive) {
        SetDialogPage(kPageNone);
      }
      return StartGeometry(error);
    case 12:
      SetProgress(75);
      if (!Interactive()) SetDialogPage(kPageColour);
      return StartColour(error);
    case 13:
      SetProgress(90);
      return StoreResult(error);
    case 14:
      SetProgress(95);
      // A preview that cannot start counts as done, not as a failure: the record was already
      // stored in step 13, and the session can end normally.
      return StartPreview(error) == 0 ? 0 : 1;
    case 15:
      return 1;  // the last step: the session ends normally
    default:
      return StepFailure(error, kErrSessionUnknownStep);
  }
}

int CLWSA_SingleCalib::OnActionFailed(int32_t workflowStep, int* error) {
  switch (workflowStep) {
    case 0:
      return Show(kMessageStart);
    case 3:
    case 4:
    case 5:
      // Without the user's choices a repeated device selection changes nothing: a second
      // failure of a device step ends the run instead of repeating it for ever.
      if (!Interactive() && ++deviceStepFailures >= 2) return -1;
      // The user, or the first retry of an unattended run, gets a fresh device selection, which
      // also gives back the devices held so far.
      return RunFrom(1, error);
    case 6:
      // Step 6 can fail in two places, and bCaptureFailed tells them apart: 4 is shown for the
      // capture start, 6 for the concordance agent.
      return Show(bCaptureFailed != 0 ? kMessageCapture : kMessageConcordance);
    case 7:
      return Show(kMessageCapture);
    case 13:
      return Show(kMessageStore);
    default:
      return Show(StepAgentMessage(workflowStep));
  }
}

int32_t CLWSA_SingleCalib::BackStep(int32_t workflowStep) const {
  const bool handFine = (fRunFlags & kRunManualFine) != 0;
  switch (workflowStep) {
    case 3:
      return 1;
    case 6:
    case 8:
    case 9:
    case 14:
      // Back from the concordance leads to the devices (6 to 1); back from brightness or the
      // preview leads to a new concordance (8 to 6, 14 to 6).
      return workflowStep == 6 ? 1 : 6;
    case 10:
      // With bAWBCamUsed set, step 9 passes through without doing anything, so going back there
      // would only return to the threshold; the concordance is the nearest step that changes
      // something.
      if (methDesc.bAWBCamUsed != 0) return 6;
      // In an interactive run without manual adjustment step 9 returns 1 at once, so back from 10
      // goes through 9 and simply repeats the threshold without another brightness run.
      return Interactive() ? 9 : 8;
    case 11:
    case 12:
      // By hand the threshold is what the user can adjust, so back leads there; otherwise the
      // measurement starts over at the concordance.
      return handFine ? 10 : 6;
    default:
      return -1;  // back from there shows the step's message
  }
}

int CLWSA_SingleCalib::OnStepAgentFailed(int32_t exitCode, int* error) {
  const int32_t current = LoadStep();
  // Only steps after 7 restart on this code. At 7 or before, the same code falls through to the
  // message of the current step.
  if (exitCode == kErrLinkedAgentEnded && current > 7) return RunFrom(1, error);
  // The first brightness pass may fail: the manual pass follows.
  if (current == 8) return RunFrom(9, error);
  return Show(StepAgentMessage(current));
}

int CLWSA_SingleCalib::OnDeviceGranted(int* error) {
  const int32_t current = LoadStep();
  // A grant answers the request that the waiting step made, so the step decides what follows. At
  // step 2 the borrowed output must first take the session's parameters; if it does not, the
  // devices are chosen again.
  if (current == 2) {
    if (ConfigureGrantedDisplay() == 1) return RunFrom(3, error);
    return RunFrom(1, error);
  }
  // The camera view and the camera need no further setup here, so the machine goes on with the
  // step after the one that waited: 4 to 5, 5 to 6.
  if (current == 4 || current == 5) return RunFrom(current + 1, error);
  if (current < 2) return -1;
  // A grant at step 3 or after step 5 was not waited for, and the run goes back to the device
  // selection.
  return RunFrom(1, error);
}

int CLWSA_SingleCalib::RebuildDeviceLists(int* error) {
  return BuildDeviceLists(error, false);
}

// --- the step actions ----------------------------------------------------------------------------

int CLWSA_SingleCalib::Initialise(int* error) {
  // Clearing the counters also wipes the visit of step 0 that is in progress, so it is counted
  // again right after.
  for (int32_t& counter : stepCounters) counter = 0;
  ++stepCounters[0];
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) return -1;
  int built = -1;
  {
    // The hold takes over the lock taken above and ends with this block, so the front end is asked
    // and the interaction opened without the own data set being held.
    SLWLinkHold hold;
    hold.Adopt(linkOwnDs);
    const lw::SLWThresholdCtrl threshold = InitialThresholdCtrl();
    linkOwnDs->Write(kChannelThresholdCtrl, &threshold);
    lw::SLWAutoBrightParam bright;
    bright.iReserved[1] = 0;  // intro
    bright.fFullPrjBrightness = 0.0f;
    bright.fStartBrightness = 0.0f;
    FillAutoBrightFromOptions(&bright);
    linkOwnDs->Write(kChannelAutoBrightParam, &bright);
    // BuildDeviceLists expects the own data set to be held exclusively, which is why it runs
    // inside the block. Its result is only kept for now: the method and start records are written
    // even if the lists failed.
    built = BuildDeviceLists(error, true);
    linkOwnDs->Write(kChannelMethod, &methDesc);
    linkOwnDs->Write(kChannelSessionStart, &sessionInfo);
    lw::SLWSessionEntryArray first;
    // The channel starts with a single default entry; if the array cannot grow, it is left
    // unwritten and the step goes on.
    if (first.PushBack(lw::SLWSessionEntry{}) == 1)
      linkOwnDs->Write(kChannelSessionEntries, &first);
  }
  if (built == 1) {
    vSelection.count = 0;
    outputPlacement = SLWInitialView{};
    outputPlacement.fFlags = 3;
    outputPlacement.tMode = 10;
    outputPlacement.iDisplay = -1;
    dxParam.Reset();
    if (core != nullptr) core->frontend.GetDx9Param(&dxParam, timeout);
    ApplyMeasuringSettings(&dxParam);
  }
  // The interaction is opened even after failed device lists, so that it exists by the time the
  // failure of step 0 is reported.
  if (OpenStandardInteraction(error) != 1) return -1;
  return built == 1 ? 1 : -1;
}

int CLWSA_SingleCalib::SelectDevices(int* error) {
  // A lower step than the previous one means the run came back here. Coming from steps 2 to 5 the
  // session writes a state pair, from further on it changes the dialog page instead.
  if (LoadStep() < previousStep) {
    const int32_t previous = previousStep;
    if (previous >= 2 && previous <= 5) {
      const SLWCommandPair state{4, 5};
      SLWDataSetHold hold;
      if (hold.Lock(pOwnDs, true, this, timeout) == 1) {
        pOwnDs->WriteLocked(this, kChannelCommandKind, &state);
        hold.Unlock(true);
      }
    } else {
      SetDialogPage(4);
    }
    // Step agents are linked to the camera and display agents, so they have to stop before those
    // devices are released.
    processAgents.StopAll(timeout);
    ReleaseDeviceAgents();
  }
  // An unattended run starts no selection agent: the entries already marked in the device lists
  // serve as the choice.
  if (!Interactive()) return 1;
  const int32_t resources = dsManageResource != nullptr ? dsManageResource->entityId : -1;
  const int started = StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateCalibDevSelAgent("PA_CALIBDEVSEL_SC", resources, OwnDataSetId(),
                                      GuiDataSetId(), agent, e);
      },
      nullptr, nullptr, error);
  SetDialogPage(kPageNone);
  return started;
}

bool CLWSA_SingleCalib::PreCalibrationPresent() {
  // Every failure on the way, from a missing display set to a busy lock, answers false, which
  // makes the helper run rather than be skipped.
  if (idDisplaySet < 0 || core == nullptr) return false;
  CLWDataSet* display = nullptr;
  if (core->dataSetRegistry.FindById(idDisplaySet, &display, timeout, nullptr) != 1) return false;
  SLWDisplayStateRecord state;
  SLWDataSetHold hold;
  if (hold.Lock(display, false, this, timeout) != 1) return false;
  if (display->ReadLocked(this, kChannelPreCalibration, &state) != 1) return false;
  const int64_t* w = state.words;
  // The record's ten 32-bit words lie in the five 64-bit ones.
  int32_t words[10];
  // Five 64-bit words are the same 40 bytes as ten 32-bit ones. They are copied because reading
  // the record through a pointer of another integer type would break the language's aliasing
  // rules.
  std::memcpy(words, w, sizeof(words));
  // With words[0] = 1, words[1] = 2, words[4] = 3 and words[7] = 1 the answer is true; words[4] =
  // 5, or zeros in both words[6] and words[7], makes it false.
  return words[0] != 0 && words[1] == 2 && words[4] >= 2 && words[4] <= 4 &&
         (words[6] != 0 || words[7] != 0);
}

int CLWSA_SingleCalib::RunPreCalibration(int* error) {
  if (PreCalibrationPresent()) return 1;
  if (processAgents.StopAll(timeout) != 1) return -1;
  const SLWCommandPair message{8, 3};
  const SLWCommandPair state{0, 2};
  // Both pairs must be in the own data set before the helper is created, since it is given that
  // set to work on.
  if (WriteOwn(kChannelCommandCode, &message) != 1 || WriteOwn(kChannelCommandKind, &state) != 1) {
    return -1;
  }
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_CalibHelper param;
        param.tHelperMode = 1;
        param.idTargetSet = OwnDataSetId();
        param.idGuiSet = GuiDataSetId();
        return CreateCalibHelperAgent("PA_CALIBHELPER_SC", &param, agent, e);
      },
      nullptr, nullptr, error);
}

int CLWSA_SingleCalib::StartConcordance(int* error) {
  // Cleared first, so that a flag left by an earlier attempt cannot give a later concordance
  // failure the capture message.
  bCaptureFailed = 0;
  if (mapPreparations == 0 && StartCapture(error) != 1) {
    bCaptureFailed = 1;
    return -1;
  }
  if (processAgents.StopAll(timeout) != 1) return -1;
  int32_t words[7] = {};
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    // The array is zeroed above, so a channel that cannot be read leaves zeros. The words not
    // assigned below, 3, 5 and 6, keep what was stored.
    pOwnDs->ReadLocked(this, kChannelSessionWords, words);
    words[0] = 0;
    words[1] = mapPreparations == 0 ? 1 : 0;
    words[2] = 1;
    const float settle = 0.2f;
    // The slot is an integer but carries the bits of a float: 0.2f goes in as 0x3E4CCCCD, not as a
    // number rounded to 0.
    std::memcpy(&words[4], &settle, sizeof(settle));
    pOwnDs->WriteLocked(this, kChannelSessionWords, words);
    hold.Unlock(true);
  }
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateDevConcAgent("PA_DEVCONC_SC", nullptr, agent, e);
      },
      agentCamera, agentDisplay, error);
}

int CLWSA_SingleCalib::PrepareMaps(int* error) {
  lw::SLWImageDesc cameraImage;
  {
    if (dsCamera == nullptr) return StepFailure(error, lw::kErrDataSetBusy);
    SLWDataSetHold hold;
    if (hold.Lock(dsCamera, false, this, timeout) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    // The camera's set is read in a block of its own, so that its lock is given up before the
    // session's set is locked.
    if (dsCamera->ReadLocked(this, kChannelImageDescriptor, &cameraImage) != 1) return -1;
  }
  if (cameraImage.Width <= 0 || cameraImage.Height <= 0) return -1;
  if (methDesc.tCorrColor != 0 && methDesc.tCorrColor != 1) return -1;
  // All three conditions must hold for the projector map to get five planes instead of three.
  const bool hypothesis =
      methDesc.tCorrGeom == 2 && (methDesc.fExtCalib & 0x4) != 0 && geomParam.bWithLNSHyp != 0;
  const lw::SLWImageDesc cameraMap = FloatMapDesc(cameraImage.Width, cameraImage.Height, 4);
  const lw::SLWImageDesc projectorMap =
      FloatMapDesc(displayRect[2], displayRect[3], hypothesis ? 5 : 3);
  SLWDataSetHold hold;
  if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  // The second descriptor is skipped when the first fails. The loop below differs: it writes
  // before looking at the earlier result, so one failure does not leave stale records in the other
  // channels.
  bool written = pOwnDs->WriteLocked(this, ImageSlotChannelNumber(2, 2), &cameraMap) == 1 &&
                 pOwnDs->WriteLocked(this, ImageSlotChannelNumber(3, 2), &projectorMap) == 1;
  for (LWDataSetChannel empty : {kChannelMeasureRecordA, kChannelExternalGridDesc, kChannelWarpGrid,
                                 kChannelSecondWarpGrid}) {
    written = pOwnDs->WriteLocked(this, empty, nullptr) == 1 && written;
  }
  written = pOwnDs->WriteLocked(this, kChannelLevelOfDetail, &geomParam) == 1 && written;
  hold.Unlock(true);
  return written ? 1 : -1;
}

int CLWSA_SingleCalib::StartAutoBrightness(int* error) {
  if (processAgents.StopAll(timeout) != 1) return -1;
  lw::SLWAutoBrightParam bright;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    if (pOwnDs->ReadLocked(this, kChannelAutoBrightParam, &bright) != 1) {
      bright.SetDefaults();
      bright.fFullPrjBrightness = 1.0f;
      bright.maxCamBright = 1.0f;
      bright.highlightCompensationFactor = 1.0f;
    }
    // The options are applied after the stored record was read, so they win over it. The
    // full-brightness field comes last because its value depends on the minimum just filled in:
    // 1.0 gives 1.0, anything clearly lower 0.0.
    FillAutoBrightFromOptions(&bright);
    bright.fStartBrightness = 0.0f;  // dark peak
    bright.fFullPrjBrightness = NeedsNoBrightnessSearch(bright) ? 1.0f : 0.0f;
    pOwnDs->WriteLocked(this, kChannelAutoBrightParam, &bright);
    hold.Unlock(true);
  }
  // The agents were stopped above, so a pointer kept from an earlier pass must not reach step 9.
  idleBrightnessAgent = nullptr;
  const auto create = [&](CLWAgent** agent, int* e) {
    return CreateAutoBrightAgent("PA_AUTOBRIGHT_SC", idCameraSet, idDisplaySet, OwnDataSetId(),
                                 GuiDataSetId(), agent, e);
  };
  if (NeedsNoBrightnessSearch(bright)) {
    // The agent stays created, unstarted, for a manual pass; no search runs.
    CLWAgent* step = nullptr;
    if (create(&step, error) != 1) return -1;
    idleBrightnessAgent = step;
    return 1;
  }
  return StartStepAgent(create, agentCamera, agentDisplay, error);
}

int CLWSA_SingleCalib::StartManualBrightness(int* error) {
  // The manual pass is skipped by returning 1, which sends the machine on to the threshold.
  if ((fRunFlags & kRunManualFine) == 0 || methDesc.bAWBCamUsed != 0) return 1;
  lw::SLWAutoBrightParam bright;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    pOwnDs->ReadLocked(this, kChannelAutoBrightParam, &bright);
    bright.iReserved[0] = 1;  // hand
    bright.iReserved[1] = 0;  // intro
    pOwnDs->WriteLocked(this, kChannelAutoBrightParam, &bright);
    const SLWCommandPair state{0, 2};
    pOwnDs->WriteLocked(this, kChannelCommandKind, &state);
    hold.Unlock(true);
  }
  // The member is emptied as it is read, so the idle agent can be used for one manual pass at
  // most, whichever branch follows.
  CLWAgent* const firstPass = std::exchange(idleBrightnessAgent, nullptr);
  if (previousStep == 8 && firstPass != nullptr) {
    // The agent the first pass made without a search goes on by hand: only its links are given
    // back.
    if (processAgents.UndoLinkRequests(timeout) != 1) return -1;
    // The agent already exists, so no creation callback is needed: a start message is queued for
    // it and StartAll sends it. The 0 makes the machine wait, as it does after StartStepAgent.
    const SLWAgentLinkEntry start{this, firstPass, this, 2, AM_TICK, 0, 1};
    if (processAgents.startMessages.PushBack(start) != 1) return -1;
    return processAgents.StartAll(timeout) == 1 ? 0 : -1;
  }
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateAutoBrightAgent("PA_AUTOBRIGHT_SC", idCameraSet, idDisplaySet, OwnDataSetId(),
                                     GuiDataSetId(), agent, e);
      },
      agentCamera, agentDisplay, error);
}

int CLWSA_SingleCalib::StartThreshold(int* error) {
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    lw::SLWThresholdCtrl record;
    pOwnDs->ReadLocked(this, kChannelThresholdCtrl, &record);
    int32_t& adjust = record.settings[0];
    int32_t& intro = record.settings[1];
    // By hand gives adjust 1 and intro 0, interactive alone gives 0 and 0. An unattended run gives
    // adjust 0 and keeps the intro value that Initialise stored.
    if ((fRunFlags & kRunManualFine) != 0) {
      adjust = 1;
      intro = 0;
    } else {
      adjust = 0;
      if ((fRunFlags & kRunInteractive) != 0) intro = 0;
    }
    pOwnDs->WriteLocked(this, kChannelThresholdCtrl, &record);
    hold.Unlock(true);
  }
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateAutoThresholdAgent("PA_THRESHOLD_SC", idCameraSet, idDisplaySet,
                                        OwnDataSetId(), GuiDataSetId(), agent, e);
      },
      agentCamera, agentDisplay, error);
}

int CLWSA_SingleCalib::StartGeometry(int* error) {
  // Without the interactive flag the agent gets -1 instead of a GUI set and works without one; a
  // run with only the manual flag is treated the same way.
  const int32_t gui = (fRunFlags & kRunInteractive) != 0 ? GuiDataSetId() : -1;
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateEstimateGeomAgent("PA_GEOMETRICS_SC", idCameraSet, idDisplaySet,
                                       OwnDataSetId(), gui, iInterpolation, agent, e);
      },
      agentCamera, agentDisplay, error);
}

int CLWSA_SingleCalib::StartColour(int* error) {
  const int32_t gui = (fRunFlags & kRunInteractive) != 0 ? GuiDataSetId() : -1;
  const int started = StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateEstimateColorAgent("PA_COLOR_SC", idCameraSet, idDisplaySet, OwnDataSetId(),
                                        gui, agent, e);
      },
      agentCamera, agentDisplay, error);
  // Counts attempts, not successes: a colour step that could not start is included.
  ++colourRuns;
  return started;
}

// --- registration --------------------------------------------------------------------------------

int RegisterSessionClasses() {
  SLWAgentClass registered{};
  // A class already registered with this very constructor counts as success, so a repeated call
  // does not register it twice. The rest run in order and stop at the first failure.
  const bool single = (FindAgentClass("CLWSA_SingleCalib", &registered) &&
                       registered.construct == &CLWSA_SingleCalib::Make) ||
                      RegisterAgentConstructor("CLWSA_SingleCalib", &CLWSA_SingleCalib::Make,
                                               nullptr, nullptr) == 1;
  return single && RegisterMultiCalibClass() == 1 && RegisterRoundCaveCalibClass() == 1 &&
                 RegisterScatterCalibClass() == 1 && RegisterNetCalibClass() == 1 &&
                 Register3DModelCalibClass() == 1 && Register3DModelTreatingClass() == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
