#include "core/api/requests/idle_scheduler.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/request_hand_over.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/direct_renderer.h"
#include "core/api/requests/gui_relay.h"
#include "core/api/requests/gui_service.h"
#include "core/api/requests/hidden_window.h"
#include "core/api/requests/manage_idle_agent.h"
#include "core/api/requests/root_scheduler_seam.h"
#include "core/imaging/records/abstract_resources.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {

namespace {

struct KindRow {
  int32_t agentType;
  int32_t processKind;
};

constexpr KindRow kProcessKinds[] = {
    {12, 14}, {13, 22}, {19, 12}, {20, 13}, {22, 5}, {23, 6}, {24, 10}, {25, 7}, {26, 8}, {27, 9},
};

constexpr int32_t kNoSchedulerType = 53;
constexpr int32_t kDefaultPresenterMode = 2;

// Start-record counts outside 0..4 copy at most four records.
int32_t ClampRecordCount(int32_t count) {
  return std::clamp(count, 0, static_cast<int32_t>(kAppFrontendRecordSlots));
}

}  // namespace

int32_t ProcessKindOfAgentType(int32_t agentType) {
  for (const KindRow& row : kProcessKinds) {
    if (row.agentType == agentType) return row.processKind;
  }
  return kProcessKindNone;
}

int32_t AgentTypeOfProcessKind(int32_t processKind) {
  for (const KindRow& row : kProcessKinds) {
    if (row.processKind == processKind) return row.agentType;
  }
  return kNoSchedulerType;
}

CLWSA_IdleScheduler::CLWSA_IdleScheduler() {
  type = kRootSchedulerType;
  ownParamType = CLWSAP_IdleCreate::kType;
  vChangeWords.Init();
  vPendingRequests.Init();
  vDeferredRequests.Init();
  vPendingLinkRequests.Init();
  vIdPairs.Init();
  ResetMembers();
}

CLWSA_IdleScheduler::~CLWSA_IdleScheduler() = default;

CLWAgent* CLWSA_IdleScheduler::Make() {
  return new (std::nothrow) CLWSA_IdleScheduler();
}

void CLWSA_IdleScheduler::ResetMembers() {
  std::fill(std::begin(idDataSets), std::end(idDataSets), -1);
  std::fill(std::begin(pLinks), std::end(pLinks), nullptr);
  pGuiService = nullptr;
  tOperatingMode = 0;
  tPresenterMode = kDefaultPresenterMode;
  bFrontendFlag = 0;
}

// --- creation --------------------------------------------------------------------------------

int CLWSA_IdleScheduler::OnPreCreate(CLWParam* param) {
  int32_t infoId = -1;
  int error = 0;
  if (CreateOSInfoAgent(&infoId, &error) == 1) return 1;
  if (param != nullptr) param->error = error;
  return -1;
}

int CLWSA_IdleScheduler::CreateDataSet(DataSetSlot slot, int32_t dataSetType,
                                       const char* dataSetName, CLWDataSetCreateParam* param) {
  CLWDataSet* dataSet = ConstructDataSet(dataSetType);
  auto fail = [&](int error) {
    delete dataSet;
    exitCode = error;
    return -1;
  };
  if (dataSet == nullptr) return fail(lw::kErrAllocationFailed);
  if (InitDataSetParam(dataSetName, param, this) != 1) return fail(lw::kErrBadRequest);
  if (dataSet->Create(param) != 1) return fail(param->error);
  int error = 0;
  if (links.Connect(&error, dataSet, nullptr, kLinkPlain) != 1) return fail(error);
  pLinks[slot] = links.links.tail;
  idDataSets[slot] = dataSet->entityId;
  return 1;
}

void CLWSA_IdleScheduler::LinkDeviceDataSet(DataSetSlot slot, const char* dataSetName) {
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (core->dataSetRegistry.FindByName(dataSetName, &dataSet, timeout, &error) != 1 ||
      dataSet == nullptr) {
    return;
  }
  if (links.Connect(&error, dataSet, nullptr, kLinkPlain) != 1) return;
  pLinks[slot] = links.links.tail;
  idDataSets[slot] = dataSet->entityId;
}

