/*
 * Runs a presenter as an agent: it creates its own data sets, links the shared ones, and steers a
 * run by the messages it receives. HandleMessage is the centre: the step read from LoadStep
 * decides whether a message starts, stops or restarts the run or is ignored, and the comparisons
 * rely on the numeric order of the steps. A display or input that leaves stops the run, and
 * iRetries limits how often it is set up again by itself. Deactivation ends the run's parts, and
 * halt and release clear what is left.
 */
#include "core/presentation/presenter.h"

#include <cstring>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/process_kinds.h"
#include "core/agents/scheduler_params.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/network/services/network_services.h"
#include "core/presentation/playlist_document.h"
#include "core/presentation/shared_links.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr const char* kGuiServiceName = "SA_GUIService";
// Change mask of the standard relay's link: exclusive writes by anyone.
constexpr uint32_t kRelayLinkMask = 10;
// A presenter's WM_LW_AGENT_STARTED: success and its process kind.
constexpr uintptr_t kAgentStartedPresenter =
    LWRunTimeEnvironement::AgentMessageWord(LWRunTimeEnvironement::kProcessKindPresenter);

}  // namespace

CLWSA_Presenter::CLWSA_Presenter() {
  type = kPresenterAgentType;
  ownParamType = CLWSAP_Presenter::kType;
  vOutputDisplays.Init();
  vCompounds.Init();
  vDisplays.Init();
  vInputs.Init();
  lw::InitResourceRecord(&startParams);
}

CLWSA_Presenter::~CLWSA_Presenter() {
  // OnHalt and OnRelease free the same records, so these calls may meet members that were freed
  // before.
  for (lw::SLWUMA_GUICtrlData& member : vMembers) member.Free();
  fileBrowse.Free();
  lw::FreeResourceRecord(&startParams);
}

// --- creation ------------------------------------------------------------------------------------

int CLWSA_Presenter::CreateOwnDataSet(CLWDataSet* made, const char* dataSetName, CLWParam* param,
                                      CLWInterOb** link) {
  // This function takes over the new object, including the null of a failed allocation, so the
  // callers need no check of their own. On each failure before the link exists the object is
  // deleted here.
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
  // The error has to be copied from madeParam, as that is the parameter Create was given. Release
  // is called only further down, for a set whose Create succeeded.
  if (made->Create(&madeParam) != 1) {
    param->error = madeParam.error;
    delete made;
    return -1;
  }
  int error = 0;
  SLWNotifyParam notify;  // the presenter hears nothing of its own writes
  if (links.Connect(&error, made, &notify, kLinkPlain) != 1) {
    param->error = error;
    made->Release();
    delete made;
    return -1;
  }
  // The link bookkeeping owns the data set from here on and registers it with the agent.
  *link = static_cast<CLWInterOb*>(links.links.tail);
  return 1;
}

int CLWSA_Presenter::LinkShared(const char* dataSetName, CLWInterOb** link, CLWParam* param) {
  return LinkSharedDataSet(this, dataSetName, link, param);
}

