/*
 * Runs the session that treats a calibration set on a 3D model as a machine of steps 0 to 20.
 * Steps 0 to 3 prepare the session and load the set, 4 to 10 bring in the remote cores, 11 and 12
 * assemble the set and make the model view, and 13 waits for a model that 14 to 20 compute before
 * returning to 13. Handle takes the messages that let a waiting step go on, while OnActionFailed
 * and OnStepAgentFailed choose where a failed run continues. treatParam and modelMode are shared
 * with the step agents through the session's own data set, so they are read again before a
 * decision.
 */
#include "core/sessions/model/model_treat_session.h"

#include <cstdio>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/process/core_files.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// The session record names the request code that starts this session.
const SLWSessionIdentity kModelTreatingIdentity{CLWSAP_3DModelTreating::kType,
                                                CLWSA_3DModelTreating::kAgentType,
                                                12,
                                                "GUICTRLSTD_3DT",
                                                "GUICTRL_3DT",
                                                21};

constexpr int32_t AM_CALIBSETS_CHANGED_WAIT = 36;
constexpr int32_t AM_CALIBSETS_CHANGED = 84;
constexpr int32_t AM_REMOTE_NOTICE = 55;
constexpr int32_t AM_SET_LOADED = 92;
constexpr int32_t AM_MODEL_CHANGED = 94;
// The one failure of step 2 that leads back to the device selection instead of to the error
// dialog.
constexpr int kErrBadSetPath = 13;
// A session without the user came back to the device selection: nobody can choose again.
constexpr int kErrNothingChosen = 1;

// The codes of the error dialog.
constexpr int32_t kReportGeneral = 1;
constexpr int32_t kReportPreparation = 2;
constexpr int32_t kReportDevices = 3;
// Used when the step agent of the model selection (step 13) ends with anything but a step back or
// the end of a linked agent.
constexpr int32_t kReportModel = 6;

}  // namespace

CLWSA_3DModelTreating::CLWSA_3DModelTreating() : CLWSessionAgent(kModelTreatingIdentity) {}

CLWSA_3DModelTreating::~CLWSA_3DModelTreating() = default;

CLWAgent* CLWSA_3DModelTreating::Make() {
  return new (std::nothrow) CLWSA_3DModelTreating;
}

CLWDataSet* CLWSA_3DModelTreating::MakeOwnDataSet() {
  return new (std::nothrow) CLWDS_3DModelTreatingData;
}

// Builds the base class's parameter from the caller's, lets the base create the agent and then
// adds the exchange data set and the optional network link. The type is checked first because the
// cast below relies on it.
int CLWSA_3DModelTreating::OnCreate(CLWParam* param) {
  if (param == nullptr) return -1;
  if (param->paramType != CLWSAP_3DModelTreating::kType) {
    param->error = lw::kErrWrongParameterType;
    return -1;
  }
  const auto* words = static_cast<const CLWSAP_3DModelTreating*>(param);
  // The base gets a parameter of its own. Of the caller's run flags only bits 1 to 4 pass: 0x21
  // gives 0 and 0x3F gives 0x1E, before kRunFrontend is added.
  CLWSessionCreateParam framed;
  framed.paramType = CLWSAP_3DModelTreating::kType;
  // The front end always follows this session.
  framed.fRunFlags = (words->fRunFlags & 0x1E) | kRunFrontend;
  framed.tOutputMode = words->tOutputMode;
  framed.tStartMode = words->tStartMode;
  framed.error = 0;
  const int created = CLWSessionAgent::OnCreate(&framed);
  // Copied before the result is tested, so the caller also gets the base's error when creation
  // fails.
  param->error = framed.error;
  if (created != 1) return -1;
  tOrigin = words->tStartMode;
  char exchangeName[96];
  std::snprintf(exchangeName, sizeof exchangeName, "%s_EXCHANGE", name);
  CLWDataSet* exchange = nullptr;
  if (CreateLinkedDataSet(new (std::nothrow) CLWDS_3DModelTreatingExchange, exchangeName, param,
                          &exchange, &linkExchange) != 1) {
    return -1;
  }
  pExchange = static_cast<CLWDS_3DModelTreatingExchange*>(exchange);
  // Without the network controller the session treats this core's calibrations only.
  dsNetworkConfig = nullptr;
  linkNetwork = nullptr;
  // The result is not looked at: a pointer still null afterwards means that there is no network
  // data set.
  core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &dsNetworkConfig, timeout, nullptr);
  if (dsNetworkConfig != nullptr) {
    int error = 0;
    SLWNotifyParam notify;
    if (links.Connect(&error, dsNetworkConfig, &notify, kLinkPlain) == 1) {
      // Connect appends the new link, so it has to be taken from the tail before another link is
      // made.
      linkNetwork = static_cast<CLWInterOb*>(links.links.tail);
    } else {
      // Keeps the pair consistent: dsNetworkConfig and linkNetwork are either both set or both
      // null.
      dsNetworkConfig = nullptr;
    }
  }
  treatParam.SetDefaults();
  // Zero means that the computation is not locked; OnModelChanged starts one only in this state.
  treatParam.firstKind = 0;
  treatParam.fFlags = 3;
  modelMode = 0;
  return 1;
}

