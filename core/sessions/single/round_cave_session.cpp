/*
 * Drives the round-cave calibration as a chain of numbered steps: RunStepAction does or starts the
 * work of a step, while failures, lost agents and device grants jump within the chain through
 * RunFrom. The geometry record starts from defaults or the file, is written to the session's own
 * data set before the measurement or adjustment step starts, and is read back when the compound is
 * stored and again at deactivation. Storing combines the display, the method settings, the map
 * descriptor and the record into one calibration. Device selection and display output have to come
 * first, because the later steps work on idDisplaySet and vSelection.
 */
#include "core/sessions/single/round_cave_session.h"

#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/scheduler_params.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/steps/frame/output_rect.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/round_cave/round_cave_file.h"
#include "core/steps/round_cave/round_cave_steps.h"

namespace LWRunTimeEnvironement {
namespace {

const SLWSessionIdentity kRoundCaveIdentity{CLWSAP_RoundCaveCalib::kType,
                                            CLWSA_RoundCaveCalib::kAgentType,
                                            7,
                                            "GUICTRLSTD_RCC",
                                            "GUICTRL_RCC",
                                            8};

// Dialog pages of the session dialog.
constexpr int32_t kPageNone = 0;
constexpr int32_t kPageStart = 1;
constexpr int32_t kPageDevices = 2;
constexpr int32_t kPageDisplayOutput = 3;
constexpr int32_t kPageBack = 4;
constexpr int32_t kPageMeasure = 6;
constexpr int32_t kPageStore = 13;
// The session's message codes (their texts are the front end's).
constexpr int32_t kMessageGeneral = 1;
constexpr int32_t kMessageStart = 2;
constexpr int32_t kMessageDevices = 3;
constexpr int32_t kMessageMeasure = 6;
constexpr int32_t kMessageStore = 11;
constexpr int32_t kMessageAdjust = 12;
constexpr int32_t kMessageMeasureStart = 22;
constexpr int32_t kErrLinkedAgentEnded = 78;
// The display-size map descriptor (image slot 3).
constexpr LWDataSetChannel kChannelMapDescriptor = ImageSlotChannelNumber(3, 2);

// The message a step agent's failure shows at a workflow step.
int32_t StepAgentMessage(int32_t workflowStep) {
  // Steps 1, 3 and 5 are the ones that start a step agent here, so a failure reported in another
  // step gets the general message.
  switch (workflowStep) {
    case 1:
      return kMessageDevices;
    case 3:
      return kMessageMeasure;
    case 5:
      return kMessageAdjust;
    default:
      return kMessageGeneral;
  }
}

}  // namespace

CLWSA_RoundCaveCalib::CLWSA_RoundCaveCalib()
    : CLWSA_SingleCalib(kRoundCaveIdentity), fileName(lw::kRoundCaveFileName) {
  // These defaults also serve as the mark of an untouched record: OnActivate compares against them
  // to decide whether to read the file.
  lw::RoundCaveDefaults(&record);
}

CLWAgent* CLWSA_RoundCaveCalib::Make() {
  return new (std::nothrow) CLWSA_RoundCaveCalib;
}

CLWDataSet* CLWSA_RoundCaveCalib::MakeOwnDataSet() {
  return new (std::nothrow) CLWDS_RoundCaveCalib;
}

int CLWSA_RoundCaveCalib::OnCreate(CLWParam* param) {
  // The base class goes first, so the method values below are set on top of whatever it prepared.
  // A result other than 1 from it ends the creation with -1.
  if (CLWSA_SingleCalib::OnCreate(param) != 1) return -1;
  // The geometry is entered, not measured: the correction draws the content onto the cylinder.
  methDesc.SetDefaults();
  methDesc.tCorrGeom = 4;
  methDesc.tCorrColor = 3;
  methDesc.tCorrAmb = 0;
  methDesc.fExtCorrColor = 0;
  methDesc.fExtCalib = 0;
  methDesc.qImgToB = 3;
  methDesc.brightDlt = 0.1f;
  methDesc.defCntRatio = 1.3333334f;
  methDesc.bOrthogonalCnt = 1;
  methDesc.minCamCtrlDiff = 10;
  methDesc.fCamColorCut = 2.0f;
  methDesc.fCamKell = 1.1f;
  methDesc.fPrjKell = 1.6f;
  methDesc.fDefRenderFeature = 3;
  methDesc.bKeepCntRatio = 0;
  methDesc.fFixParam = 0x33FE;
  // Both values restart with the run. While bRecordShared is 0, OnDeactivate writes the member
  // record as it stands instead of reading the data set first.
  displayFailures = 0;
  bRecordShared = 0;
  return 1;
}

int CLWSA_RoundCaveCalib::OnActivate(int* error) {
  // A record somebody set before the run is kept; otherwise the last run's file gives it.
  lw::SLWRoundCaveRecord defaults;
  lw::RoundCaveDefaults(&defaults);
  // The comparison is bytewise over the whole record. A preset equal to the defaults therefore
  // counts as not set and the file is read; changing a single field, such as the radius, is enough
  // to keep the preset. The read result is not checked, so a missing file does not stop the
  // activation. A different fileName has to be in place before this point.
  if (std::memcmp(&record, &defaults, sizeof record) == 0) {
    lw::ReadRoundCaveFile(fileName, &record);
  }
  return CLWSA_SingleCalib::OnActivate(error);
}

int CLWSA_RoundCaveCalib::OnDeactivate(int* error) {
  // The record as the steps left it: the adjustment changes it after the store took it.
  if (pOwnDs != nullptr && bRecordShared != 0) {
    // The write below follows even when the lock is not obtained; the file then gets the record as
    // the session last held it.
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, false, this, timeout) == 1)
      pOwnDs->ReadLocked(this, kChannelRoundCave, &record);
  }
  // A file that cannot be written changes nothing of the run.
  lw::WriteRoundCaveFile(fileName, record);
  return CLWSA_SingleCalib::OnDeactivate(error);
}