int CLWSA_IdleScheduler::OnCreate(CLWParam* param) {
  auto* own = ParamOfType<CLWSAP_IdleCreate>(param);
  if (own == nullptr) {
    if (param != nullptr) param->error = lw::kErrWrongParameterType;
    return -1;
  }
  ResetMembers();
  CLWDSP_AppFrontend appParam;
  if (const SLWAppFrontendData* start = own->pFrontendData; start != nullptr) {
    appParam.SetRecords(start->hFrontendWnd, ClampRecordCount(start->qDisplayRecordsA),
                        start->displayRecordsA, ClampRecordCount(start->qDisplayRecordsB),
                        start->displayRecordsB);
    bFrontendFlag = start->bFrontendFlag;
  }
  struct Row {
    DataSetSlot slot;
    int32_t type;
    const char* name;
  };
  static constexpr Row kRows[] = {
      {kApp, kDataSetTypeAppFrontend, kDataSetNameAppFrontend},
      {kResources, kDataSetTypeLimitedResources, kDataSetNameLimitedResources},
      {kAbsResources, kDataSetTypeAbstractResources, kDataSetNameAbstractResources},
      {kIntern, kDataSetTypeInternManage, kDataSetNameInternManage},
      {kMailbox, kDataSetTypeManageIdleSubs, kDataSetNameManageIdleSubs},
      {kProcDesc, kDataSetTypeInternProcDesc, kDataSetNameInternProcDesc},
      {kImgCntBoard, kDataSetTypeImgCntBoard, kDataSetNameImgCntBoard},
      {kContentCache, kDataSetTypeContentCache, kDataSetNameContentCache},
  };
  for (const Row& row : kRows) {
    CLWDataSetCreateParam plain;
    CLWDataSetCreateParam* dataSetParam = row.slot == kApp ? &appParam : &plain;
    if (CreateDataSet(row.slot, row.type, row.name, dataSetParam) != 1) {
      param->error = exitCode;
      return -1;
    }
  }
  LinkDeviceDataSet(kDevInfoIn, kDataSetNameInDevices);
  LinkDeviceDataSet(kDevInfoOut, kDataSetNameOutDevices);
  return 1;
}

// --- life ------------------------------------------------------------------------------------

void CLWSA_IdleScheduler::ClearRunState() {
  pGuiService = nullptr;
  tOperatingMode = 0;
  vChangeWords.count = 0;
  vPendingRequests.count = 0;
  vDeferredRequests.count = 0;
  vPendingLinkRequests.count = 0;
  pendingSelections.Clear();
  contentBoard.Clear();
  vStopsPosted.clear();
}

int CLWSA_IdleScheduler::OnHalt(uint32_t haltTimeout) {
  int result = 1;
  if (core != nullptr) {
    // Sessions and presenters first: they still use the device agents while they stop.
    if (StopAllSchedulers(haltTimeout) == -1) result = -1;
    if (core->deviceAgentRegistry.StopAll(haltTimeout, nullptr) == -1) result = -1;
  }
  ClearRunState();
  return result;
}

int CLWSA_IdleScheduler::OnRelease() {
  ResetMembers();
  return 1;
}

int CLWSA_IdleScheduler::OnActivate(int*) {
  // COM apartments are no concern on this platform.
  const int displays = SetUpDisplays(true);
  if (displays == 1) RefreshInputResources();
  return displays;
}

int CLWSA_IdleScheduler::OnDeactivate(int*) {
  CLWDataSet* app = pLinks[kApp] != nullptr ? pLinks[kApp]->GetDataSet() : nullptr;
  SLWDataSetHold appHold;
  if (app != nullptr && appHold.Lock(app, false, this, timeout) == 1) {
    uint32_t status = 0;
    SLWUMA_BehaviourRequest waiting;
    if (app->ReadLocked(this, kChannelStatus, &status) == 1 && (status & kAppRequestWaiting) != 0 &&
        app->ReadLocked(this, kChannelBehaviourRequest, &waiting) == 1 &&
        waiting.pCompletion != nullptr) {
      AnswerStoppedRequest(&waiting);
    }
    appHold.Unlock(false);
  }
  CLWDataSet* mailbox = pLinks[kMailbox] != nullptr ? pLinks[kMailbox]->GetDataSet() : nullptr;
  SLWDataSetHold mailboxHold;
  if (mailbox == nullptr || mailboxHold.Lock(mailbox, true, this, timeout) != 1) return -1;
  BehaviourRequestArray requests;
  const int read = mailbox->ReadLocked(this, kChannelBehaviourQueue, &requests);
  mailboxHold.Unlock(false);
  // Requests the stopping core no longer serves are answered as such, never as served.
  for (int32_t i = 0; i < requests.count; ++i) AnswerStoppedRequest(&requests.data[i]);
  for (int32_t i = 0; i < vPendingRequests.count; ++i) {
    AnswerStoppedRequest(&vPendingRequests.data[i]);
  }
  vPendingRequests.count = 0;
  for (int32_t i = 0; i < vDeferredRequests.count; ++i) {
    AnswerStoppedRequest(&vDeferredRequests.data[i]);
  }
  vDeferredRequests.count = 0;
  return read;
}