// Forgets the pointers without deleting anything through them. coreStates is indexed by a core's
// place in remoteCores, so the two lists must be emptied together.
int CLWSA_3DModelTreating::OnRelease() {
  remote.remoteCores.Clear();
  coreStates.clear();
  assembled.Clear();
  pExchange = nullptr;
  linkExchange = nullptr;
  dsNetworkConfig = nullptr;
  linkNetwork = nullptr;
  pModelView = nullptr;
  dsModelView = nullptr;
  iModelViewDisplay = -1;
  iLoop = 0;
  return CLWSessionAgent::OnRelease();
}

// The session's own interaction, model view and remote cores are let go before the base class
// deactivates the agent.
int CLWSA_3DModelTreating::OnDeactivate(int* error) {
  CloseStandardInteraction();
  ReleaseModelView();
  ReleaseRemoteCores();
  return CLWSessionAgent::OnDeactivate(error);
}

int CLWSA_3DModelTreating::OnDeviceGranted(int* error) {
  // The model view output was handed over: the model selection follows.
  if (LoadStep() != 12) return CLWSessionAgent::OnDeviceGranted(error);
  return RunFrom(13, error);
}

// pModelView is null while there is no view, so without the null test a null agent would count as
// the device.
bool CLWSA_3DModelTreating::IsDeviceAgent(const CLWAgent* agent) const {
  return agent != nullptr && agent == pModelView;
}

bool CLWSA_3DModelTreating::ReleaseDeviceAgents() {
  return ReleaseModelView();
}

// --- messages ------------------------------------------------------------------------------------

int CLWSA_3DModelTreating::HandleMessage(int* error, int32_t* result, int32_t newCycle,
                                         int32_t code, intptr_t parameter) {
  return NoteTaskFailure(tOrigin, Handle(error, result, newCycle, code, parameter));
}

int CLWSA_3DModelTreating::Handle(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                  intptr_t parameter) {
  if (error != nullptr) *error = 0;
  // A non-zero newCycle carries no message to look at: step 0 starts the machine, step 13 checks
  // the model again, and the other steps just go on waiting.
  if (newCycle != 0) {
    const int32_t current = LoadStep();
    if (current == 0) return RunStepMachine(error);
    if (current == 13) return OnModelChanged(error);
    return 1;
  }
  switch (code) {
    case AM_CALIBSETS_CHANGED_WAIT:
    case AM_CALIBSETS_CHANGED:
      if (result != nullptr) *result = 1;
      return 1;
    case AM_CHILD_EXCEPTION: {
      if (error != nullptr) *error = kErrSessionChildFailed;
      const int32_t current = LoadStep();
      // Chooses the dialog by the step the child failed in: step 17 reports code 3, step 5 reports
      // code 1.
      const bool devices = current == 1 || current == 13 || current == 17;
      return ReportError(devices ? kReportDevices : kReportGeneral);
    }
    case AM_RELAY_OPENED:
      return OnInteractionOpened(parameter, error);
    case AM_SET_LOADED:
      return OnSetLoaded(parameter, error);
    case AM_MODEL_CHANGED:
      return OnModelChanged(error);
    case AM_NETQUEUE:
    case AM_REMOTE_NOTICE: {
      const int handled = code == AM_NETQUEUE
                              ? OnNetworkReply(error)
                              : OnRemoteNotification(static_cast<int32_t>(parameter), error);
      // Both network messages share this way out: past step 1 a failure restarts at the device
      // selection, while in step 0 or 1 it goes to the caller as -1.
      if (handled != -1) return handled;
      return LoadStep() > 1 ? RunFrom(1, error) : -1;
    }
    case AM_UPDATE_DEVICE_LISTS:
      return 1;
    default:
      return CLWSessionAgent::HandleMessage(error, result, newCycle, code, parameter);
  }
}

