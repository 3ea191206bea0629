/*
 * Runs the presenter from creation to release and routes its messages. The first step message
 * reads the device and compound arrays, builds the display list and opens the interaction that
 * publishes it. After that a presentation message queues its link requests and applies its content
 * records; links are served later, one per message 75, and content reaches the outputs through
 * message 77. Serving a link or rereading an array ends in RebuildDisplayList, which keeps
 * content.clients and displayList in step.
 */
#include "core/presentation/net_presenter.h"

#include <algorithm>
#include <cstring>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/presentation/shared_links.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/events.h"

namespace LWRunTimeEnvironement {
CLWSA_NetPresenter::CLWSA_NetPresenter() {
  type = kNetPresenterAgentType;
  ownParamType = CLWSAP_NetPresenter::kType;
  vDisplays.Init();
  vCompounds.Init();
  content.outputs = this;
}

CLWSA_NetPresenter::~CLWSA_NetPresenter() = default;

int CLWSA_NetPresenter::OnCreate(CLWParam* param) {
  if (param == nullptr) return -1;
  if (param->paramType != CLWSAP_NetPresenter::kType) {
    param->error = lw::kErrWrongParameterType;
    return -1;
  }
  if (CreateInteractionDataSet(param) != 1 ||
      LinkSharedDataSet(this, kDataSetNameLimitedResources, &linkResource, param) != 1 ||
      LinkSharedDataSet(this, kDataSetNameAbstractResources, &linkAbsResource, param) != 1) {
    return -1;
  }
  core->dataSetRegistry.FindByName(kDataSetNameInternManage, &dsManageIntern, timeout, nullptr);
  if (dsManageIntern == nullptr) {
    param->error = lw::kErrDataSetBusy;
    return -1;
  }
  core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &dsNetworkConfig, timeout, nullptr);
  const auto* words = static_cast<const CLWSAP_NetPresenter*>(param);
  // Any value but 1 becomes 2, so 0 or 7 also gives 2. LinkOwnDisplay makes outputs in mode 2
  // alone; with 1 it refuses this PC's displays with kErrNetNoOutput.
  tOutputMode = words->tOutputMode == 1 ? 1 : 2;
  iMonitorRule = words->iThirdWord;
  // The first step message runs the start.
  cycle.StoreFlags(1u);
  return 1;
}

int CLWSA_NetPresenter::OnActivate(int* error) {
  coreName[0] = 0;
  bPushPending = 0;
  pushLockWait = 0;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "canvas", kNetCanvasWidth, kNetCanvasHeight, 1, 1, 0, 0, 0) !=
          1 ||
      lw::SLWImage::Create(&canvas, &desc, 1) != 1) {
    *error = kErrNetNoCanvas;
    return -1;
  }
  return 1;
}

int CLWSA_NetPresenter::OnDeactivate(int* error) {
  (void)error;
  CloseInteraction();
  coreName[0] = 0;
  return 1;
}

// Outputs are let go while the client records still hold their agent ids, and only then are the
// records cleared. OnHalt and OnRelease both call this; a second run finds no clients left.
void CLWSA_NetPresenter::ResetMembers() {
  for (SLWNetDisplayClient& c : content.clients) ReleaseOutput(&c);
  content.clients.clear();
  lw::SLWImage::Reset(&canvas);
  content.ResetSlots();
  content.ClearCache();
  content.awaitedViewModes.clear();
  linkQueue.clear();
  relinkedDisplays.clear();
  displayList.clear();
  vDisplays.count = 0;
  vCompounds.count = 0;
  bPushPending = 0;
  pushLockWait = 0;
  coreName[0] = 0;
}

int CLWSA_NetPresenter::OnHalt(uint32_t haltTimeout) {
  ResetMembers();
  return CLWSchedulerAgent::OnHalt(haltTimeout);
}

int CLWSA_NetPresenter::OnRelease() {
  ResetMembers();
  displayList.shrink_to_fit();
  vDisplays.Reserve(0, false);
  vCompounds.Reserve(0, false);
  return CLWSchedulerAgent::OnRelease();
}