int CLWSA_RoundCaveCalib::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                        intptr_t parameter) {
  if (newCycle == 0 && code == AM_CHILD_EXCEPTION) {
    // A step whose loop threw: the message of the step it ran in.
    if (error != nullptr) *error = kErrSessionChildFailed;
    return Show(StepAgentMessage(LoadStep()));
  }
  return CLWSessionAgent::HandleMessage(error, result, newCycle, code, parameter);
}

int CLWSA_RoundCaveCalib::Show(int32_t messageCode) {
  // Maps every result other than 1 to -1, the value with which OnActionFailed ends the run.
  return ShowMessage(messageCode) == 1 ? 1 : -1;
}

int CLWSA_RoundCaveCalib::RunFrom(int32_t workflowStep, int* error) {
  // The step is set before the machine runs, since the machine and SelectDisplay both work from
  // the current step.
  SetStep(workflowStep);
  return RunStepMachine(error);
}

// --- the step machine ----------------------------------------------------------------------------

int CLWSA_RoundCaveCalib::RunStepAction(int32_t workflowStep, int* error) {
  // A result of 0 keeps the session waiting in its step, as step 6 does while its message is open,
  // and 1 lets the run go on.
  switch (workflowStep) {
    case 0:
      if (!Interactive()) SetDialogPage(kPageStart);
      return Initialise(error);
    case 1:
      // Step 1 is also entered again from later steps, so the progress they had reached, for
      // example 33 or 66, is cleared first.
      ResetProgress();
      return SelectDisplay(error);
    case 2:
      SetDialogPage(kPageDisplayOutput);
      // The selection has to be taken first: CreateDisplayOutput opens the display named by
      // vSelection[0].words[0].
      if (TakeSelection(error) != 1) return -1;
      // A 0 is passed on and keeps the session in step 2, the step OnDeviceGranted expects when a
      // shared output is handed over.
      return CreateDisplayOutput(error) == 0 ? 0 : (idDisplaySet >= 0 ? 1 : -1);
    case 3:
      SetProgress(33);
      SetDialogPage(Interactive() ? kPageNone : kPageMeasure);
      return StartRoundCaveStep(true, error);
    case 4:
      SetDialogPage(kPageStore);
      SetProgress(50);
      return StoreCompound(error);
    case 5:
      SetProgress(66);
      return StartRoundCaveStep(false, error);
    case 6:
      SetProgress(90);
      SetDialogPage(Interactive() ? kPageNone : kPageStore);
      // The message stays until the front end closes the session's dialog, which ends the run;
      // without a front end the run ends at once.
      return ShowMessage(kMessageStore) == 1 ? 0 : 1;
    case 7:
      SetProgress(100);
      return 1;
    default:
      return StepFailure(error, kErrSessionUnknownStep);
  }
}

