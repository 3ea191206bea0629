#include "core/api/requests/gui_relay.h"

#include <cstring>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/hidden_window.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {

using lw::SLWUMA_GUICtrlData;
using lw::WM_LW_INTERACTION_BEGIN;
using lw::WM_LW_INTERACTION_DATA;
using lw::WM_LW_INTERACTION_END;

namespace {

constexpr uint32_t kRefreshLockMs = 1;
constexpr uint32_t kEndLockMs = 100;
constexpr int32_t kNotifyNext = 2;
constexpr int32_t kNotifyUnreadable = 6;
constexpr uint32_t kMemberBits = 0x3FF;  // members 0..9

}  // namespace

CLWIA_GUITransceiver::CLWIA_GUITransceiver() {
  vPrivate.Init();
}

CLWIA_GUITransceiver::~CLWIA_GUITransceiver() {
  FreePrivate();
  request.Reset();
  DropDataSet();
}

void CLWIA_GUITransceiver::DropDataSet() {
  if (pGuiData == nullptr) return;
  // Out of the registry first (which halts it), so that no front-end request finds it by its
  // interaction id while it goes.
  int removed = 0;
  if (core != nullptr && core->dataSetRegistry.Contains(pGuiData, timeout, nullptr) == 1) {
    removed = core->dataSetRegistry.RemoveById(pGuiData->entityId, nullptr, timeout, nullptr);
  }
  if (removed != 1) pGuiData->Halt(0);
  pGuiData->Release();
  delete pGuiData;
  pGuiData = nullptr;
}

void CLWIA_GUITransceiver::FreePrivate() {
  FreeGUICtrlDataArray(&vPrivate);
  vPrivate.Init();
}

int CLWIA_GUITransceiver::OnCreate(CLWParam* param) {
  auto* relayParam = static_cast<CLWIAP_GUITransceiver*>(param);
  if (param == nullptr || param->paramType != CLWIAP_GUITransceiver::kType) {
    if (param != nullptr) param->error = 3;
    return -1;
  }
  if (relayParam->hwndFrontend != nullptr && !lwos::IsWindow(relayParam->hwndFrontend)) {
    param->error = 5;
    return -1;
  }
  CLWDSP_GUIData dataParam;
  if (dataParam.SetRequest(relayParam->hwndFrontend, relayParam->tInteraction,
                           relayParam->vEntries) != 1) {
    param->error = 43;
    return -1;
  }
  auto* dataSet = new (std::nothrow) CLWDS_GUIData;
  if (dataSet == nullptr) {
    param->error = 30;
    return -1;
  }
  if (CLWAgent::InitDataSetParam(name, &dataParam, this) != 1) {
    delete dataSet;
    param->error = 13;
    return -1;
  }
  if (dataSet->Create(&dataParam) != 1) {
    param->error = dataParam.error;
    delete dataSet;
    return -1;
  }
  // Registered under the relay's name (which starts it): the front end reaches the
  // interaction's members by the interaction id, the data set's entity id.
  int error = 0;
  if (core == nullptr || core->dataSetRegistry.Add(dataSet, timeout, &error) != 1) {
    param->error = error != 0 ? error : 13;
    dataSet->Release();
    delete dataSet;
    return -1;
  }
  pGuiData = dataSet;
  iInteraction = dataSet->entityId;
  request.Reset();
  hwndHidden = lw::CurrentHiddenWindow();
  cycle.flags = 1;  // ticks open interactions
  return 1;
}

int CLWIA_GUITransceiver::OnRelease() {
  FreePrivate();
  request.Reset();
  request.iIndex = -1;
  DropDataSet();
  hwndHidden = nullptr;
  iInteraction = -1;
  return 1;
}

int CLWIA_GUITransceiver::OnDeactivate(int*) {
  EndInteraction(true, true);
  return 1;
}

int CLWIA_GUITransceiver::OnActivate(int*) {
  bEndCheck = 0;
  return 1;
}

int CLWIA_GUITransceiver::DetachAgent(CLWAgent* agent) {
  if (agent != nullptr) {
    for (SLWGuiDataEntry& entry : request.vEntries) {
      if (entry.pLink != nullptr && entry.pLink->LockedDataSetOwner() == agent) {
        entry.pLink = nullptr;
      }
    }
  }
  return CLWPassiveAgent::DetachAgent(agent);
}