// Ends the wait of step 3: 1 goes on to the remote cores, any other value back to the device
// selection. An answer that arrives in another step changes nothing.
int CLWSA_3DModelTreating::OnSetLoaded(intptr_t parameter, int* error) {
  if (LoadStep() != 3) return 1;
  return RunFrom(parameter == 1 ? 4 : 1, error);
}

// A failure the user has been shown counts as handled and gives 1; -1 is left for a dialog that
// could not be shown.
int CLWSA_3DModelTreating::ReportError(int32_t code) {
  return ShowMessage(code) == 1 ? 1 : -1;
}

int CLWSA_3DModelTreating::PublishTreatParam() {
  // When the write fails the dirty mark stays as it was, so StartModelSelStep can still publish
  // the parameters later.
  if (WriteOwn(kChannelModelTreatParam, &treatParam) != 1) return -1;
  bTreatParamDirty = false;
  return 1;
}

// Reads the parameters and the mode under one lock, so that the two belong to the same state of
// the data set.
int CLWSA_3DModelTreating::ReadTreatParam(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pOwnDs, false, this, timeout) != 1 ||
      pOwnDs->ReadLocked(this, kChannelModelTreatParam, &treatParam) != 1 ||
      pOwnDs->ReadLocked(this, kChannelModelMode, &modelMode) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  return 1;
}

// A model change starts a computation when the model can be computed.
int CLWSA_3DModelTreating::OnModelChanged(int* error) {
  if (LoadStep() != 13) return 1;
  // A busy data set is not a failure of the run: the error is noted and the session stays in step
  // 13 for the next change.
  if (ReadTreatParam(error) != 1) return 1;
  if (modelMode != 1 && modelMode != 2) modelMode = 0;
  bool ready = false;
  if (modelMode != 0 && treatParam.firstKind == 0) {
    ready = true;
    // An empty name needs no content space and leaves the model ready. A name that is given must
    // be found, or the computation does not start.
    if (treatParam.secondPath[0] != '\0') {
      lw::SLWContentSpace space;
      int err = 0;
      if (core == nullptr ||
          core->frontend.GetContentSpace(treatParam.secondPath, &space, &err, timeout) != 1) {
        ready = false;
        if (error != nullptr) *error = err;
      }
    }
  }
  const int32_t readyWord = ready ? 1 : 0;
  // secondId tells the readers of the data set whether the model can be computed. It is written
  // only when the answer changes: going from 0 to ready writes 1, and a second ready change writes
  // nothing.
  if (readyWord != treatParam.secondId) {
    treatParam.secondId = readyWord;
    if (PublishTreatParam() != 1) return StepFailure(error, lw::kErrDataSetBusy);
  }
  if (!ready) return 1;
  return RunFrom(14, error);
}

// --- the step machine ----------------------------------------------------------------------------

int CLWSA_3DModelTreating::RunStepAction(int32_t workflowStep, int* error) {
  // An action gives 1 when it is done, 0 when the step has to wait for a message, and another
  // value when it failed. iJumpStep names the step to continue with in place of the next one.
  switch (workflowStep) {
    case 0:
      if (!Interactive()) WriteModeWord(1);
      return PrepareSession(error);
    case 1:
      return StartDevSelStep(error);
    case 2:
      return CheckSetPath(error);
    case 3:
      return RequestSetLoad(error);
    case 4:
      return CollectRemoteCores(error);
    case 5:
      // Step 7 jumps back here with the loop under way, so the count restarts only on arrival from
      // step 4.
      if (previousStep == 4) iLoop = 0;
      // Without remote cores there is nobody to connect: the set is this core's alone.
      if (RemoteCoreCount() == 0) {
        iJumpStep = 11;
        return 1;
      }
      return ConnectRemoteCore(error);
    case 6:
      return RequestRemoteCompounds(error);
    case 7:
      // With two cores the first pass counts to 1 and returns to step 5; the second counts to 2
      // and goes on to step 8.
      if (++iLoop < RemoteCoreCount()) iJumpStep = 5;
      return 1;
    case 8:
      return RegisterRemoteFeatures(error);
    case 9:
      return RequestRemoteSetLoads(error);
    case 10:
      // Holds the run until no core has a load outstanding, since the set is assembled next.
      return AllRemoteSetsLoaded() ? 1 : 0;
    case 11:
      return AssembleCalibSet(error);
    case 12: {
      const int made = CreateModelView(error);
      // This also passes on a 0 while the output has yet to be handed over; OnDeviceGranted then
      // continues at step 13.
      if (made != 1) return made;
      // While the computation is locked the selection runs again at its end.
      if (treatParam.firstKind != 0) iJumpStep = 13;
      return 1;
    }
    case 13:
      return StartModelSelStep(error);
    case 14:
      if (LoadModel(error) != 1) return -1;
      // Mode 2 needs the loaded model but no display masks, so it goes straight to its own
      // computation in step 19.
      if (modelMode == 2) {
        iJumpStep = 19;
      } else if ((treatParam.fFlags & kFlagFetchMasks) != 0) {
        iLoop = 0;
      } else {
        // Without fetching, the masks are reset and the mask loop of steps 15 and 16 is passed
        // over.
        ResetDisplayMasks();
        iJumpStep = 17;
      }
      return 1;
    case 15:
      if (previousStep == 14) iLoop = 0;
      return RequestDisplayMask(error);
    case 16:
      // Same pattern as step 7, once for each display of the assembled set.
      if (++iLoop < assembled.displays.count) iJumpStep = 15;
      return 1;
    case 17:
      return StartComputation(false, error);
    case 18:
      if (EndComputation(error) != 1) return -1;
      // The session waits in the model selection for the next change.
      SetStep(13);
      // The 0 stops the machine in step 13, where OnModelChanged picks up the next change.
      return 0;
    case 19:
      return StartComputation(true, error);
    case 20:
      SetStep(13);
      return 0;
    default:
      return StepFailure(error, kErrSessionUnknownStep);
  }
}