// Builds in a fixed order: the three own data sets, the links to shared sets, then the sets that
// are only looked up. The first failure returns -1 with the reason in param->error, and whatever
// was linked until then stays with the link bookkeeping.
int CLWSA_Presenter::OnCreate(CLWParam* param) {
  if (param == nullptr) return -1;
  if (param->paramType != CLWSAP_Presenter::kType) {
    param->error = lw::kErrWrongParameterType;
    return -1;
  }
  const std::string files = std::string(name) + "_FILES";
  const std::string media = std::string(name) + "_IMGCTRL";
  auto* inOut = new (std::nothrow) CLWDS_PresenterInOut;
  // The member pointer is set only after success, because a failed call has already deleted the
  // object. The same holds for the other two sets.
  if (CreateOwnDataSet(inOut, name, param, &linkInOut) != 1) return -1;
  pInOut = inOut;
  auto* filesSet = new (std::nothrow) CLWDS_PresenterFiles;
  if (CreateOwnDataSet(filesSet, files.c_str(), param, &linkFiles) != 1) return -1;
  pFiles = filesSet;
  auto* mediaSet = new (std::nothrow) CLWDS_ImgMediaCtrl;
  if (CreateOwnDataSet(mediaSet, media.c_str(), param, &linkMediaCtrl) != 1) return -1;
  pMediaCtrl = mediaSet;
  if (LinkShared(kDataSetNameLimitedResources, &linkResource, param) != 1 ||
      LinkShared(kDataSetNameAbstractResources, &linkAbsResource, param) != 1 ||
      LinkShared(kGuiServiceName, &linkGuiService, param) != 1) {
    return -1;
  }
  // These sets are found by name without a link. The first two are required; the network
  // configuration and the content cache looked up further down may be absent and leave their
  // pointers null.
  core->dataSetRegistry.FindByName(kDataSetNameInternManage, &dsManageIntern, timeout, nullptr);
  core->dataSetRegistry.FindByName(kDataSetNameInternProcDesc, &dsProcDesc, timeout, nullptr);
  if (dsManageIntern == nullptr || dsProcDesc == nullptr) {
    param->error = lw::kErrDataSetBusy;
    return -1;
  }
  core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &dsNetworkConfig, timeout, nullptr);
  core->dataSetRegistry.FindByName(kDataSetNameContentCache, &dsContentCache, timeout, nullptr);
  const auto* words = static_cast<const CLWSAP_Presenter*>(param);
  bUseContentCache = 0;
  bInteractionOpen = 0;
  fGuiFlags = static_cast<uint32_t>(words->fRunFlags);
  // Every mode other than 1 is taken as 2, so later code meets two values only.
  tOutputKind = words->tOutputMode == 1 ? 1 : 2;
  iCompoundOption = words->iThirdWord;
  if (lwos::HWND hidden = lw::SLWNetworkServices::GetWindow(&core->networkServices, timeout)) {
    processAgents.SetMessageWindow(hidden, timeout);
  }
  lw::ClearResourceRecord(&startParams);
  // Clearing the record also loses the owner's id, so it is put back after every clear, here and
  // in OnDeactivate.
  startParams.fixed.uidPipe = entityId;
  cycle.StoreFlags(1u);
  return 1;
}

int CLWSA_Presenter::OnStart(int*) {
  // There is no apartment to enter on this platform.
  return 1;
}

int CLWSA_Presenter::RegisterGuiControls(int* error) {
  int32_t relayId = -1;
  // Bit 0 of the flags asks for the standard relay. When it is asked for, each part must succeed:
  // the agent, the data set that bears the agent's name, and a started link to it.
  if ((fGuiFlags & 0x1u) != 0) {
    if (CreateGuiTransceiver(kPresenterStdRelayName, &relayId, error) != 1) return -1;
    agentGuiStd = core->deviceAgentRegistry.FindById(relayId, timeout, nullptr);
    CLWDataSet* stdSet = nullptr;
    if (agentGuiStd != nullptr) {
      core->dataSetRegistry.FindByName(agentGuiStd->name, &stdSet, timeout, nullptr);
    }
    if (stdSet == nullptr) return -1;
    SLWNotifyParam notify;
    notify.fMask = kRelayLinkMask;
    if (links.Connect(error, stdSet, &notify, kLinkPlain) != 1) return -1;
    auto* link = static_cast<CLWInterOb*>(links.links.tail);
    // linkGuiStd is stored after the start, so a link that did not start is never kept there.
    if (link->Start(error) != 1) return -1;
    linkGuiStd = link;
  }
  if (CreateGuiTransceiver(kPresenterRelayName, &relayId, error) != 1) return -1;
  agentGui = core->deviceAgentRegistry.FindById(relayId, timeout, nullptr);
  dsGui = nullptr;
  // For this relay a missing agent or data set is no failure: dsGui stays null and the result is
  // still 1.
  if (agentGui != nullptr)
    core->dataSetRegistry.FindByName(agentGui->name, &dsGui, timeout, nullptr);
  return 1;
}