int CLWIA_GUITransceiver::OnLinkedAgentEnded(CLWAgent*) {
  if (iState != kOpen || pGuiData == nullptr) return 1;
  bool started = false;
  if (pGuiData->entityLock.Wait(timeout) == 1) {
    for (CLWInterOb* subscriber : pGuiData->vSubscribers) {
      if (subscriber != nullptr && subscriber->IsStarted() && subscriber->pAgent != this)
        started = true;
    }
    pGuiData->entityLock.Set();
  } else {
    started = true;  // unknown: keep the interaction
  }
  if (!started) servedEntity.state |= 1;
  return 1;
}

void CLWIA_GUITransceiver::PostBoth(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (request.hwndFrontend != nullptr)
    lwos::PostMessage(request.hwndFrontend, message, wParam, lParam);
  if (hwndHidden != nullptr) lwos::PostMessage(hwndHidden, message, wParam, lParam);
}

void CLWIA_GUITransceiver::PostRouted(int32_t origin, uint32_t message, uintptr_t wParam,
                                      intptr_t lParam) {
  const bool toHidden = origin == kOriginCore || origin == kOriginFrontend;
  const bool toFrontend = origin == kOriginCore || origin == kOriginPeer;
  if (toHidden && hwndHidden != nullptr) lwos::PostMessage(hwndHidden, message, wParam, lParam);
  if (toFrontend && request.hwndFrontend != nullptr)
    lwos::PostMessage(request.hwndFrontend, message, wParam, lParam);
}

void CLWIA_GUITransceiver::RecordInteraction(bool open) {
  if (core == nullptr || request.iIndex < 0) return;
  core->agentRegistry.SetInteractionState(open, request.iIndex, request.tInteraction, iInteraction,
                                          vPrivate.count, timeout);
}

CLWAgent* CLWIA_GUITransceiver::FindRequester(int32_t id) {
  if (core == nullptr) return nullptr;
  int error = 0;
  return core->agentRegistry.FindById(id, timeout, &error);
}

int RegisterGuiRelayClass() {
  int error = 0;
  return RegisterAgentConstructor("CLWIA_GUITransceiver", &CLWIA_GUITransceiver::Make, nullptr,
                                  &error) == 1 ||
                 error == lw::kErrAlreadyRegistered
             ? 1
             : 0;
}

void CLWIA_GUITransceiver::Reply(int32_t value) {
  if (pRequester == nullptr) return;
  int error = 0;
  CLWAgent::PostMessage(pRequester, AM_RELAY_OPENED, value, &error, timeout);
  pRequester = nullptr;
}

int CLWIA_GUITransceiver::StoreMembers(const GUICtrlDataArray& members) {
  FreePrivate();
  for (int32_t i = 0; i < members.count; ++i) {
    SLWUMA_GUICtrlData copy;
    if (lw::CopyGUICtrlData(&copy, &members[i]) != 1 || vPrivate.PushBack(copy) != 1) {
      copy.Free();
      FreePrivate();
      return -1;
    }
  }
  return 1;
}

int CLWIA_GUITransceiver::ConnectSources() {
  for (SLWGuiDataEntry& entry : request.vEntries) {
    entry.pLink = nullptr;
    if (entry.pSource == nullptr) continue;
    // Several entries may name one data set: they share its link. The source is not locked
    // again for them: a write to it since the link started hands this relay a share that it
    // gives back only in its own loop, so a second shared lock would wait behind the writer
    // that waits for that share.
    CLWInterOb* link = links.FindLinkOf(entry.pSource);
    if (link == nullptr && ConnectSource(entry, &link) != 1) return -1;
    entry.pLink = link;
  }
  return 1;
}

int CLWIA_GUITransceiver::ConnectSource(const SLWGuiDataEntry& entry, CLWInterOb** made) {
  SLWNotifyParam notify;
  notify.fMask = entry.bLinked != 0 ? entry.fLinkMask : 0;
  int error = 0;
  // Held while the link is made: the requester may end meanwhile, taking the source along.
  if (core->dataSetRegistry.LockIfRegistered(entry.pSource, this, false, timeout, nullptr) != 1) {
    return -1;
  }
  SLWDataSetHold sourceHold;
  sourceHold.Adopt(entry.pSource, this);
  const int connected = links.Connect(&error, entry.pSource, &notify, kLinkPlain);
  sourceHold.Unlock(false);
  if (connected != 1) return -1;
  CLWInterOb* link = links.links.tail;
  if (link == nullptr || link->Start(&error) != 1 || link->Activate() != 1) return -1;
  *made = link;
  return 1;
}