int CLWSA_RoundCaveCalib::OnActionFailed(int32_t workflowStep, int* error) {
  switch (workflowStep) {
    case 0:
      return Show(kMessageStart);
    case 1:
      return Show(kMessageDevices);
    case 2:
      // Without the user's choices a repeated selection changes nothing: a second failure of
      // the display output ends the run instead of repeating it for ever.
      if (!Interactive() && ++displayFailures >= 2) return -1;
      return RunFrom(1, error);
    case 3:
      return Show(kMessageMeasureStart);
    case 4:
      return Show(kMessageStore);
    default:
      // The adjustment that cannot be started leaves the session in its step until the front
      // end closes the dialog.
      return workflowStep == 5 ? 1 : Show(kMessageGeneral);
  }
}

int32_t CLWSA_RoundCaveCalib::BackStep(int32_t workflowStep) const {
  // Back skips the steps without a dialog of their own: from the adjustment (5) over the store to
  // the measurement (3), and from there over the display output to the device selection (1). With
  // -1 there is no step to go back to.
  switch (workflowStep) {
    case 3:
      return 1;
    case 5:
      return 3;
    default:
      return -1;
  }
}

int CLWSA_RoundCaveCalib::OnStepAgentFailed(int32_t exitCode, int* error) {
  const int32_t current = LoadStep();
  // Past the measurement, a linked agent that ended sends the session back to choose a display
  // again. The same code at step 3 or earlier just shows that step's message, so step 3 gives
  // message 6.
  if (exitCode == kErrLinkedAgentEnded && current > 3) return RunFrom(1, error);
  return Show(StepAgentMessage(current));
}

int CLWSA_RoundCaveCalib::OnDeviceGranted(int* error) {
  // A grant belongs to step 2. Before it the grant is refused with -1; after it the devices are
  // chosen anew. In step 2 a configured output leads straight to the measurement, and a failed
  // configuration leads back to the selection.
  if (LoadStep() != 2) return LoadStep() < 2 ? -1 : RunFrom(1, error);
  return ConfigureGrantedDisplay() == 1 ? RunFrom(3, error) : RunFrom(1, error);
}

// --- the step actions ----------------------------------------------------------------------------

int CLWSA_RoundCaveCalib::SelectDisplay(int* error) {
  // True when the session came back from a later step. The step agents are stopped before the
  // device agents are released, because they were started with the display output's data set.
  if (LoadStep() < previousStep) {
    if (previousStep == 2) {
      const SLWCommandPair state{4, 5};
      WriteOwn(kChannelCommandKind, &state);
    } else {
      SetDialogPage(kPageBack);
    }
    processAgents.StopAll(timeout);
    ReleaseDeviceAgents();
  }
  const int32_t resources = dsManageResource != nullptr ? dsManageResource->entityId : -1;
  // The lambda captures the local resources by reference, so it must run before this method
  // returns. An id of -1 stands for a missing resource set or, without interactive steps, for no
  // GUI set.
  const int started = StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateCalibDevSelAgent("PA_CALIBDEVSEL_RCC", resources, OwnDataSetId(),
                                      Interactive() ? GuiDataSetId() : -1, agent, e);
      },
      nullptr, nullptr, error);
  SetDialogPage(Interactive() ? kPageNone : kPageDevices);
  return started;
}