// --- life ----------------------------------------------------------------------------------------

int CLWSA_Presenter::MarkGuiServiceRecord(bool used) {
  // Returns 1 only when the record was changed. A missing link, a failed lock and a record already
  // in the wanted state all give 0, and both callers ignore the result.
  if (linkGuiService == nullptr || LockLinkForWrite(linkGuiService) != 1) return 0;
  SLWCustomResourceList* list = nullptr;
  int32_t index = -1;
  bool changed = false;
  if (linkGuiService->Read(kChannelCustomResourcesAddress, &list) == 1 && list != nullptr) {
    const bool found = list->FindByUid(&index, entityId, kCustomKindAgent) == 1;
    if (used) {
      // A record made for this presenter names it; a label the front end gave it stays.
      if (found || list->FindOrAdd(kCustomKindAgent, &index, entityId) == 1) {
        SLWCustomResource& entry = list->vEntries.data[index];
        if (!found) entry.fParam |= kCustomResourceName;
        // Has to be worked out before bActive is set in the next line, or an existing record that
        // becomes active would not count as changed.
        changed = !found || entry.bActive != 1;
        entry.bActive = 1;
        const bool named = (entry.fParam & kCustomResourceName) != 0 && entry.strDesc[0] != 0;
        if (named) {
          std::memcpy(label, entry.strDesc, sizeof label);
          // The stored text may fill the whole array, so the last character is forced to be the
          // end.
          label[127] = 0;
        } else {
          label[0] = 0;
        }
      }
    } else if (found) {
      list->vEntries.data[index].bActive = 0;
      changed = true;
    }
  }
  if (changed) list->bChanged = 1;
  // Nothing was written under the write lock, so the notification that goes with it is dropped.
  // This must come before Unlock.
  if (!changed) linkGuiService->DiscardNotify();
  linkGuiService->Unlock();
  return changed ? 1 : 0;
}

int CLWSA_Presenter::OnActivate(int*) {
  MarkGuiServiceRecord(true);
  lwos::HWND window = nullptr;
  // A core without a front end window is normal: the message is then left out and activation still
  // succeeds.
  if (core != nullptr) core->frontend.GetFrontendWindow(&window, nullptr, timeout);
  if (window != nullptr) {
    lwos::PostMessage(window, lw::WM_LW_AGENT_STARTED, kAgentStartedPresenter,
                      static_cast<lwos::LPARAM>(entityId));
  }
  return 1;
}

int CLWSA_Presenter::OnDeactivate(int*) {
  // The parts of the run are ended before the record is marked unused, so the front end does not
  // see an inactive presenter whose relays still stand.
  EndHostTaskOnDeactivation();
  EndRemoteParts();
  ReleaseGuiRelays();
  MarkGuiServiceRecord(false);
  lw::ClearResourceRecord(&startParams);
  startParams.fixed.uidPipe = entityId;
  return 1;
}

int CLWSA_Presenter::OnHalt(uint32_t) {
  // Clears the presenter's own lists of agents, sources and outputs. The links and data set
  // pointers stay until OnRelease.
  inputSlots.clear();
  inputAgentIds.clear();
  boundSources.clear();
  outputSlots.clear();
  outputAgentIds.clear();
  releasedAgentIds.clear();
  vOutputDisplays.count = 0;
  vSources.clear();
  vOutputs.clear();
  vPendingSources.clear();
  vPendingOutputs.clear();
  bPendingInUse = 0;
  vCompounds.Reserve(0, false);
  vDisplays.Reserve(0, false);
  vInputs.Reserve(0, false);
  for (lw::SLWUMA_GUICtrlData& member : vMembers) member.Free();
  fileBrowse.Free();
  bDefer = 0;
  return 1;
}