int CLWIA_GUITransceiver::DisconnectSources() {
  int result = 1;
  for (SLWGuiDataEntry& entry : request.vEntries) {
    if (entry.pLink == nullptr) continue;
    for (SLWGuiDataEntry& other : request.vEntries) {
      if (&other != &entry && other.pLink == entry.pLink) other.pLink = nullptr;
    }
    int error = 0;
    if (links.RemoveLink(&entry.pLink, timeout, &error) != 1) result = -1;
    entry.pLink = nullptr;
  }
  iState = kIdle;
  fPendingRefresh = 0;
  FreePrivate();
  return result;
}

int CLWIA_GUITransceiver::BeginInteraction() {
  if (pGuiData == nullptr) return -1;
  SLWDataSetHold guiDataHold;
  if (guiDataHold.Lock(pGuiData, true, this, timeout) != 1) return -1;
  auto release = [&] { guiDataHold.Unlock(false); };
  int32_t notifyWord = 0;
  if (pGuiData->ReadChannel(kChannelGuiNotify, &notifyWord, this) == 1 &&
      notifyWord == kGuiNotifyOpen) {
    release();
    return -1;
  }
  request.Reset();
  if (pGuiData->ReadChannel(kChannelGuiRequest, &request, this) != 1) {
    release();
    return -1;
  }
  pRequester = nullptr;
  if (request.iWord != 0 && request.iIndex >= 0) pRequester = FindRequester(request.iIndex);
  if (request.IsValid() != 1) {
    release();
    Reply(0);
    return 0;
  }
  SLWMemberBuildContext context;
  context.reader = this;
  context.timeout = timeout;
  context.imageTransport = imageTransport;
  GUICtrlDataArray members;
  members.Init();
  if (BuildMembers(&context, request, &members) != 1 || StoreMembers(members) != 1 ||
      pGuiData->WriteChannel(kChannelGuiInstallMembers, &members, this) != 1 ||
      ConnectSources() != 1) {
    FreeGUICtrlDataArray(&members);
    DisconnectSources();
    release();
    Reply(0);
    return -1;
  }
  FreeGUICtrlDataArray(&members);
  // The front end's writes and answer wake the relay with message 54.
  lw::SLWInteractionDesc description;
  description.tInteraction = request.tInteraction;
  description.iInteraction = iInteraction;
  description.idAgent = entityId;
  description.qMembers = vPrivate.count;
  description.bNotifyOwner = 1;
  pGuiData->WriteChannel(kChannelInteractionDesc, &description, this);
  iState = kOpen;
  bEndCheck = 0;
  release();
  const auto lParam = static_cast<intptr_t>((static_cast<uint32_t>(request.iIndex) << 16) |
                                            (static_cast<uint32_t>(iInteraction) & 0xFFFF));
  PostBoth(WM_LW_INTERACTION_BEGIN, static_cast<uintptr_t>(request.tInteraction), lParam);
  RecordInteraction(true);
  Reply(1);
  return 1;
}

int CLWIA_GUITransceiver::OnGuiDataChanged(bool held) {
  if (iState != kOpen && iState != kEndPending) {
    bEndCheck = 1;
    return 0;
  }
  SLWDataSetHold guiDataHold;
  if (!held) {
    // The front end is told of its change while it still holds the data set; the words are read
    // once it has let go. A hold not obtained in time is tried again from the queue; a halted
    // data set has nothing more to tell.
    const int locked = guiDataHold.Lock(pGuiData, false, this, kEndLockMs);
    if (locked == lw::kStatusTimeout) {
      int error = 0;
      CLWAgent::PostMessage(this, AM_GUIDATA_CHANGED, pGuiData->entityId, &error, timeout);
      return 1;
    }
    if (locked != 1) return locked == lw::kStatusReleased ? 1 : -1;
  }
  bEndCheck = 0;
  int32_t notifyWord = kNotifyUnreadable;
  int32_t origin = kOriginNone;
  uint32_t changes = 0;
  if (pGuiData->ReadChannel(kChannelGuiNotify, &notifyWord, this) != 1)
    notifyWord = kNotifyUnreadable;
  if (pGuiData->ReadChannel(kChannelGuiReply, &origin, this) != 1) origin = kOriginNone;
  pGuiData->ReadChannel(kChannelGuiPending, &changes, this);
  if (!held) guiDataHold.Unlock(false);
  const auto type = static_cast<uint32_t>(request.tInteraction);
  if (notifyWord != kGuiNotifyOpen) {
    if (iState == kOpen) DisconnectSources();
    RecordInteraction(false);
    PostRouted(origin, WM_LW_INTERACTION_END, type, iInteraction);
    return 1;
  }
  if (iState == kOpen) {
    for (uint32_t i = 0; i < 10; ++i) {
      if ((changes & kMemberBits & (1u << i)) != 0)
        PostRouted(origin, WM_LW_INTERACTION_DATA, (type << 16) | i, iInteraction);
    }
  }
  return 1;
}