int CLWSA_IdleScheduler::OnStart(int*) {
  // Runs in cycles, so that the first step reaches the handler.
  cycle.flags |= 1u;
  return 1;
}

int CLWSA_IdleScheduler::RegisterGuiControls(int*) {
  return 1;
}

// --- messages --------------------------------------------------------------------------------

int CLWSA_IdleScheduler::HandleMessage(int* error, int32_t*, int32_t newCycle, int32_t code,
                                       intptr_t parameter) {
  if (newCycle != 0) return LoadStep() == 0 ? RunFirstStep(error) : 1;
  auto* agent = reinterpret_cast<CLWAgent*>(parameter);
  switch (code) {
    case kReportSchedulerEnded:
    case kReportSchedulerFailed:
    case kReportSchedulerException:
      EndScheduler(agent);
      return 1;
    case kReportInterfaceEnded:
    case kReportInterfaceFailed:
    case kReportInterfaceException:
      EndInterfaceAgent(agent);
      return 1;
    case kReportChildException:
      EndProcessAgent(agent);
      return 1;
    case kReportProcessEnded:
    case kReportProcessFailed:
    case kReportProcessException:
      // The mailbox worker is gone: a later first step makes a new one.
      SetStep(0);
      previousStep = 0;
      return -1;
    case AM_DATASET_CHANGED: {
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      if (link != nullptr && link->IsLocked()) link->Unlock();
      return 1;
    }
    case AM_MAILBOX:
      ServeDeferredRequests();
      DrainMailbox();
      return 1;
    case AM_CUSTOM_NAMES_CHANGED:
      ApplyCustomNames(nullptr, 1);
      return 1;
    default:
      return 1;
  }
}

int CLWSA_IdleScheduler::RunFirstStep(int* error) {
  CLWPAP_ManageIdleDS param;
  param.idAppSet = idDataSets[kApp];
  param.idResourceSet = idDataSets[kResources];
  param.idAbsResourceSet = idDataSets[kAbsResources];
  param.idInternSet = idDataSets[kIntern];
  param.idActiveSubsSet = idDataSets[kMailbox];
  param.idImgCntBoardSet = idDataSets[kImgCntBoard];
  param.idDevInfoInSet = idDataSets[kDevInfoIn];
  param.idDevInfoOutSet = idDataSets[kDevInfoOut];
  CLWAgent* worker = nullptr;
  if (CreateManageIdleAgent(&param, &worker, error) != 1) return -1;
  if (processAgents.StartAll(timeout) != 1) return -1;
  // The GUI service is made once; the core runs on without it when it cannot be made.
  if (!bGuiServiceMade) bGuiServiceMade = StartGuiService(this, &pGuiService) == 1;
  SetStep(1);
  return 1;
}

// --- the mailbox -----------------------------------------------------------------------------

