/*
 * Drives a session as a numbered sequence of steps. Creation makes the session's own data set and
 * finds the shared ones, the answer to the session's dialog starts step 1, and the messages of
 * child agents move the step on or back and re-enter the step loop. Longer work runs in those
 * child agents, so the loop returns while they work. The session publishes its state in its own
 * data set, locked for each write, and two relay agents show it: one for the session's standing
 * dialog, one for the steps' dialogs and messages. Handlers answer 1 to go on, 0 to end normally
 * and -1 on failure.
 */
#include "core/sessions/frame/session_agent.h"

#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/scheduler_params.h"
#include "core/agents/session_progress.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/runtime/base/events.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

// The request kind of a session asking IDLE for a shared device agent.
constexpr int32_t kDeviceRequestKind = 2;
// The kind of the session's own messages and of the dialog page in the state pair.
constexpr int32_t kMessageKindSession = 5;
constexpr int32_t kStateKindPage = 2;
// The session's own dialog could not be shown.
constexpr int kErrInteractionRefused = 84;
// How often a stopped step's dialog that the relay still shows is asked to end (each time the
// relay tries its data set's lock for a bounded time).
constexpr int kDialogEndAttempts = 10;
// A session started by a process-interface task, and the task's error step.
constexpr int32_t kOriginTask = 3;
constexpr int32_t kTaskError = 8;
// Control types of the standard interaction's members.
constexpr int32_t kCtrlProgress = 3;
constexpr int32_t kCtrlPair = 1;
constexpr int32_t kCtrlSessionRecord = 37;
constexpr int32_t kCtrlEmpty = 22;
constexpr LWDataSetChannel kChannelEmptyMember = 197;

}  // namespace

CLWSessionAgent::CLWSessionAgent(const SLWSessionIdentity& sessionIdentity)
    : identity(sessionIdentity) {
  type = identity.agentType;
  ownParamType = identity.paramType;
}

CLWSessionAgent::~CLWSessionAgent() = default;

// -1 stands for a step relay data set that was not found; the id is handed to the step agents on
// creation.
int32_t CLWSessionAgent::GuiDataSetId() const {
  return dsGui != nullptr ? dsGui->entityId : -1;
}

// --- creation ------------------------------------------------------------------------------------

int CLWSessionAgent::OnCreate(CLWParam* param) {
  if (param == nullptr) return -1;
  // The type is checked before the cast below, which would otherwise read session fields out of a
  // parameter of another class.
  if (param->paramType != identity.paramType) {
    param->error = lw::kErrWrongParameterType;
    return -1;
  }
  if (CreateOwnDataSet(param) != 1 || FindSharedDataSets(param) != 1) return -1;
  const auto* words = static_cast<const CLWSessionCreateParam*>(param);
  bGuiRequestPending = 0;
  fRunFlags = words->fRunFlags & kRunFlagsMask;
  // Only mode 1 is kept as given; any other value, 0 or 7 for instance, is stored as 2.
  tOutputMode = words->tOutputMode == 1 ? 1 : 2;
  bShowStream = words->bShowStream;
  iInterpolation = words->iInterpolation;
  sessionInfo =
      lw::SLWSessionStart{entityId, identity.sessionInfoKind, words->tStartMode, 1, fRunFlags, 0};
  methDesc.SetDefaults();
  cycle.StoreFlags(kCycleNeedsTick);
  return 1;
}

int CLWSessionAgent::CreateOwnDataSet(CLWParam* param) {
  return CreateLinkedDataSet(MakeOwnDataSet(), name, param, &pOwnDs, &linkOwnDs);
}

// Takes ownership of made: it is deleted on each failure path, and the caller's two pointers are
// written only on success. A null made is accepted and reported as a failed allocation.
int CLWSessionAgent::CreateLinkedDataSet(CLWDataSet* made, const char* dataSetName, CLWParam* param,
                                         CLWDataSet** dataSet, CLWInterOb** link) {
  if (made == nullptr) {
    param->error = lw::kErrAllocationFailed;
    return -1;
  }
  CLWDataSetCreateParam madeParam;
  if (InitDataSetParam(dataSetName, &madeParam, this) != 1) {
    delete made;
    param->error = lw::kErrBadRequest;
    return -1;
  }
  if (made->Create(&madeParam) != 1) {
    param->error = madeParam.error;
    delete made;
    return -1;
  }
  int error = 0;
  SLWNotifyParam notify;  // change mask 0: the session hears nothing of its own writes
  if (links.Connect(&error, made, &notify, kLinkPlain) != 1) {
    param->error = error;
    // Create has succeeded by this point, so the set is released before it is deleted; the earlier
    // failure paths delete it directly.
    made->Release();
    delete made;
    return -1;
  }
  // The link bookkeeping owns the data set from here on and registers it with the agent.
  *dataSet = made;
  *link = static_cast<CLWInterOb*>(links.links.tail);
  return 1;
}