// Builds the list twice. The first pass, without clients or an old list, gives what the devices
// and compounds offer by themselves, and clients missing from it are dropped. The second adds the
// remaining clients. A dropped client counts as a change by itself: going from three clients to
// two publishes even if BuildDisplayList reports no difference.
bool CLWSA_NetPresenter::RebuildDisplayList() {
  // Clients whose display or compound went away are dropped first.
  std::vector<SLWDisplayDesc> built;
  BuildDisplayList(vDisplays, vCompounds, {}, entityId, coreName, {}, &built);
  const size_t before = content.clients.size();
  const auto gone = [&](const SLWNetDisplayClient& c) {
    return std::none_of(built.begin(), built.end(), [&](const SLWDisplayDesc& d) {
      return d.number == c.number && d.kind == c.kind;
    });
  };
  // Their outputs and slots go with them.
  for (SLWNetDisplayClient& c : content.clients) {
    if (!gone(c)) continue;
    ReleaseOutput(&c);
    content.ReleaseClientSlot(c);
  }
  // Erased only after the loop, because ReleaseOutput and ReleaseClientSlot still need the
  // records.
  std::erase_if(content.clients, gone);
  std::vector<SLWDisplayDesc> list;
  const bool changed = BuildDisplayList(vDisplays, vCompounds, content.clients, entityId,
                                        coreName, displayList, &list) ||
                       content.clients.size() != before;
  // Swapped in before publishing, since PublishDisplayList sends displayList itself.
  displayList.swap(list);
  if (changed) PublishDisplayList();
  return changed;
}

// A failure returns before HandleMessage reaches NextStep, so the load step does not advance. The
// list is built before the interaction opens: publishing does nothing until then, and
// OpenInteraction puts the finished list into member 1.
int CLWSA_NetPresenter::StartPresenter(int* error) {
  ++starts;
  if (ReadSharedArray(this, linkResource, kChannelDisplayResources, &vDisplays) != 1 ||
      ReadSharedArray(this, linkAbsResource, kChannelCalibCompounds, &vCompounds) != 1) {
    *error = lw::kErrDataSetBusy;
    return -1;
  }
  content.ClearCache();
  content.ResetSlots();
  RebuildDisplayList();
  if (bInteractionOpen == 0 && OpenInteraction() != 1) {
    *error = lw::kErrDataSetBusy;
    return -1;
  }
  return SetUpOutputDefaults();
}

int CLWSA_NetPresenter::ApplyMessage(const SLWNetPresentationView& view, int* error) {
  *error = 0;
  if (view.links > 0) {
    // The min keeps the subtraction from wrapping below zero. With 1020 requests queued 4 places
    // are left, so a message with 5 links is refused before its records are touched.
    if (view.links > kMaxQueuedLinks - std::min(linkQueue.size(), kMaxQueuedLinks)) {
      *error = lw::kErrArrayGrowFailed;
      return -1;
    }
    const bool wasEmpty = linkQueue.empty();
    for (uint32_t i = 0; i < view.links; ++i) linkQueue.push_back(view.Link(i));
    int ignored = 0;
    // Posted only for a queue that was empty; otherwise a message 75 is already due, because
    // ServeLinkQueue posts the next one while requests remain.
    if (wasEmpty) PostMessage(this, kNetPresenterMsgServeLinks, 0, &ignored, timeout);
  }
  if (view.records > 0) {
    int changes = 0;
    int applyError = 0;
    content.ApplyContentRecords(view, &applyError, &changes);
    if (changes > 0) QueuePush();
  }
  return 1;
}

// A compound needs no output agent: its data set is taken from vCompounds and the client is active
// at once. A display of this PC goes through LinkOwnDisplay, which may return 0 for a link still
// under way. Other kinds fail with error 0.
int CLWSA_NetPresenter::LinkStep(SLWNetDisplayClient* client, int* error) {
  if (client->kind == kNetDisplayCompound || client->kind == kNetDisplaySuperCompound) {
    for (int32_t i = 0; i < vCompounds.count; ++i) {
      const lw::SLWCalibCompound& c = vCompounds.data[i];
      if (c.uidCompoundDS < 0 || !lw::IsCompoundOfKind(&c, client->kind) ||
          lw::CompoundKeyOfKind(&c, client->kind) != client->number) {
        continue;
      }
      client->idCompoundDataSet = c.uidCompoundDS;
      client->state = kNetClientActive;
      return 1;
    }
    *error = kErrNetNoDevice;
    return -1;
  }
  if (client->kind != kNetDisplayOwn) {
    *error = 0;
    return -1;
  }
  return LinkOwnDisplay(client, error);
}