int CLWSA_IdleScheduler::DrainMailbox() {
  CLWDataSet* mailbox = pLinks[kMailbox] != nullptr ? pLinks[kMailbox]->GetDataSet() : nullptr;
  SLWDataSetHold mailboxHold;
  if (mailbox == nullptr || mailboxHold.Lock(mailbox, true, this, timeout) != 1) return -1;
  uint32_t status = 0;
  mailbox->ReadLocked(this, kChannelStatus, &status);
  if (status == 0) {
    return 1;
  }
  int result = 1;
  const auto take = [&](int32_t bit, LWDataSetChannel channel, void* destination) {
    if ((status & bit) == 0) return;
    result = std::min(result, mailbox->ReadLocked(this, channel, destination));
  };
  take(kMailboxChangeCodes, kChannelChangeCodeQueue, &vChangeWords);
  take(kMailboxBehaviourRequests, kChannelBehaviourQueue, &vPendingRequests);
  take(kMailboxHandOverRequests, kChannelHandOverQueue, &vPendingLinkRequests);
  take(kMailboxContentSelections, kChannelContentSelectionList, &pendingSelections);
  mailboxHold.Unlock(false);
  ServeChangeWords();
  ServeRequests();
  ServeLinkRequests();
  ServeContentSelections();
  return result;
}

void CLWSA_IdleScheduler::ServeChangeWords() {
  if (vChangeWords.count == 0) return;
  bool input = false;
  bool output = false;
  bool resources = false;
  bool compounds = false;
  for (int32_t i = 0; i < vChangeWords.count; ++i) {
    switch (vChangeWords.data[i]) {
      case kIdleChangeInputDevices:
        input = true;
        break;
      case kIdleChangeOutputDevices:
        output = true;
        break;
      case kIdleChangeDeviceResources:
        resources = true;
        break;
      case kIdleChangeAbstractResources:
        compounds = true;
        break;
      default:
        break;
    }
  }
  vChangeWords.count = 0;
  bDisplaysChanged = false;
  if (input) RefreshInputResources();
  if (output) SetUpDisplays(false);
  if (resources) ResyncContentProducers();
  if (compounds) SyncCompoundDataSets();
  if (input || output) {
    core->agentRegistry.PostToAllExcept(AM_DEVICES_CHANGED, 0, this, timeout, nullptr);
  }
  if (bDisplaysChanged) {
    core->agentRegistry.PostToAllExcept(AM_DISPLAYS_CHANGED, 0, this, timeout, nullptr);
  }
  bDisplaysChanged = false;
}

void CLWSA_IdleScheduler::ServeRequests() {
  const int32_t deferredBefore = vDeferredRequests.count;
  for (int32_t i = 0; i < vPendingRequests.count; ++i) {
    SLWUMA_BehaviourRequest* request = &vPendingRequests.data[i];
    int result = DispatchRequest(request);
    if (result == kRequestDeferred) {
      if (vDeferredRequests.PushBack(*request) == 1) continue;
      result = -1;
    }
    // A completion without event keeps -1: its caller sees the failure when it waits.
    AnswerBehaviourRequest(request, result, requestError);
  }
  vPendingRequests.count = 0;
  // The wake-up queues behind the reports that made the requests wait.
  if (vDeferredRequests.count > deferredBefore) PostMessage(this, AM_MAILBOX, 0, nullptr, timeout);
}

void CLWSA_IdleScheduler::ServeDeferredRequests() {
  if (vDeferredRequests.count == 0) return;
  vDeferredRequests.Swap(vPendingRequests);
  vDeferredRequests.count = 0;
  ServeRequests();
}

void CLWSA_IdleScheduler::ServeLinkRequests() {
  if (vPendingLinkRequests.count == 0) return;
  lw::SLWCompletion completion;
  completion.Create(this);
  for (int32_t i = 0; i < vPendingLinkRequests.count; ++i) {
    ArbitrateLink(&vPendingLinkRequests.data[i], &completion);
    completion.Reset();
  }
  completion.Close();
  vPendingLinkRequests.count = 0;
}

void CLWSA_IdleScheduler::ServeContentSelections() {
  for (SLWContentSelection* selection = pendingSelections.head; selection != nullptr;
       selection = selection->next) {
    ApplyContentSelection(selection);
  }
  pendingSelections.Clear();
}

