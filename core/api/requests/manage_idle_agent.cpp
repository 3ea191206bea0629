#include "core/api/requests/manage_idle_agent.h"

#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/content_selection.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/request_hand_over.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"

namespace LWRunTimeEnvironement {

namespace {

// The bit of the content board's status word that marks a request waiting in channel 133.
constexpr int32_t kBoardSelectionWaiting = 0x1;
// Mode bit of a link's write access.
constexpr int32_t kWriteAccess = 2;

}  // namespace

CLWPA_ManageIdleDS::CLWPA_ManageIdleDS() {
  type = kManageIdleAgentType;
}

CLWPA_ManageIdleDS::~CLWPA_ManageIdleDS() = default;

CLWAgent* CLWPA_ManageIdleDS::Make() {
  return new (std::nothrow) CLWPA_ManageIdleDS();
}

int CLWPA_ManageIdleDS::OnHalt(uint32_t) {
  return 1;
}

int CLWPA_ManageIdleDS::OnRelease() {
  state.Init();
  return 1;
}

int CLWPA_ManageIdleDS::OnCreate(CLWParam* param) {
  auto* own = ParamOfType<CLWPAP_ManageIdleDS>(param);
  if (own == nullptr) {
    if (param != nullptr) param->error = lw::kErrWrongParameterType;
    return -1;
  }
  if (core == nullptr) {
    param->error = lw::kErrBadArgument;
    return -1;
  }
  state.Init();
  for (int i = 0; i < SLWManageIdleDSState::kSetCount; ++i) {
    const int32_t id = own->SetId(i);
    CLWDataSet* dataSet = nullptr;
    int error = 0;
    if (id < 0 || core->dataSetRegistry.FindById(id, &dataSet, timeout, &error) != 1 ||
        dataSet == nullptr) {
      param->error = error != 0 ? error : lw::kErrDataSetNotFound;
      return -1;
    }
    SLWNotifyParam notify;
    notify.fMask = CLWPAP_ManageIdleDS::kLinkMasks[i];
    if (links.Connect(&error, dataSet, &notify, kLinkPlain) != 1) {
      param->error = error;
      return -1;
    }
    state.idSets[i] = id;
    state.pLinks[i] = links.links.tail;
  }
  return 1;
}

int CLWPA_ManageIdleDS::OnDeactivate(int*) {
  return 1;
}

int CLWPA_ManageIdleDS::OnActivate(int*) {
  return 1;
}

int CLWPA_ManageIdleDS::HandleMessage(int*, int32_t*, int32_t, int32_t code, intptr_t parameter) {
  if (code != AM_DATASET_CHANGED || parameter == 0) return 1;
  auto* link = reinterpret_cast<CLWInterOb*>(parameter);
  bool mine = false;
  for (CLWInterOb* own : state.pLinks) mine = mine || own == link;
  if (!mine || !link->IsLocked()) return 1;
  const auto is = [&](ManageIdleSet set) { return link == state.pLinks[set]; };
  if (is(kIdleSetImgCntBoard)) return MoveContentSelection(link);
  if (is(kIdleSetApp)) return MoveBehaviourRequest(link);
  if (is(kIdleSetIntern)) return MoveHandOverRequest(link);
  if (is(kIdleSetDevInfoIn)) return AppendChangeWord(link, kIdleChangeInputDevices);
  if (is(kIdleSetDevInfoOut)) return AppendChangeWord(link, kIdleChangeOutputDevices);
  if (is(kIdleSetResources)) return AppendChangeWord(link, kIdleChangeDeviceResources);
  if (is(kIdleSetAbsResources)) return AppendChangeWord(link, kIdleChangeAbstractResources);
  link->Unlock();
  return 1;
}

int CLWPA_ManageIdleDS::MoveBehaviourRequest(CLWInterOb* link) {
  uint32_t status = 0;
  SLWUMA_BehaviourRequest request;
  bool taken = false;
  if (link->Read(kChannelStatus, &status) == 1 && (status & kAppRequestWaiting) != 0) {
    taken = link->Read(kChannelBehaviourRequest, &request) == 1;
  }
  link->Unlock();
  if (!taken) return 1;
  // A mailbox that cannot be locked loses the request; its waiting caller must not hang.
  const int appended = AppendToMailbox(kChannelBehaviourRequest, &request);
  if (appended != 1) AnswerStoppedRequest(&request);
  return appended == -1 ? -1 : 1;
}

int CLWPA_ManageIdleDS::MoveHandOverRequest(CLWInterOb* link) {
  uint32_t status = 0;
  SLWHandOverRequest request;
  bool taken = false;
  if (link->Read(kChannelStatus, &status) == 1 && (status & kInternRequestWaiting) != 0) {
    taken = link->Read(kChannelHandOverRequest, &request) == 1;
  }
  int result = 1;
  if (taken) result = AppendToMailbox(kChannelHandOverRequest, &request) == -1 ? -1 : 1;
  link->Unlock();
  return result;
}

int CLWPA_ManageIdleDS::MoveContentSelection(CLWInterOb* link) {
  uint32_t status = 0;
  if (link->Read(kChannelStatus, &status) != 1 || (status & kBoardSelectionWaiting) == 0) {
    link->Unlock();
    return 1;
  }
  auto* selection = new (std::nothrow) SLWContentSelection();
  if (selection == nullptr) {
    link->Unlock();
    return -1;
  }
  const int read = link->Read(kChannelContentSelection, selection);
  if (read != 1) {
    FreeContentSelection(selection);
    delete selection;
    link->Unlock();
    return read > 1 ? 1 : -1;
  }
  // The mailbox's list takes the record; it stays ours when the append did not happen.
  const int appended = AppendToMailbox(kChannelContentSelection, selection);
  if (appended != 1) {
    FreeContentSelection(selection);
    delete selection;
  }
  link->Unlock();
  return appended == -1 ? -1 : 1;
}

int CLWPA_ManageIdleDS::AppendChangeWord(CLWInterOb* link, int32_t word) {
  link->Unlock();
  return AppendToMailbox(kChannelChangeCode, &word) == 1 ? 1 : -1;
}

int CLWPA_ManageIdleDS::AppendToMailbox(LWDataSetChannel channel, const void* item) {
  CLWInterOb* mailbox = state.pLinks[kIdleSetMailbox];
  SLWLinkHold mailboxHold;
  if (mailbox == nullptr || mailboxHold.Lock(mailbox, kWriteAccess, timeout) != 1) return 0;
  mailbox->DiscardNotify();
  uint32_t before = ~0u;  // not read
  mailbox->Read(kChannelStatus, &before);
  const int appended = mailbox->Write(channel, item);
  mailboxHold.Unlock();
  if (appended != 1) return -1;
  if (before == 0) PostMessage(parent, AM_MAILBOX, 0, nullptr, timeout);
  return 1;
}

}  // namespace LWRunTimeEnvironement