int CLWSA_Presenter::OnRelease() {
  // Halting first makes release work whether or not a halt came before, since clearing empty lists
  // changes nothing.
  OnHalt(timeout);
  lw::FreeResourceRecord(&startParams);
  pInOut = nullptr;
  pFiles = nullptr;
  pMediaCtrl = nullptr;
  // Only forgotten, not deleted: the link bookkeeping owns the linked data sets.
  linkInOut = linkFiles = linkMediaCtrl = nullptr;
  linkResource = linkAbsResource = linkGuiService = nullptr;
  dsManageIntern = dsProcDesc = dsNetworkConfig = dsContentCache = nullptr;
  agentGuiStd = agentGui = nullptr;
  linkGuiStd = nullptr;
  dsGui = nullptr;
  return 1;
}

bool CLWSA_Presenter::IsOutputAgent(const CLWAgent* agent) const {
  for (const SLWPresenterSlot& slot : outputSlots) {
    // Slots of ended agents hold a null agent, so a null argument must not be compared with them
    // or it would match.
    if (agent != nullptr && slot.agent == agent) return true;
  }
  return false;
}

bool CLWSA_Presenter::IsInputAgent(const CLWAgent* agent) const {
  for (const SLWPresenterSlot& slot : inputSlots) {
    if (agent != nullptr && slot.agent == agent) return true;
  }
  return false;
}

int CLWSA_Presenter::OnLinkedAgentEnded(CLWAgent* agent) {
  if (agent == nullptr) return 1;
  const int32_t current = LoadStep();
  if (IsOutputAgent(agent)) {
    for (SLWPresenterSlot& slot : outputSlots) {
      // Only the slot of this agent is emptied; other outputs keep theirs.
      if (slot.agent == agent) slot = SLWPresenterSlot{};
    }
    contentSizeIndex = -1;
    // The mark is left out while the run is still in the step that sets up the displays, and while
    // no run is under way. The input branch does the same with its own step.
    if (current > kStepEvaluate && current != kStepDisplays) servedEntity.state |= 1;
    return 1;
  }
  if (IsInputAgent(agent)) {
    // Unlike outputs, one lost input empties all input slots and takes the selection off every
    // bound source.
    for (SLWPresenterSlot& slot : inputSlots) slot = SLWPresenterSlot{};
    for (SLWPresenterSource& s : boundSources) s.bSelected = 0;
    if (current > kStepEvaluate && current != kStepInputs) servedEntity.state |= 1;
    return 1;
  }
  if (agent == agentGuiStd || agent == agentGui) {
    // Both relays are let go of even when only one of them ended.
    ReleaseGuiRelays();
    return -1;
  }
  return 1;
}

int CLWSA_Presenter::OnClientUnlinked(int32_t, int32_t) {
  // With no run under way, or in an agent that is not active, there is nothing to stop.
  if (LoadStep() <= kStepEvaluate || LoadActivity() != kActivityActive) return 1;
  // One stop is enough however often the devices leave: the queue drops a message 50 that
  // follows the same one.
  PostMessage(this, kPresenterMsgStop, 0, nullptr, timeout);
  return 1;
}

// --- messages ------------------------------------------------------------------------------------