// Failures up to step 3 are shown to the user, except a bad set path. Those around a model lead
// back to the model selection, and the rest restart at the device selection.
int CLWSA_3DModelTreating::OnActionFailed(int32_t workflowStep, int* error) {
  const int code = error != nullptr ? *error : 0;
  switch (workflowStep) {
    case 0:
      return ReportError(kReportPreparation);
    case 1:
    case 3:
      return ReportError(kReportDevices);
    case 2:
      if (code != kErrBadSetPath) return ReportError(kReportDevices);
      // Must come before the restart: StartDevSelStep refuses a run that comes back without a
      // user.
      MakeRunInteractive();
      return RunFrom(1, error);
    case 14:
    case 15:
    case 16:
    case 17:
      // Goes through step 18 rather than directly to 13, so that EndComputation runs for a
      // computation that broke off, too.
      return RunFrom(18, error);
    case 19:
      return RunFrom(13, error);
    default:
      return RunFrom(1, error);
  }
}

// Handles a step agent that ended with a failure. The run becomes interactive first, because each
// way out leads to a dialog or to a step where the user may have to choose again.
int CLWSA_3DModelTreating::OnStepAgentFailed(int32_t exitCode, int* error) {
  if (error != nullptr) *error = exitCode;
  MakeRunInteractive();
  const int32_t current = LoadStep();
  if (current > 1 && exitCode == kErrStepLinkedAgentEnded) return RunFrom(1, error);
  if (current == 13) {
    return exitCode == kErrStepBack ? RunFrom(1, error) : ReportError(kReportModel);
  }
  // Each computation leaves by its own closing step, 17 by 18 and 19 by 20, and both end in step
  // 13.
  if (current == 17 || current == 19) return RunFrom(current == 17 ? 18 : 20, error);
  return ReportError(kReportGeneral);
}

// --- preparation and the step agents -------------------------------------------------------------

void CLWSA_3DModelTreating::CopyLastSetPath() {
  // A path the session already has takes precedence over the last one used.
  if (treatParam.firstPath[0] != '\0') return;
  static constexpr char kTag = 0;
  // The address of kTag identifies the holder of the lock, so Unlock has to be given the same one.
  // If the lock is not obtained the path just stays empty.
  if (lw::SLWLogFile::Lock(timeout, &lw::GlobalCoreFiles, &kTag) != 1) return;
  if (lw::GlobalCoreFiles.bCurrentSet != 0) {
    std::snprintf(treatParam.firstPath, sizeof treatParam.firstPath, "%.259s",
                  lw::GlobalCoreFiles.strCurrentSetPath);
  }
  lw::SLWLogFile::Unlock(&lw::GlobalCoreFiles, &kTag);
}

bool CLWSA_3DModelTreating::ReleaseRun() {
  // Each part is released even when an earlier one failed; the result only tells whether all of
  // them succeeded.
  bool released = processAgents.StopAll(timeout) == 1;
  if (!ReleaseModelView()) released = false;
  if (ReleaseRemoteCores() != 1) released = false;
  return released;
}