namespace {

// What the board needs of a display resource: its holder while it is in use.
struct ResourceHolder {
  int32_t resource;
  int32_t holder;  // -1 none
};

bool ReadDisplayHolders(CLWInterOb* link, CLWAgent* reader, uint32_t timeout,
                        std::vector<ResourceHolder>* holders) {
  CLWDataSet* dataSet = link != nullptr ? link->GetDataSet() : nullptr;
  SLWDataSetHold dataSetHold;
  if (dataSet == nullptr || dataSetHold.Lock(dataSet, false, reader, timeout) != 1) return false;
  SLWDeviceInfoArray infos;
  const int read = dataSet->ReadLocked(reader, kChannelDisplayResources, &infos);
  dataSetHold.Unlock(false);
  if (read != 1) return false;
  holders->clear();
  for (const lw::SLWDeviceInfo& info : infos) {
    holders->push_back({info.resID, info.bHeld != 0 ? info.iIndex : -1});
  }
  return true;
}

const ResourceHolder* FindHolder(const std::vector<ResourceHolder>& holders, int32_t resource) {
  for (const ResourceHolder& h : holders) {
    if (h.resource == resource) return &h;
  }
  return nullptr;
}

}  // namespace

int CLWSA_IdleScheduler::ResyncContentProducers() {
  std::vector<ResourceHolder> holders;
  if (!ReadDisplayHolders(pLinks[kResources], this, timeout, &holders)) holders.clear();
  const intptr_t board = idDataSets[kImgCntBoard];
  for (SLWContentBoardSlot* slot = contentBoard.slots.head; slot != nullptr; slot = slot->next) {
    const ResourceHolder* resource = FindHolder(holders, slot->idContent);
    const int32_t holder = resource != nullptr ? resource->holder : -1;
    if (slot->pOwner != nullptr) {
      if (holder == -1) {
        slot->pOwner = nullptr;
      } else if (holder != slot->pOwner->entityId) {
        // The owner stays until the holder claims the slot.
        CLWAgent* device = core->deviceAgentRegistry.FindById(holder, timeout, nullptr);
        if (device != nullptr) {
          CLWAgent::PostMessage(device, AM_CONTENT_WANTED, board, nullptr, timeout);
        } else {
          slot->pOwner = nullptr;
        }
      }
    } else if (holder >= 0) {
      if (CLWAgent* device = core->deviceAgentRegistry.FindById(holder, timeout, nullptr)) {
        CLWAgent::PostMessage(device, AM_CONTENT_WANTED, board, nullptr, timeout);
      }
    }
  }
  return 1;
}

int CLWSA_IdleScheduler::ArbitrateLink(SLWHandOverRequest* request, lw::SLWCompletion* completion) {
  if (request == nullptr || request->pRequester == nullptr) return -1;
  CLWAgent* requester = request->pRequester;
  const int32_t resource = request->idAgent;
  const bool wait = request->words[0] != 0;
  auto refuse = [&] {
    CLWAgent::PostMessage(requester, AM_LINK_REFUSED, resource, nullptr, timeout);
    return -1;
  };
  if (resource < 0 || completion == nullptr || completion->event == nullptr) return refuse();
  completion->payload = request;
  completion->timeout = timeout;
  // Nobody to ask counts as nobody holding the resource, as when every agent answers -1.
  completion->result = -1;
  if (core->agentRegistry.OfferClientLink(completion, this, timeout, nullptr) != 1) {
    return refuse();
  }
  const int32_t answer = completion->result;
  CLWAgent* device = nullptr;
  if (answer == 0) {
    if (wait) return refuse();
    CLWAgent::PostMessage(requester, AM_LINK_QUEUED, resource, nullptr, timeout);
    return 0;
  }
  completion->Reset();
  if (answer != 1) {
    // Nobody else holds the resource: the device agent itself decides.
    device = core->deviceAgentRegistry.FindById(resource, timeout, nullptr);
    if (device == nullptr ||
        CLWAgent::PostMessage(device, AM_CLIENT_LINK_REQUEST,
                              reinterpret_cast<intptr_t>(completion), nullptr, timeout) != 1 ||
        completion->result != 1) {
      return refuse();
    }
    completion->Reset();
  }
  if (CLWAgent::PostMessage(requester, AM_CHECK_PEER, reinterpret_cast<intptr_t>(completion),
                            nullptr, timeout) == 1 &&
      completion->result == 1) {
    return 1;
  }
  // The requester did not take the grant: the device agent takes it back.
  if (device == nullptr) device = core->deviceAgentRegistry.FindById(resource, timeout, nullptr);
  if (device == nullptr) return -1;
  request->pRequester = nullptr;
  completion->Reset();
  CLWAgent::PostMessage(device, AM_CLIENT_LINK_REQUEST, reinterpret_cast<intptr_t>(completion),
                        nullptr, timeout);
  return -1;
}