// Stops at the first name that is not found, leaving the slots before it filled and those after it
// untouched. A null core counts as not found and gives the same error.
int CLWSessionAgent::FindSharedDataSets(CLWParam* param) {
  const struct {
    const char* name;
    CLWDataSet** slot;
  } shared[] = {{kDataSetNameLimitedResources, &dsManageResource},
                {kDataSetNameAbstractResources, &dsManageAbsResource},
                {kDataSetNameInternManage, &dsManageIntern}};
  for (const auto& entry : shared) {
    *entry.slot = nullptr;
    if (core != nullptr) core->dataSetRegistry.FindByName(entry.name, entry.slot, timeout, nullptr);
    if (*entry.slot == nullptr) {
      param->error = lw::kErrDataSetBusy;
      return -1;
    }
  }
  return 1;
}

int CLWSessionAgent::RegisterGuiControls(int* error) {
  int32_t relayId = -1;
  // The standing dialog's relay exists only in runs with a front end, while the step relay below
  // is created in every run. Without linkGuiStd, OpenStandardInteraction returns 1 and opens
  // nothing.
  if ((fRunFlags & kRunFrontend) != 0) {
    if (CreateGuiTransceiver(identity.standardRelay, &relayId, error) != 1) return -1;
    agentGuiStd = core->deviceAgentRegistry.FindById(relayId, timeout, nullptr);
    CLWDataSet* stdSet = nullptr;
    if (agentGuiStd != nullptr) {
      // A relay's data set is registered under the relay agent's own name, which is how both sets
      // are found here.
      core->dataSetRegistry.FindByName(agentGuiStd->name, &stdSet, timeout, nullptr);
    }
    if (stdSet != nullptr) {
      SLWNotifyParam notify;
      // Unlike the link to the own data set, this one reports exclusive writes. They arrive as
      // AM_DATASET_CHANGED and let HandleStandardAnswer see the dialog being closed.
      notify.fMask = kChangeMaskExclusiveWrites;
      if (links.Connect(error, stdSet, &notify, kLinkPlain) != 1) return -1;
      // The link just connected is taken from the tail of the list, so no other Connect may come
      // between the two lines.
      auto* link = static_cast<CLWInterOb*>(links.links.tail);
      if (link->Start(error) != 1) return -1;
      linkGuiStd = link;
    }
  }
  if (CreateGuiTransceiver(identity.stepRelay, &relayId, error) != 1) return -1;
  agentGui = core->deviceAgentRegistry.FindById(relayId, timeout, nullptr);
  dsGui = nullptr;
  if (agentGui != nullptr)
    core->dataSetRegistry.FindByName(agentGui->name, &dsGui, timeout, nullptr);
  return 1;
}

int CLWSessionAgent::OnHalt(uint32_t) {
  bGuiRequestPending = 0;
  bDefer = 0;
  return 1;
}

// The pointers are only cleared, not deleted: the link bookkeeping owns the own data set, and the
// other agents and sets were merely looked up.
int CLWSessionAgent::OnRelease() {
  OnHalt(timeout);
  pOwnDs = nullptr;
  linkOwnDs = nullptr;
  dsManageResource = dsManageAbsResource = dsManageIntern = nullptr;
  agentGuiStd = agentGui = nullptr;
  linkGuiStd = nullptr;
  dsGui = nullptr;
  return 1;
}

// --- messages ------------------------------------------------------------------------------------