int CLWIA_GUITransceiver::Refresh(CLWInterOb* onlyLink) {
  bool any = false;
  for (const SLWGuiDataEntry& entry : request.vEntries) {
    if (onlyLink != nullptr ? entry.pLink == onlyLink : entry.bLinked != 0) any = true;
  }
  if (!any) return 1;
  bool deferred = fPendingRefresh != 0;
  SLWDataSetHold guiDataHold;
  if (!deferred) {
    const int locked = guiDataHold.Lock(pGuiData, true, this, kRefreshLockMs);
    if (locked == 1) {
      int32_t notifyWord = 0;
      pGuiData->ReadChannel(kChannelGuiNotify, &notifyWord, this);
      if (notifyWord != kGuiNotifyOpen) {
        guiDataHold.Unlock(false);
        return 1;
      }
    } else if (locked < 0 && locked != -1) {
      return -1;
    } else {
      deferred = true;
    }
  }
  SLWMemberBuildContext context;
  context.reader = this;
  context.timeout = timeout;
  context.imageTransport = imageTransport;
  bool stopped = false;
  for (int32_t i = 0; i < request.vEntries.count && !stopped; ++i) {
    const SLWGuiDataEntry& entry = request.vEntries[i];
    if (onlyLink != nullptr ? entry.pLink != onlyLink : entry.bLinked == 0) continue;
    SLWUMA_GUICtrlData* member = nullptr;
    if (deferred) {
      member = vPrivate.At(i);
      if (member == nullptr) {
        fPendingRefresh = 0;
        return -1;
      }
      fPendingRefresh |= 1u << i;
    } else {
      SLWGuiMemberAddress address{i, &member};
      if (pGuiData->ReadChannel(kChannelGuiMemberAddress, &address, this) != 1 ||
          member == nullptr) {
        stopped = true;
        break;
      }
    }
    if (entry.pLink == nullptr || entry.pSource == nullptr) continue;
    int updated;
    if (onlyLink == nullptr) {
      if (core->dataSetRegistry.LockIfRegistered(entry.pSource, this, false, timeout, nullptr) !=
          1) {
        stopped = true;
        break;
      }
      SLWDataSetHold sourceHold;
      sourceHold.Adopt(entry.pSource, this);
      updated = UpdateMemberFromChannel(&context, entry.pSource, entry.iChannel, member);
      sourceHold.Unlock(false);
      if (updated != 1) stopped = true;
    } else {
      updated = UpdateMemberFromChannel(&context, entry.pSource, entry.iChannel, member);
      if (updated == 0) stopped = true;
    }
    // A member that grows with each update (a history) keeps its private copy in step, so that
    // a later update made while the front end holds the interaction adds to all it had rather
    // than to the copy taken when the interaction opened.
    if (!stopped && !deferred && context.appended && vPrivate.At(i) != nullptr &&
        lw::CopyGUICtrlData(vPrivate.At(i), member) != 1) {
      stopped = true;
    }
    if (!stopped && !deferred && context.changed)
      PostBoth(WM_LW_INTERACTION_DATA,
               (static_cast<uint32_t>(request.tInteraction) << 16) | static_cast<uint32_t>(i),
               iInteraction);
  }
  if (!deferred) {
    guiDataHold.Unlock(false);
    return stopped ? -1 : 1;
  }
  if (stopped) {
    fPendingRefresh = 0;
    return -1;
  }
  int error = 0;
  CLWAgent::PostMessage(this, AM_RELAY_DELIVER, 0, &error, timeout);  // a repeat is dropped
  return 1;
}

int CLWIA_GUITransceiver::RefreshMembers() {
  return Refresh(nullptr);
}

int CLWIA_GUITransceiver::RefreshMembersOfLink(CLWInterOb* link) {
  return link == nullptr ? 1 : Refresh(link);
}