int CLWSA_IdleScheduler::ApplyContentSelection(SLWContentSelection* selection) {
  if (selection == nullptr) return -1;
  const intptr_t board = idDataSets[kImgCntBoard];
  switch (selection->operation) {
    case kContentSubscribe: {
      const int added = AddContentBoardSubscriber(&contentBoard, selection->pAgent,
                                                  selection->idContent, selection->vIds, nullptr);
      if (added != 1) return added;
      // Slots nobody produces yet and that only this agent wants: their holders are asked.
      std::vector<int32_t> unproduced;
      for (const int32_t id : selection->vIds) {
        SLWContentBoardSlot* slot = nullptr;
        if (FindContentBoardSlotById(&contentBoard, id, &slot) == 1 && slot->pOwner == nullptr &&
            slot->vSubscribers.count == 1 &&
            slot->vSubscribers.data[0].agent == selection->pAgent) {
          unproduced.push_back(id);
        }
      }
      if (unproduced.empty()) return added;
      std::vector<ResourceHolder> holders;
      if (!ReadDisplayHolders(pLinks[kResources], this, timeout, &holders)) {
        RemoveContentBoardSubscriber(&contentBoard, selection->pAgent, true);
        return -1;
      }
      for (const int32_t id : unproduced) {
        const ResourceHolder* resource = FindHolder(holders, id);
        if (resource == nullptr || resource->holder < 0) continue;
        if (CLWAgent* device =
                core->deviceAgentRegistry.FindById(resource->holder, timeout, nullptr)) {
          CLWAgent::PostMessage(device, AM_CONTENT_WANTED, board, nullptr, timeout);
        }
      }
      return added;
    }
    case kContentClaim: {
      SLWContentBoardSlot* slot = nullptr;
      if (FindContentBoardSlotById(&contentBoard, selection->idContent, &slot) == 1) {
        slot->pOwner = selection->pAgent;
      }
      return 1;
    }
    case kContentUnsubscribe:
      if (RemoveContentBoardSubscriber(&contentBoard, selection->pAgent, false) == 1) {
        PruneContentBoardSlots(&contentBoard, board, timeout);
      }
      return 1;
    case kContentRelease: {
      SLWContentBoardSlot* slot = nullptr;
      if (FindContentBoardSlot(&contentBoard, selection->pAgent, &slot) == 1) {
        slot->pOwner = nullptr;
      }
      return 1;
    }
    default:
      return -1;
  }
}

// --- ended agents ----------------------------------------------------------------------------

void CLWSA_IdleScheduler::PostToHiddenWindow(uint32_t message, uint32_t wParam, int32_t lParam) {
  const lwos::HWND window = lw::CurrentHiddenWindow();
  if (window != nullptr) lwos::PostMessage(window, message, wParam, lParam);
}

void CLWSA_IdleScheduler::PurgeEndedScheduler(CLWAgent* agent) {
  for (DataSetSlot slot : {kIntern, kMailbox, kProcDesc, kContentCache}) {
    CLWDataSet* dataSet = pLinks[slot] != nullptr ? pLinks[slot]->GetDataSet() : nullptr;
    SLWDataSetHold dataSetHold;
    if (dataSet == nullptr || dataSetHold.Lock(dataSet, true, this, timeout) != 1) continue;
    dataSet->WriteLocked(this, kChannelDropAgent, agent);
    dataSetHold.Unlock(false);
  }
  if (agent == pGuiService) pGuiService = nullptr;
}