int CLWSessionAgent::HandleMessage(int* error, int32_t*, int32_t newCycle, int32_t code,
                                   intptr_t parameter) {
  if (error != nullptr) *error = 0;
  // A new cycle starts the machine only while the session is at step 0. Later cycles change
  // nothing, since progress then comes from the messages below.
  if (newCycle != 0) return LoadStep() == 0 ? RunStepMachine(error) : 1;
  switch (code) {
    case AM_CHILD_DONE:
      NextStep();
      // A done message that carries the step past LastStep is an error, so the last step has to
      // end through its action's result and not through a child's message.
      if (LoadStep() > LastStep()) return StepFailure(error, kErrSessionUnknownStep);
      return RunStepMachine(error);
    case AM_CHILD_FAILED:
      return HandleChildFailed(reinterpret_cast<CLWAgent*>(parameter), error);
    case AM_CHILD_EXCEPTION:
      if (error != nullptr) *error = kErrSessionChildFailed;
      return ShowMessage(kErrSessionChildFailed) == 1 ? 1 : -1;
    case AM_DATASET_CHANGED:
      return HandleStandardAnswer(reinterpret_cast<CLWInterOb*>(parameter));
    case AM_DEVICE_REFUSED:
    case AM_DEVICE_BUSY:
    case AM_DEVICE_GRANTED:
      return HandleDeviceAnswer(code, error);
    case AM_AGENT_LOST:
      // The served entity is reset before the failure is returned, which also drops the loss marks
      // that OnLinkedAgentEnded may have set in it.
      servedEntity.Reset();
      return -1;
    case AM_UPDATE_DEVICE_LISTS:
      return UpdateDeviceLists(error);
    default:
      return 1;
  }
}

int CLWSessionAgent::HandleChildFailed(CLWAgent* child, int* error) {
  if (child == nullptr) return StepFailure(error, kErrSessionChildFailed);
  const int32_t exitCode = child->exitCode;
  if (error != nullptr) *error = exitCode;
  // Only kErrStepBack asks BackStep for a target. A negative target is treated like any other exit
  // code and goes to OnStepAgentFailed.
  const int32_t back = exitCode == kErrStepBack ? BackStep(LoadStep()) : -1;
  if (back >= 0) {
    SetStep(back);
    return RunStepMachine(error);
  }
  return OnStepAgentFailed(exitCode, error);
}

int CLWSessionAgent::HandleStandardAnswer(CLWInterOb* link) {
  // The link comes with its lock already taken, so each path past this check must unlock it.
  // Unlocked links and triggers are left alone.
  if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return 1;
  if (link != linkGuiStd) {
    link->Unlock();
    return 1;
  }
  int32_t notify = kNotifyUnread;
  link->Read(kChannelGuiNotify, &notify);
  link->Unlock();
  if (notify == LW_NOTIFY_OPEN) return 1;
  // The front end closed the session's dialog: the session ends normally.
  bGuiRequestPending = 0;
  return 0;
}

int CLWSessionAgent::HandleDeviceAnswer(int32_t code, int* error) {
  // Any answer ends the wait that RequestSharedDevice began, whether the device was granted,
  // refused or busy.
  bDefer = 0;
  if (code == AM_DEVICE_GRANTED) return OnDeviceGranted(error);
  // A refused or busy device sends the session back to step 1 to choose again; below step 2 there
  // is no choice to return to and the session fails.
  if (LoadStep() < 2) return -1;
  SetStep(1);
  return RunStepMachine(error);
}

int CLWSessionAgent::UpdateDeviceLists(int* error) {
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) {
    return StepFailure(error, kErrStepNotifyUnread);
  }
  SLWLinkHold hold;
  // The adopted lock is released on every return. RebuildDeviceLists runs with it held, so an
  // override should write through linkOwnDs directly, because WriteOwn would ask for the same lock
  // again.
  hold.Adopt(linkOwnDs);
  return RebuildDeviceLists(error);
}

// --- hooks ---------------------------------------------------------------------------------------

int CLWSessionAgent::OnActionFailed(int32_t, int* error) {
  const int32_t code = error != nullptr ? *error : 0;
  // A message that could be shown keeps the session alive with its step unchanged; if it cannot be
  // shown, as in a run without a front end, the failure is final.
  return ShowMessage(code) == 1 ? 1 : -1;
}

int32_t CLWSessionAgent::BackStep(int32_t workflowStep) const {
  // Step 3 goes back to 2, while 2, 1 and 0 all give 1, so going back never reaches step 0 and its
  // setup.
  return workflowStep > 1 ? workflowStep - 1 : 1;
}

int CLWSessionAgent::OnStepAgentFailed(int32_t exitCode, int*) {
  return ShowMessage(exitCode) == 1 ? 1 : -1;
}