int CLWIA_GUITransceiver::DeliverPendingMembers() {
  if (fPendingRefresh == 0 || vPrivate.count == 0 || iState != kOpen) return 1;
  SLWDataSetHold guiDataHold;
  const int locked = guiDataHold.Lock(pGuiData, true, this, kRefreshLockMs);
  if (locked != 1) {
    if (locked < -1) return -1;  // a lock error without a hold
    int error = 0;
    CLWAgent::PostMessage(this, AM_RELAY_DELIVER, 0, &error, timeout);
    return 1;
  }
  int32_t notifyWord = 0;
  pGuiData->ReadChannel(kChannelGuiNotify, &notifyWord, this);
  if (notifyWord == kGuiNotifyOpen) {
    for (int32_t i = 0; i < vPrivate.count && i < 32; ++i) {
      if ((fPendingRefresh & (1u << i)) == 0 || !lw::IsValidGUICtrlData(vPrivate[i])) continue;
      SLWUMA_GUICtrlData* member = nullptr;
      SLWGuiMemberAddress address{i, &member};
      if (pGuiData->ReadChannel(kChannelGuiMemberAddress, &address, this) != 1 ||
          member == nullptr || lw::CopyGUICtrlData(member, &vPrivate[i]) != 1)
        continue;
      PostBoth(WM_LW_INTERACTION_DATA,
               (static_cast<uint32_t>(request.tInteraction) << 16) | static_cast<uint32_t>(i),
               iInteraction);
    }
    fPendingRefresh = 0;
  }
  guiDataHold.Unlock(false);
  return 1;
}

int CLWIA_GUITransceiver::EndInteraction(bool forced, bool unconditional) {
  if (iState != kOpen && iState != kEndPending) return 1;
  if (iState == kOpen) DisconnectSources();
  int32_t origin = kOriginNone;
  SLWDataSetHold guiDataHold;
  const int locked = pGuiData != nullptr ? guiDataHold.Lock(pGuiData, true, this, kEndLockMs) : -2;
  if (locked == 1) {
    int32_t notifyWord = 0;
    pGuiData->ReadChannel(kChannelGuiNotify, &notifyWord, this);
    bool notify = false;
    if (notifyWord == kGuiNotifyOpen) {
      pGuiData->WriteChannel(kChannelGuiNotify, &kNotifyNext, this);
      origin = kOriginCore;
      notify = !forced;
    } else if (bEndCheck != 0 && pGuiData->ReadChannel(kChannelGuiReply, &origin, this) != 1) {
      origin = kOriginNone;
    }
    guiDataHold.Unlock(notify);
    bEndCheck = 0;
  } else if (unconditional) {
    origin = kOriginCore;
  } else if (locked == 0) {
    int error = 0;
    CLWAgent::PostMessage(this, AM_RELAY_END_RETRY, 0, &error, timeout);
    bEndPending = 1;
    iState = kEndPending;
    return 1;
  } else {
    return -1;
  }
  bEndPending = 0;
  iState = kIdle;
  RecordInteraction(false);
  PostRouted(origin, WM_LW_INTERACTION_END, static_cast<uint32_t>(request.tInteraction),
             iInteraction);
  return 1;
}

int CLWIA_GUITransceiver::HandleMessage(int*, int32_t* result, int32_t newCycle, int32_t code,
                                        intptr_t parameter) {
  int32_t outcome = 0;
  if (newCycle != 0) {
    if (iState == kIdle) {
      outcome = BeginInteraction();
    } else if (iState == kEndPending) {
      int error = 0;
      CLWAgent::PostMessage(this, AM_TICK, 0, &error, timeout);
      outcome = 1;
    }
  } else {
    switch (code) {
      case AM_RELAY_END:
      case AM_RELAY_END_ALT:
      case AM_RELAY_END_RETRY:
        EndInteraction(true, false);
        outcome = 1;
        break;
      case AM_GUIDATA_CHANGED:
        if (pGuiData != nullptr && parameter == pGuiData->entityId) {
          outcome = OnGuiDataChanged(false);
        }
        break;
      case AM_DATASET_CHANGED: {
        auto* link = reinterpret_cast<CLWInterOb*>(parameter);
        if (link == nullptr || !link->IsLocked() || link->IsTrigger()) break;
        if (link->IsLinkOf(pGuiData)) {
          OnGuiDataChanged(true);
        } else if (iState == kOpen && RefreshMembersOfLink(link) != 1) {
          link->Unlock();
          EndInteraction(false, false);
          break;
        }
        link->Unlock();
        outcome = 1;
        break;
      }
      case AM_RELAY_SUBSCRIBER_LOST:
        if ((servedEntity.state & 1) != 0) EndInteraction(false, false);
        servedEntity.state = 0;
        break;
      case AM_RELAY_DELIVER:
        if (DeliverPendingMembers() != 1) EndInteraction(false, false);
        break;
      case AM_RELAY_REFRESH:
        if (iState == kOpen && RefreshMembers() != 1) EndInteraction(false, false);
        break;
      default:
        break;
    }
  }
  if (result != nullptr) *result = outcome;
  return 1;
}

}  // namespace LWRunTimeEnvironement