void CLWSA_IdleScheduler::PurgeEndedAgent(CLWAgent* agent) {
  if (agent == nullptr) return;
  for (DataSetSlot slot : {kResources, kImgCntBoard, kContentCache, kMailbox, kProcDesc}) {
    CLWDataSet* dataSet = pLinks[slot] != nullptr ? pLinks[slot]->GetDataSet() : nullptr;
    SLWDataSetHold dataSetHold;
    if (dataSet == nullptr || dataSetHold.Lock(dataSet, true, this, timeout) != 1) continue;
    const int written = dataSet->WriteLocked(this, kChannelDropAgent, agent);
    dataSetHold.Unlock(slot == kResources && written == 1);
  }
  SLWContentBoardSlot* owned = nullptr;
  if (FindContentBoardSlot(&contentBoard, agent, &owned) == 1) owned->pOwner = nullptr;
  RemoveContentBoardSubscriber(&contentBoard, agent, false);
  PruneContentBoardSlots(&contentBoard, idDataSets[kImgCntBoard], timeout);
  // The display compound data sets this scheduler owns (entity type 4).
  for (CLWInterOb* link = links.links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    CLWDataSet* dataSet = link->GetDataSet();
    SLWDataSetHold dataSetHold;
    if (dataSet == nullptr || dataSet->type != 4 ||
        dataSetHold.Lock(dataSet, true, this, timeout) != 1) {
      continue;
    }
    dataSet->WriteLocked(this, kChannelDropAgent, agent);
    dataSetHold.Unlock(false);
  }
}

void CLWSA_IdleScheduler::EndScheduler(CLWAgent* agent) {
  // The pointer may be stale (a second report): the registry only compares it.
  if (agent == nullptr || agent == this || core == nullptr) return;
  // Only a registered agent is looked at; the root scheduler alone takes schedulers out.
  if (!core->agentRegistry.Lists(agent, timeout)) return;
  const bool stopped = std::find(vStopsPosted.begin(), vStopsPosted.end(), agent->entityId) !=
                       vStopsPosted.end();
  if (!stopped && std::atomic_ref<int32_t>(agent->bEndReported).load() == 0) return;
  if (core->agentRegistry.Remove(agent, timeout, nullptr) != 1) return;
  const int32_t kind = ProcessKindOfAgentType(agent->type);
  const int32_t id = agent->entityId;
  ForgetStoppedScheduler(agent, timeout);
  CLWAgent::Destroy(agent);
  if (kind != kProcessKindNone && id >= 0) {
    PostToHiddenWindow(WM_LW_AGENT_ENDED, kAgentMessageSuccess | static_cast<uint32_t>(kind), id);
  }
}

void CLWSA_IdleScheduler::ForgetStoppedScheduler(CLWAgent* agent, uint32_t detachTimeout) {
  std::erase(vStopsPosted, agent->entityId);
  PurgeEndedScheduler(agent);
  DetachAgent(agent);
  core->frontend.DetachAgentEverywhere(agent, this, detachTimeout);
}

int CLWSA_IdleScheduler::StopAllSchedulers(uint32_t stopTimeout) {
  return core->agentRegistry.StopAllButIdle(
      stopTimeout, nullptr,
      [this, stopTimeout](CLWAgent* stopped) { ForgetStoppedScheduler(stopped, stopTimeout); });
}

void CLWSA_IdleScheduler::EndInterfaceAgent(CLWAgent* agent) {
  if (agent == nullptr || agent == this || core == nullptr) return;
  if (core->deviceAgentRegistry.RemoveAndStop(agent, timeout, nullptr) != 1) return;
  PurgeEndedAgent(agent);
  DetachAgent(agent);
  core->frontend.DetachAgentEverywhere(agent, this, timeout);
  CLWAgent::Destroy(agent);
}

void CLWSA_IdleScheduler::EndProcessAgent(CLWAgent* agent) {
  if (agent == nullptr || agent == this) return;
  int error = 0;
  const int stopped = processAgents.StopAgent(agent, timeout, &error);
  if (stopped == 0 || (stopped == -1 && error == lw::kErrAgentNotFound)) return;
  PurgeEndedAgent(agent);
  DetachAgent(agent);
  CLWAgent::Destroy(agent);
}

// --- start and stop --------------------------------------------------------------------------

namespace {

CLWDataSet* MakeAbstractResources() {
  return new (std::nothrow) CLWDS_AbstractResources();
}

}  // namespace

int RegisterRootSchedulerClasses() {
  int result = 1;
  for (const auto& [className, construct] :
       {std::pair{"CLWSA_IdleScheduler", &CLWSA_IdleScheduler::Make},
        std::pair{"CLWPA_ManageIdleDS", &CLWPA_ManageIdleDS::Make}}) {
    int error = 0;
    if (RegisterAgentConstructor(className, construct, nullptr, &error) != 1 &&
        error != lw::kErrAlreadyRegistered) {
      result = 0;
    }
  }
  if (RegisterDataSetConstructor(kDataSetTypeAbstractResources, &MakeAbstractResources) != 1) {
    result = 0;
  }
  if (RegisterGuiRelayClass() != 1) result = 0;
  if (RegisterGuiServiceClass() != 1) result = 0;
  if (RegisterDirectRendererClass() != 1) result = 0;
  return result;
}