int CLWSA_Presenter::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                   intptr_t parameter) {
  if (error != nullptr) *error = 0;
  // Read once and kept, because the cases below change the step and some still need to know where
  // the run stood when the message came.
  const int32_t current = LoadStep();
  // A new cycle drives the steps only while the presenter is at rest or evaluating. Once a run is
  // being set up or is presenting, cycles are accepted without effect.
  if (newCycle != 0) return current <= kStepEvaluate ? RunSteps(code, error) : 1;
  switch (code) {
    case AM_OWNER_ENDING:
      // The parameter is an agent id here. If it belongs to one of the devices in use, the run is
      // stopped and tried again; any other owner ending is handled as a plain stop below.
      if (current > kStepEvaluate && IsDeviceAgentId(static_cast<int32_t>(parameter))) {
        return OnDeviceLeft(code, error);
      }
      [[fallthrough]];
    case 24:
    case 25:
    case kPresenterMsgStop:
    case 51: {
      if (current <= kStepEvaluate) return 1;
      // The run is down already: an end action still awaited is given up.
      if (current >= kStepSaveSet && current <= kStepFinish) return AbandonEndActions(code, error);
      const int stopped = StopRun(code, error);
      // A deliberate stop gives the next run its full number of retries. OnDeviceLeft stops the
      // run without this reset, so its attempts add up.
      if (stopped == 1) iRetries = 0;
      if ((code == 24 || code == 25) && result != nullptr) *result = stopped;
      return stopped;
    }
    case kPresenterMsgRestart:
    case 45: {
      if (current < kStepCoreNodes) return 1;
      // Going back to evaluation makes RunSteps judge the situation anew. The test after it uses
      // the step from before, which this call does not change.
      SetStep(kStepEvaluate);
      const int evaluated = RunSteps(code, error);
      // A process that failed while presenting (the correction, when its display left before
      // the display's own end arrived) takes the run down as that end would: the run is set up
      // again in the same way, at most twice in a row.
      if (evaluated == 1 && code == 45 && current == kStepPresenting) return RetryRun();
      return evaluated;
    }
    case AM_CHILD_EXCEPTION:
      if (error != nullptr) *error = kErrPresenterChildFailed;
      ReportEnd(current == kStepBegin ? kPresenterEndBeginFailed : kPresenterEndStopFailed);
      return -1;
    case kPresenterMsgApplySelection:
      return ApplyReconfiguration(code, error);
    case AM_DATASET_CHANGED:
      return OnGuiDataChanged(reinterpret_cast<CLWInterOb*>(parameter), error);
    case kPresenterMsgAgentFailed:
    case kPresenterMsgAgentCreated:
    case kPresenterMsgAgentReady:
      return OnAgentMessage(code, static_cast<int32_t>(parameter), error);
    case kPresenterMsgAgentEnded:
      return OnAgentEnded(error);
    // The parameter is a completion whose payload is the caller's array. The outcome goes into
    // *result only, and the message itself counts as handled.
    case kPresenterMsgContentInfo: {
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      auto* target = completion != nullptr
                         ? static_cast<lw::SLWDisplayContentEntryArray*>(completion->payload)
                         : nullptr;
      const int collected = CollectContentInfo(target);
      if (result != nullptr) *result = collected;
      return 1;
    }
    case kPresenterMsgSaveSnapshots: {
      // Only a running presentation has pictures to save.
      if (current != kStepPresenting) return 1;
      const int saved = SaveInputSnapshots();
      if (result != nullptr) *result = saved;
      return 1;
    }
    case kPresenterMsgPublishContentInfo: {
      const int published = PublishContentInfo();
      if (result != nullptr) *result = published;
      return 1;
    }
    case kPresenterMsgCompoundsChanged:
    case 84: {
      const int changed = OnCompoundsChanged();
      if (result != nullptr) *result = changed;
      return changed;
    }
    case kPresenterMsgDevicesChanged:
      // The lists have to be read first, as the reaction works on them; if that fails the old ones
      // are not acted on.
      return ReadDeviceLists() == 1 ? OnDevicesChanged() : -1;
    case kPresenterMsgStoreParams: {
      const int stored = SaveStartParams();
      if (result != nullptr) *result = stored;
      return 1;
    }
    case kPresenterMsgStartParamsChanged:
      return OnStartParamsChanged(error);
    case kPresenterMsgNamesChanged:
      RefreshLabels();
      return 1;
    case kPresenterMsgResetChangeMarks:
      // The change marks are the front end's: they live in the items of the published record,
      // which every publication makes anew without marks. Publishing the record again clears
      // them; the result is not acted on.
      WriteInOut({kChannelStartParams});
      return 1;
    case kPresenterMsgSetSaved:
    case kPresenterMsgFinalActionDone:
      return OnEndActionDone(code, parameter, error);
    case AM_NETQUEUE:
    case AM_FEATURE_EVENT: {
      // A network reply and a remote notification share the failure rule below. Only -1 at a step
      // from kStepCoreNodes on, outside the end actions, sends the run back; other results are
      // passed on.
      const int applied =
          code == AM_NETQUEUE ? OnNetworkReply(error) : OnRemoteNotify(parameter, error);
      // Another core that fails the set-up or the run takes the run back to rest; the end
      // actions carry their failures in the end status instead.
      if (applied == -1 && current >= kStepCoreNodes &&
          (current < kStepSaveSet || current > kStepFinish)) {
        SetStep(kStepEvaluate);
        return 1;
      }
      return applied;
    }
    case kPresenterMsgReadStartParams: {
      // Without the lock the old parameters stay and the message still counts as handled.
      if (linkInOut == nullptr || LockLinkForRead(linkInOut) != 1) return 1;
      linkInOut->Read(kChannelStartParams, &startParams);
      linkInOut->Unlock();
      // Reading replaces the whole record, so the mark of a run in progress has to be set again.
      if (current > kStepEvaluate) startParams.fixed.bUsed = 1;
      return 1;
    }
    default:
      return 1;
  }
}