int CLWSessionAgent::OnDeviceGranted(int* error) {
  if (LoadStep() < 2) return -1;
  SetStep(1);
  return RunStepMachine(error);
}

int CLWSessionAgent::RebuildDeviceLists(int*) {
  return 1;
}

// With this default answer the device branch of OnLinkedAgentEnded is not taken; a session that
// uses device agents has to override it together with ReleaseDeviceAgents.
bool CLWSessionAgent::IsDeviceAgent(const CLWAgent*) const {
  return false;
}

bool CLWSessionAgent::ReleaseDeviceAgents() {
  return true;
}

bool CLWSessionAgent::StepNeedsDevices(int32_t workflowStep) const {
  return workflowStep >= 2;
}

// --- the step machine ----------------------------------------------------------------------------

int CLWSessionAgent::RunStepMachine(int* error) {
  // Runs steps until one has to wait. An action answers 0 when a message will resume it later, a
  // negative value on failure, kStepEndsSession to finish, and any other value to go straight on
  // to the next step.
  for (;;) {
    const int32_t current = LoadStep();
    if (current < 0 || current > LastStep()) return StepFailure(error, kErrSessionUnknownStep);
    // Step 0 is left out because RunFirstStep clears the counters and counts itself. Steps
    // numbered from identity.stepCounters upwards run uncounted.
    if (current > 0 && current < identity.stepCounters) ++stepCounters[current];
    // Cleared before each action, so a jump left over from an earlier step cannot redirect this
    // one.
    iJumpStep = -1;
    const int action = RunStepAction(current, error);
    if (action == 0) return 1;
    if (action < 0) return OnActionFailed(current, error);
    if (action == kStepEndsSession) return 0;
    // The jump is looked at before the test for the last step, so even the last step can send the
    // session back instead of ending it.
    if (iJumpStep >= 0) {
      SetStep(iJumpStep);
      continue;
    }
    if (current == LastStep()) return 0;
    NextStep();
  }
}