int CLWSA_RoundCaveCalib::StartRoundCaveStep(bool measure, int* error) {
  if (processAgents.StopAll(timeout) != 1) return -1;
  // The record must be in the data set before the agent starts, because the agent is given only
  // the set's id. For the adjustment this is the record StoreCompound has just read back, so it
  // continues from the measured geometry.
  if (WriteOwn(kChannelRoundCave, &record) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  bRecordShared = 1;
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_CalibRoundCaveMeasure param;
        param.idDisplaySet = idDisplaySet;
        param.idGuiSet = (fRunFlags & kRunInteractive) != 0 ? GuiDataSetId() : -1;
        param.idSessionSet = OwnDataSetId();
        return measure ? CreateRoundCaveMeasureAgent(&param, agent, e)
                       : CreateRoundCaveAdjustAgent(&param, agent, e);
      },
      nullptr, nullptr, error);
}

int CLWSA_RoundCaveCalib::StoreCompound(int* error) {
  if (processAgents.StopAll(timeout) != 1) return -1;
  if (vSelection.count < 1) return StepFailure(error, lw::kErrBadRequest);
  lw::SLWDeviceInfo display;
  if (FindDisplayResource(dsManageResource, this, vSelection[0].words[0], timeout, &display) != 1)
    return StepFailure(error, lw::kErrBadRequest);
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, false, this, timeout) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    // Fetches what the measurement step left in the data set; the member still holds the values
    // from before that step.
    pOwnDs->ReadLocked(this, kChannelRoundCave, &record);
  }
  lw::WriteRoundCaveFile(fileName, record);
  lw::SLWImageDesc map;
  // A display whose size the device list does not know: the size its output answers.
  int32_t width = display.rDimW, height = display.rDimH;
  // One missing dimension is enough to ask the output for both. A listed size of 1024 x 0, for
  // example, is replaced as a whole, and if the output does not answer, both become 0 and the
  // descriptor already in the data set is used below.
  if ((width <= 0 || height <= 0) &&
      AskAgentOutputRect(this, agentDisplay, &width, &height, nullptr) != 1) {
    width = height = 0;
  }
  if (width > 0 && height > 0) {
    // The descriptor carries size and format but no pixels, hence the null pointer. Writing it to
    // the session's set keeps the size available after this step.
    lw::SLWImageDesc::Set(&map, nullptr, width, height, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0);
    if (WriteOwn(kChannelMapDescriptor, &map) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  } else {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, false, this, timeout) == 1)
      pOwnDs->ReadLocked(this, kChannelMapDescriptor, &map);
  }
  lw::SLWCalibData calib;
  if (BuildRoundCaveCalib(display, methDesc, map, static_cast<uint32_t>(iInterpolation), record,
                          &calib) != 1) {
    return StepFailure(error, kErrStepNoMemory);
  }
  compoundNumber = StoreRoundCaveCalib(dsManageAbsResource, this, &calib, timeout);
  return compoundNumber >= 0 ? 1 : -1;
}

int RegisterRoundCaveCalibClass() {
  SLWAgentClass registered{};
  // Registering twice is harmless: a class already registered with this same constructor counts as
  // success. A different constructor under the name does not, and the registration is then
  // attempted.
  if (FindAgentClass("CLWSA_RoundCaveCalib", &registered) &&
      registered.construct == &CLWSA_RoundCaveCalib::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWSA_RoundCaveCalib", &CLWSA_RoundCaveCalib::Make, nullptr,
                                  nullptr) == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