int StartRootScheduler(lw::SLWCoreRuntime* runtime, const SLWAppFrontendData* start,
                       uint32_t timeout, CLWSA_IdleScheduler** root, int* error) {
  int localError = 0;
  int& err = error != nullptr ? *error : localError;
  err = 0;
  if (root != nullptr) *root = nullptr;
  if (runtime == nullptr) {
    err = lw::kErrBadArgument;
    return -1;
  }
  CLWSAP_IdleCreate param;
  param.pFrontendData = start;
  param.core = runtime;
  param.timeout = timeout;
  if (!param.SetName(kRootSchedulerName) ||
      runtime->frontend.NewEntityId(&param.entityId, timeout) != 1 || param.entityId == -1) {
    err = kErrNoEntityIdForRoot;
    return -1;
  }
  CLWSchedulerAgent* made = AllocateRootScheduler();
  if (made == nullptr) {
    err = kErrNoRootScheduler;
    return -1;
  }
  // The OS-information agent may have been made before a later step failed.
  auto fail = [&](int number, CLWAgent* toDelete) {
    err = number;
    CLWAgent::Destroy(toDelete);  // null does nothing
    runtime->deviceAgentRegistry.StopAll(timeout, nullptr);
    return -1;
  };
  lw::SLWCompletion completion;
  if (completion.Init() != 1) return fail(kErrNoCompletionEvent, made);
  if (runtime->agentRegistry.FindByName(kRootSchedulerName, timeout, nullptr) != nullptr) {
    // A start while the core runs: creating a second root scheduler would replace the running
    // one's OS-information agent before the registry refused it. Nothing of it is touched.
    CLWAgent::Destroy(made);
    err = lw::kErrAlreadyRegistered;
    return -1;
  }
  if (made->Create(&param) != 1) {
    return fail(param.error != 0 ? param.error : lw::kErrBadRequest, made);
  }
  int added = 0;
  if (runtime->agentRegistry.Add(made, kRegisterOnlyIntoEmpty, timeout, &added) != 1) {
    return fail(added != 0 ? added : lw::kErrStartFailed, made);
  }
  int posted = 0;
  completion.timeout = timeout;
  CLWAgent::PostMessage(made, AM_ACTIVATE_WAIT, reinterpret_cast<intptr_t>(&completion), &posted,
                        timeout);
  int failed = completion.result != 1 ? lw::kErrActivationFailed : 0;
  if (failed == 0) {
    completion.Reset();
    CLWAgent::PostMessage(made, AM_STEP, reinterpret_cast<intptr_t>(&completion), &posted, timeout);
    if (completion.result != 1) failed = kErrFirstStepNotConfirmed;
  }
  if (failed != 0) {
    // Taken out of the registry again, the root scheduler is deleted; one that cannot be taken
    // out stays for LWTerminate.
    CLWAgent* removed = nullptr;
    runtime->agentRegistry.RemoveIdle(&removed, timeout, &posted);
    return fail(failed, removed == made ? made : nullptr);
  }
  if (root != nullptr) *root = dynamic_cast<CLWSA_IdleScheduler*>(made);
  return 1;
}

int StopRootScheduler(lw::SLWCoreRuntime* runtime, uint32_t timeout, int* error) {
  int localError = 0;
  int& err = error != nullptr ? *error : localError;
  err = 0;
  if (runtime == nullptr) {
    err = lw::kErrBadArgument;
    return -1;
  }
  CLWAgent* idle = nullptr;
  const int removed = runtime->agentRegistry.RemoveIdle(&idle, timeout, &err);
  if (idle == nullptr) {
    if (err == 0) err = lw::kErrAgentNotFound;
    return err == lw::kErrAgentNotFound ? 0 : -1;
  }
  CLWAgent::Destroy(idle);
  // A tree whose thread had to be abandoned is not stopped: something of it still runs.
  return removed == 1 && err == 0 ? 1 : -1;
}

}  // namespace LWRunTimeEnvironement