int CLWSA_3DModelTreating::PrepareSession(int* error) {
  for (int32_t& counter : stepCounters) counter = 0;
  modelMode = 0;
  // A repeated preparation first lets go of what the earlier run held. Only the first one picks
  // the last used set and writes the start records.
  if (previousStep > 0) {
    if (!ReleaseRun()) return StepFailure(error, lw::kErrDataSetBusy);
  } else {
    // The set the last load or save used is the one to treat.
    CopyLastSetPath();
    if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    SLWLinkHold hold;
    // The hold takes over the lock obtained above, so the early return below needs no unlock of
    // its own.
    hold.Adopt(linkOwnDs);
    if (linkOwnDs->Write(kChannelSessionStart, &sessionInfo) != 1 ||
        linkOwnDs->Write(kChannelModelTreatParam, &treatParam) != 1 ||
        linkOwnDs->Write(kChannelModelMode, &modelMode) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
  }
  assembled.Clear();
  remote.localCore[0] = '\0';
  if (core != nullptr && core->frontend.GetNetworkInterfaceName(
                             remote.localCore, sizeof remote.localCore, nullptr, timeout) != 1) {
    remote.localCore[0] = '\0';
  }
  remote.localCore[sizeof remote.localCore - 1] = '\0';
  // Both are needed: the link carries the requests, and the name is how this core recognizes its
  // own requests in a remote core's reports. Without them the session goes on locally.
  bNetworkUsable = linkNetwork != nullptr && remote.localCore[0] != '\0';
  remote.networked = bNetworkUsable;
  // The sender is empty without a network, so it has to be tested before it is called, as
  // OnRemoteNotification does.
  remote.send = bNetworkUsable ? lw::LinkSender(linkNetwork, this, timeout) : lw::NetRequestSend{};
  // Reset first because the result of the read below is not checked.
  dxParam.Reset();
  if (core != nullptr) core->frontend.GetDx9Param(&dxParam, timeout);
  if ((fRunFlags & kRunFrontend) != 0 && linkGuiStd != nullptr && bGuiRequestPending == 0) {
    if (OpenStandardInteraction(error, true) != 1) return -1;
    return 0;  // waits for the relay's answer
  }
  return 1;
}

// A first pass without the user skips the selection and goes on with the path the session already
// has. Coming back from a later step releases the run first and then needs a user.
int CLWSA_3DModelTreating::StartDevSelStep(int* error) {
  const bool cameBack = previousStep > 1;
  if (cameBack) {
    WriteModeWord(4);
    if (!ReleaseRun()) return StepFailure(error, lw::kErrDataSetBusy);
    // Without the user nothing would change on a second pass.
    if (!Interactive()) return StepFailure(error, kErrNothingChosen);
  } else if (!Interactive()) {
    return 1;
  }
  // Only a run with the user gets here.
  return StartModelDevSelStep("PA_CALIBDEVSEL_3DT", 1, error);
}

int CLWSA_3DModelTreating::StartModelSelStep(int* error) {
  if (processAgents.StopAll(timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  if (previousStep > 13) {
    modelMode = 0;
    if (bTreatParamDirty) PublishTreatParam();
  }
  if (!Interactive()) {
    // Without the user the parameters the session has decide the model.
    if (ReadTreatParam(error) != 1) return -1;
    // OnModelChanged reads the mode from the data set again, so the default chosen here has to be
    // written there as well.
    if (modelMode != 1 && modelMode != 2) {
      modelMode = 1;
      if (WriteOwn(kChannelModelMode, &modelMode) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    }
    // On the first pass 1 leads on to the computation. After one the session waits with 0;
    // otherwise a run without the user would compute the same model over and over.
    return previousStep > 13 ? 0 : 1;
  }
  const int32_t resources = dsManageResource != nullptr ? dsManageResource->entityId : -1;
  WriteModeWord(0);
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return Create3DCalibDevSelAgent("PA_MODELSEL_3DT", 2, resources, OwnDataSetId(),
                                        GuiDataSetId(), agent, e);
      },
      nullptr, nullptr, error);
}

// --- registration --------------------------------------------------------------------------------

int Register3DModelTreatingClass() {
  // Calling this again is harmless: if the name already stands for this constructor, nothing is
  // registered a second time. A name held by another constructor is left to
  // RegisterAgentConstructor to accept or refuse.
  SLWAgentClass registered{};
  if (FindAgentClass("CLWSA_3DModelTreating", &registered) &&
      registered.construct == &CLWSA_3DModelTreating::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWSA_3DModelTreating", &CLWSA_3DModelTreating::Make, nullptr,
                                  nullptr) == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