// The request stays at the head until served, so a waiting link is tried again before later ones.
// LinkOwnDisplay counts the tries: five calls without the agent raise iRetries from 0 to 5, and
// the sixth fails and removes the client. A failed link is popped too.
int CLWSA_NetPresenter::ServeLinkQueue(int* error) {
  *error = 0;
  if (linkQueue.empty()) return 1;
  const SLWNetLinkRequest request = linkQueue.front();
  int result = 1;
  bool served = true;
  if (request.operation == 1) {
    SLWNetDisplayClient* client = content.FindClient(request.number, request.kind);
    if (request.bLink == 0) {
      if (client != nullptr) RemoveClient(request.number, request.kind);
    } else if (client == nullptr || client->state <= kNetClientWaiting) {
      if (client == nullptr) {
        content.clients.push_back(SLWNetDisplayClient{});
        client = &content.clients.back();
        client->number = request.number;
        client->kind = request.kind;
      }
      const int linked = LinkStep(client, error);
      if (linked == -1) {
        RemoveClient(request.number, request.kind);
        result = -1;
      } else if (client->state == kNetClientWaiting) {
        // Its output agent has not appeared yet: tried again with the next message 75.
        ReleaseOutput(client);
        served = false;
      } else if (client->state == kNetClientActive) {
        // Comes before RebuildDisplayList, which may erase clients and so invalidate this pointer.
        FirstPush(client);
      }
    }
    RebuildDisplayList();
  }
  if (served) linkQueue.pop_front();
  int ignored = 0;
  if (!linkQueue.empty()) PostMessage(this, kNetPresenterMsgServeLinks, 0, &ignored, timeout);
  return result;
}

// Two answers are kept apart: -1 as return value is left to a failed start and message 46, while a
// refused message or an array that cannot be read returns 1 with *result at -1.
int CLWSA_NetPresenter::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                      intptr_t parameter) {
  if (newCycle != 0) {
    if (LoadStep() != 0) return 1;
    if (StartPresenter(error) != 1) return -1;
    NextStep();
    return 1;
  }
  switch (code) {
    case kNetPresenterMsgPresentation: {
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      if (completion == nullptr || completion->payload == nullptr) {
        *result = 0;
        return 1;
      }
      SLWNetPresentationView view;
      if (ParsePresentationMessage(completion->payload, completion->payloadSize, &view, error) !=
              1 ||
          ApplyMessage(view, error) != 1) {
        // A message refused whole is the peer's fault: the answer says so, the presenter goes on.
        *result = -1;
        return 1;
      }
      *result = 1;
      return 1;
    }
    case kNetPresenterMsgContentInfo: {
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      auto* target = completion != nullptr
                         ? static_cast<lw::SLWDisplayContentEntryArray*>(completion->payload)
                         : nullptr;
      *result = CollectContentInfo(target);
      return 1;
    }
    case kNetPresenterMsgServeLinks:
      *result = ServeLinkQueue(error);
      return 1;
    case kNetPresenterMsgPush:
      // Cleared before the push, since PushDirtyClients may queue message 77 again for a busy
      // output, and clearing afterwards would drop that mark.
      bPushPending = 0;
      *result = PushDirtyClients();
      return 1;
    case kNetPresenterMsgPeerGone:
    case kNetPresenterMsgPeerReady:
    case kNetPresenterMsgPeerConfirmed:
      *result = OnPeerMessage(code, static_cast<int32_t>(parameter));
      return 1;
    case kNetPresenterMsgRebuildList:
      // OnLinkedAgentEnded sets bit 0 instead of rebuilding at once, so several ended outputs can
      // share one rebuild.
      if ((servedEntity.state & 1) != 0) RebuildDisplayList();
      servedEntity.state &= ~1;
      return 1;
    case kNetPresenterMsgDevicesChanged:
      if (ReadSharedArray(this, linkResource, kChannelDisplayResources, &vDisplays) != 1) {
        *result = -1;
        return 1;
      }
      RebuildDisplayList();
      return 1;
    case kNetPresenterMsgCompoundsChanged:
    case 84:
      if (ReadSharedArray(this, linkAbsResource, kChannelCalibCompounds, &vCompounds) != 1) {
        *result = -1;
        return 1;
      }
      RebuildDisplayList();
      return 1;
    case 46:
      *error = 55;
      return -1;
    default:
      return 1;
  }
}

int RegisterNetPresenterClass() {
  SLWAgentClass registered{};
  // Makes registration repeatable: the name must be known with this very constructor. If it is
  // known with another one, RegisterAgentConstructor decides the outcome.
  if (FindAgentClass("CLWSA_NetPresenter", &registered) &&
      registered.construct == &CLWSA_NetPresenter::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWSA_NetPresenter", &CLWSA_NetPresenter::Make, nullptr,
                                  nullptr) == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