int CLWSessionAgent::RunFirstStep(int* error) {
  for (int32_t& counter : stepCounters) counter = 0;
  ++stepCounters[0];
  // Both records are written before the dialog is requested, because the dialog's members refer to
  // channels of this data set.
  if (WriteOwn(kChannelSessionStart, &sessionInfo) != 1 ||
      WriteOwn(kChannelMethod, &methDesc) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  return OpenStandardInteraction(error);
}

int CLWSessionAgent::StartStepAgent(const std::function<int(CLWAgent**, int*)>& create,
                                    CLWAgent* camera, CLWAgent* display, int* error) {
  // The former step's agents are stopped, and their dialog is waited for, before the new agent is
  // created. In another order the new step could find the relay still busy with the old dialog.
  if (processAgents.StopAll(timeout) != 1) return -1;
  AwaitStepDialogEnd();
  CLWAgent* step = nullptr;
  if (create(&step, error) != 1 || step == nullptr) return -1;
  // Ticks from camera to display are linked only when both agents are given; StartModelDevSelStep
  // passes neither.
  if (camera != nullptr && display != nullptr) {
    const SLWAgentLinkEntry tick{this, camera, display, 0, AM_TICK, 0, 0};
    if (processAgents.linkRequests.PushBack(tick) != 1) return -1;
  }
  // The start message is queued before StartAll, which is the last call here and starts everything
  // that was collected.
  const SLWAgentLinkEntry start{this, step, this, 2, AM_TICK, 0, 1};
  if (processAgents.startMessages.PushBack(start) != 1) return -1;
  // The 0 makes RunStepMachine return and wait; the agent's done or failed message then resumes
  // it.
  return processAgents.StartAll(timeout) == 1 ? 0 : -1;
}

bool CLWSessionAgent::StepRelayShowsDialog() {
  if (dsGui == nullptr) return false;
  int32_t notify = kNotifyUnread;
  SLWDataSetHold guiHold;
  // A set that cannot be locked in time leaves kNotifyUnread in place and so counts as showing no
  // dialog.
  if (guiHold.Lock(dsGui, false, this, timeout) == 1) {
    dsGui->ReadLocked(this, kChannelGuiNotify, &notify);
  }
  return notify == LW_NOTIFY_OPEN;
}

void CLWSessionAgent::AwaitStepDialogEnd() {
  // A step agent stopped with its dialog shown asks the relay to end it, and the relay does so
  // on its own thread, maybe only after the next step looked: that step would find the relay
  // still showing a dialog and fail. The relay answers an end request only once it has taken
  // every message queued before it, so after the answer the stopped step's end has been taken
  // too. A relay that could not lock its data set to end the dialog keeps it pending: asked
  // again a few times.
  if (agentGui == nullptr) return;
  // The relay's state is read again before each request, so the loop ends at the first look that
  // finds no open dialog, and without any request if none was open.
  for (int attempt = 0; attempt < kDialogEndAttempts && StepRelayShowsDialog(); ++attempt) {
    lw::SLWCompletion answered;
    if (answered.Create(this) != 1) return;
    answered.timeout = timeout;
    if (PostMessage(agentGui, AM_RELAY_END, reinterpret_cast<intptr_t>(&answered), nullptr,
                    timeout) != 1) {
      return;
    }
  }
}

// Leaves a hand-over request in the shared data set and returns 0, so the step waits. The reply
// comes back as one of the AM_DEVICE messages and is taken by HandleDeviceAnswer.
int CLWSessionAgent::RequestSharedDevice(int32_t agentId, int* error) {
  if (dsManageIntern == nullptr) return StepFailure(error, lw::kErrDataSetBusy);
  SLWDataSetHold hold;
  if (hold.Lock(dsManageIntern, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  SLWHandOverRequest request;
  request.idAgent = agentId;
  request.pRequester = this;
  request.words[1] = kDeviceRequestKind;
  if (dsManageIntern->WriteLocked(this, kChannelHandOverRequest, &request) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  // bDefer is set only once the request is written and the hold has ended, so a failed request
  // leaves no wait behind.
  hold.Unlock(true);
  bDefer = 1;
  return 0;
}

int CLWSessionAgent::PostProgressNotice(int32_t kind, int32_t value) {
  if ((kind != 4 && kind != 5) || core == nullptr) return 0;
  lwos::HWND window = nullptr;
  core->frontend.GetFrontendWindow(&window, nullptr, timeout);
  if (window == nullptr) return 0;
  // The entity id goes in the upper 16 bits and the kind in the lower: entity 7 with kind 5 gives
  // 0x70005. The value is cut to 16 bits and sent for kind 5 only, so 0x12345 arrives as 0x2345.
  const auto wParam = static_cast<lwos::WPARAM>((static_cast<uint32_t>(entityId) << 16) |
                                                static_cast<uint32_t>(kind));
  const lwos::LPARAM lParam = kind == 4 ? 0 : (value & 0xFFFF);
  return lwos::PostMessage(window, lw::WM_LW_PROGRESS, wParam, lParam) ? 1 : 0;
}

int CLWSessionAgent::ShowMessage(int32_t messageCode) {
  if ((fRunFlags & kRunFrontend) == 0 || agentGui == nullptr || dsGui == nullptr) return -1;
  // Stops the step's agents first, so that none of them uses the step relay while the message
  // takes it over.
  if (processAgents.StopAll(timeout) != 1) return -1;
  int32_t notify = kNotifyUnread;
  {
    // This shared hold has its own block so that it ends before the same data set is locked
    // exclusively further down.
    SLWDataSetHold guiHold;
    if (guiHold.Lock(dsGui, false, this, timeout) == 1) {
      dsGui->ReadLocked(this, kChannelGuiNotify, &notify);
    }
  }
  // An open dialog is asked to end before the tick for the new request is posted, so the relay
  // meets the two in that order.
  if (notify == LW_NOTIFY_OPEN &&
      PostMessage(agentGui, AM_END_INTERACTION, 0, nullptr, timeout) != 1) {
    return -1;
  }
  SLWGuiDataRequest request;
  request.iIndex = entityId;
  request.hwndFrontend = FrontendWindow();
  request.tInteraction = kInteractionMessage;
  if (request.vEntries.PushBack(MakeGuiMember(kCtrlPair, pOwnDs, kChannelCommandCode, false)) !=
      1) {
    return -1;
  }
  const SLWCommandPair message{messageCode, kMessageKindSession};
  // The code is stored before the request is written, since the request's member only names the
  // channel the relay reads it from.
  if (WriteOwn(kChannelCommandCode, &message) != 1) return -1;
  SLWDataSetHold guiHold;
  if (guiHold.Lock(dsGui, true, this, timeout) != 1) return -1;
  const int written = dsGui->WriteLocked(this, kChannelGuiRequest, &request);
  // The hold ends before the tick is posted, so the relay does not wake to a data set that is
  // still locked here.
  guiHold.Unlock(true);
  if (written != 1) return -1;
  return PostMessage(agentGui, AM_TICK, 0, nullptr, timeout) == 1 ? 1 : -1;
}

int CLWSessionAgent::StartModelDevSelStep(const char* agentName, int32_t kind, int* error) {
  // As with GuiDataSetId, -1 tells the agent that there is no such data set.
  const int32_t resources = dsManageResource != nullptr ? dsManageResource->entityId : -1;
  WriteModeWord(0);
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return Create3DCalibDevSelAgent(agentName, kind, resources, OwnDataSetId(),
                                        GuiDataSetId(), agent, e);
      },
      nullptr, nullptr, error);
}

int CLWSessionAgent::RunFrom(int32_t workflowStep, int* error) {
  SetStep(workflowStep);
  return RunStepMachine(error);
}

// --- the front end -------------------------------------------------------------------------------

int CLWSessionAgent::OnInteractionOpened(intptr_t parameter, int* error) {
  // The answer counts only at step 0. Once the steps are running, a repeated one is ignored and
  // cannot restart the session.
  if (LoadStep() != 0) return 1;
  if (parameter == 1) return RunFrom(1, error);
  // The session's own dialog could not be shown: nothing was touched yet.
  bGuiRequestPending = 0;
  if (error != nullptr) *error = kErrInteractionRefused;
  exitCode = kErrInteractionRefused;
  return 0;
}

int CLWSessionAgent::NoteTaskFailure(int32_t origin, int handled) {
  // Results 0 and 1 are no failures. With -1 and origin 3 the task's step value is set to 8; with
  // another origin nothing is reported. The result is passed through unchanged either way.
  if (handled != 0 && handled != 1 && origin == kOriginTask && core != nullptr) {
    core->processInterface.SetStepValue(kTaskError, -1, timeout);
  }
  return handled;
}

void CLWSessionAgent::MakeRunInteractive() {
  if ((fRunFlags & kRunFrontend) == 0 || Interactive()) return;
  fRunFlags |= kRunInteractive;
  // sessionInfo carries a copy of the run flags, so both are changed together and the record is
  // written again for its readers.
  sessionInfo.fOptions = fRunFlags;
  WriteOwn(kChannelSessionStart, &sessionInfo);
}

void CLWSessionAgent::WriteModeWord(int32_t word, int32_t kind) {
  if ((fRunFlags & kRunFrontend) == 0) return;
  // The mode shares its channel with the dialog page of SetDialogPage. The second word tells the
  // two apart, and a later write replaces the earlier one.
  const SLWCommandPair mode{word, kind};
  WriteOwn(kChannelCommandKind, &mode);
}

lwos::HWND CLWSessionAgent::FrontendWindow() {
  lwos::HWND window = nullptr;
  if (core != nullptr) core->frontend.GetFrontendWindow(&window, nullptr, timeout);
  return window;
}

int CLWSessionAgent::OpenStandardInteraction(int* error, bool answered) {
  // A missing link, a request still pending or a dialog already open all count as success, so the
  // call can be repeated without opening a second dialog.
  if (linkGuiStd == nullptr || bGuiRequestPending != 0) return 1;
  if (ReadNotifyWord(linkGuiStd) == LW_NOTIFY_OPEN) return 1;
  SLWGuiDataRequest request;
  request.iIndex = entityId;
  request.hwndFrontend = FrontendWindow();
  std::vector<SLWGuiDataEntry> members;
  request.tInteraction = StandardMembers(&members);
  request.iWord = answered ? 1 : 0;
  for (const SLWGuiDataEntry& member : members) {
    if (request.vEntries.PushBack(member) != 1) return StepFailure(error, kErrStepNoMemory);
  }
  // The lock is taken only after the request is complete, and released before the relay is told to
  // look.
  if (LockLinkForWrite(linkGuiStd) != 1) return StepFailure(error, kErrStepAborted);
  const int written = linkGuiStd->Write(kChannelGuiRequest, &request);
  linkGuiStd->Unlock();
  if (written != 1 || PostMessage(agentGuiStd, AM_TICK, 0, nullptr, timeout) != 1) {
    return StepFailure(error, kErrStepAborted);
  }
  // Set only when the request is both written and posted, because CloseStandardInteraction relies
  // on it to know that there is something to end.
  bGuiRequestPending = 1;
  return 1;
}

// Replaces whatever the vector held and returns the interaction kind that belongs to these
// members. An override has to keep the two matched, as the caller puts both in one request.
int32_t CLWSessionAgent::StandardMembers(std::vector<SLWGuiDataEntry>* members) {
  // The relay's progress interaction has a fourth member, left empty.
  *members = {MakeGuiMember(kCtrlProgress, pOwnDs, kChannelProgress, true),
              MakeGuiMember(kCtrlPair, pOwnDs, kChannelCommandKind, true),
              MakeGuiMember(kCtrlSessionRecord, pOwnDs, kChannelSessionStart, true),
              MakeGuiMember(kCtrlEmpty, pOwnDs, kChannelEmptyMember, false)};
  return kInteractionSessionStandard;
}

void CLWSessionAgent::CloseStandardInteraction() {
  if (bGuiRequestPending == 0 || linkGuiStd == nullptr) return;
  // The flag is cleared before the dialog is ended, so a second call, for instance from
  // OnDeactivate after ReleaseRelays, returns at once.
  bGuiRequestPending = 0;
  EndOpenInteraction(this, linkGuiStd, agentGuiStd);
}

void CLWSessionAgent::SetProgress(int32_t target) {
  if ((fRunFlags & kRunFrontend) == 0) return;
  AdvanceSessionProgress(this, linkOwnDs, sessionInfo, kSingleCalibProgress, target, target);
}

void CLWSessionAgent::ResetProgress() {
  if ((fRunFlags & kRunFrontend) == 0) return;
  ResetSessionProgress(this, linkOwnDs, sessionInfo, kSingleCalibProgress);
}

void CLWSessionAgent::SetDialogPage(int32_t page) {
  // A page outside 0 to kLastDialogPage is dropped silently and the page shown before stays.
  if ((fRunFlags & kRunFrontend) == 0 || page < 0 || page > kLastDialogPage) return;
  const SLWCommandPair state{page, kStateKindPage};
  WriteOwn(kChannelCommandKind, &state);
}

// Locks the link for this one write, so callers must not already hold it. The record is untyped:
// it has to be the structure its channel expects, such as SLWCommandPair for kChannelCommandKind.
int CLWSessionAgent::WriteOwn(LWDataSetChannel channel, const void* record) {
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) return -1;
  SLWLinkHold hold;
  hold.Adopt(linkOwnDs);
  return linkOwnDs->Write(channel, record) == 1 ? 1 : -1;
}

// --- deactivation and lost agents ----------------------------------------------------------------

int CLWSessionAgent::OnDeactivate(int*) {
  CloseStandardInteraction();
  return 1;
}

void CLWSessionAgent::ReleaseRelays() {
  // A relay that ended took the link to its data set with it.
  links.ForgetIfDropped(&linkGuiStd);
  if (agentGui != nullptr) peers.DetachAgent(agentGui->entityId, timeout);
  agentGui = nullptr;
  dsGui = nullptr;
  // Closing needs both the link and the relay agent, so it comes before the link is removed and
  // the agent detached. It does nothing if the link was already forgotten above.
  CloseStandardInteraction();
  if (linkGuiStd != nullptr) links.RemoveLink(&linkGuiStd, timeout, nullptr);
  if (agentGuiStd != nullptr) peers.DetachAgent(agentGuiStd->entityId, timeout);
  agentGuiStd = nullptr;
}

int CLWSessionAgent::OnLinkedAgentEnded(CLWAgent* agent) {
  if (agent == nullptr) return 1;
  if (IsDeviceAgent(agent)) {
    if (!ReleaseDeviceAgents()) {
      // A failed release is marked with the same bit as a lost relay, whichever step the session
      // is in.
      servedEntity.state |= kLostRelay;
    } else if (StepNeedsDevices(LoadStep())) {
      // With the default StepNeedsDevices, losing a device agent in step 0 or 1 leaves no mark,
      // since those steps run without one.
      servedEntity.state |= kLostDeviceAgent;
    }
  } else if (agent == agentGui || agent == agentGuiStd) {
    // The end of either relay gives up both, and the session is marked as having lost its relay.
    ReleaseRelays();
    servedEntity.state |= kLostRelay;
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