bool CLWSA_Presenter::IsDeviceAgentId(int32_t id) const {
  for (const std::vector<SLWPresenterSlot>* slots : {&outputSlots, &inputSlots}) {
    // Slots whose agent is gone are skipped, so an id left in one cannot be taken for a device in
    // use.
    for (const SLWPresenterSlot& slot : *slots) {
      if (slot.agent != nullptr && slot.id == id) return true;
    }
  }
  return false;
}

int CLWSA_Presenter::OnDeviceLeft(int32_t code, int* error) {
  // A retry follows only a stop that completed; any other result goes back to the caller, and no
  // new set-up is asked for on top of it.
  const int stopped = StopRun(code, error);
  return stopped == 1 ? RetryRun() : stopped;
}

int CLWSA_Presenter::RetryRun() {
  // A display or input that keeps leaving is set up again at most twice by itself.
  if (++iRetries <= 2 && PostMessage(this, AM_TICK, 0, nullptr, timeout) != 1) return -1;
  return 1;
}

CLWAgent* CLWSA_Presenter::FindAgent(int32_t id) {
  // Slots and relay ids use negative numbers for none, so these are answered without a search.
  if (core == nullptr || id < 0) return nullptr;
  return core->deviceAgentRegistry.FindById(id, timeout, nullptr);
}

CLWDataSet* CLWSA_Presenter::FindDataSetOf(const CLWAgent* agent) {
  if (core == nullptr || agent == nullptr) return nullptr;
  // An agent's data set is registered under the agent's own name. The result is null when there is
  // none.
  CLWDataSet* found = nullptr;
  core->dataSetRegistry.FindByName(agent->name, &found, timeout, nullptr);
  return found;
}

int RegisterPresenterClass() {
  // Comes before the early return below, so the playlist calls are set even when the class is
  // already known.
  lw::RegisterPlaylistEditCalls();
  SLWAgentClass registered{};
  // Being registered already counts as success only with this same constructor. Another
  // constructor under the name leads on to the registration, whose result then decides.
  if (FindAgentClass("CLWSA_Presenter", &registered) &&
      registered.construct == &CLWSA_Presenter::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWSA_Presenter", &CLWSA_Presenter::Make, nullptr, nullptr) == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
