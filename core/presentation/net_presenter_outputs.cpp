// The network presenter's outputs for this PC's displays: the output agent made (or shared) for
// a linked display, set up once it is the presenter's, and the peer messages that tell the
// presenter when an output agent became its own, was confirmed or went away.
#include <algorithm>
#include <cstring>

#include "core/agents/agent_messages.h"
#include "core/agents/controller_stack.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/presentation/display_output_setup.h"
#include "core/presentation/net_presenter.h"
#include "core/runtime/display/view_plane.h"
#include "platform/display/monitor_from_window.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

// Entity types of display outputs: only the Direct3D output takes the parameters.
constexpr int32_t kTypeImgDisplay = 3;
constexpr int32_t kTypeDxDisplay = 4;
// The wait before an output agent that is not in the registry yet is looked for again.
constexpr uint32_t kRetryDelayMs = 100;
// An output opens in a window of this size before it claims its display.
constexpr int32_t kOutputWidth = 640;
constexpr int32_t kOutputHeight = 480;
// The view bits of a display that shares the monitor of the front end's window.
constexpr uint32_t kViewFrontendMonitorFlag = 0x40;
constexpr int32_t kViewFrontendMonitorMode = 0x1;
// The monitor rule that leaves a display on the front end's monitor as it is.
constexpr int32_t kMonitorRuleIgnore = 2;
// One entry of an output's content information.
// The role word of an output shared through the root scheduler.
constexpr int32_t kRoleNetPresenter = 3;

// A display whose output is being handed to the presenter: announced, or confirmed.
bool HandOverUnderWay(const SLWNetDisplayClient& client) {
  return client.state == kNetClientAnnounced || client.state == kNetClientConfirmed;
}

const lw::SLWDeviceInfo* FindDisplay(const DeviceInfoArray& displays, int32_t resID) {
  for (int32_t i = 0; i < displays.count; ++i) {
    if (displays.data[i].resID == resID) return &displays.data[i];
  }
  return nullptr;
}

}  // namespace

int CLWSA_NetPresenter::SetUpOutputDefaults() {
  viewTemplate.Reset();
  viewTemplate.fFlags = 3;
  viewTemplate.tMode = 3;
  frontendMonitor = 0;
  lwos::HWND frontend = nullptr;
  if (core != nullptr && core->frontend.GetFrontendWindow(&frontend, nullptr, timeout) == 1 &&
      frontend != nullptr) {
    frontendMonitor =
        lwos::display::MonitorFromWindow(frontend, lwos::display::MONITOR_DEFAULTTONEAREST);
  }
  if (core == nullptr || core->frontend.GetDx9Param(&dxParam, timeout) != 1) dxParam.Reset();
  // The master's pictures fill the output: no perspective, no overlay statistics.
  dxParam.contentFlags = 0;
  dxParam.bOverlayFonts = 1;
  dxParam.bShowStatistics = 0;
  dxParam.bResetStatistics = 1;
  dxParam.qIntervalWindow = 39;
  dxParam.SetOpaqueColor(0, 0, 0);
  lw::InitViewPlaneParams(&dxParam.viewParams);
  return 1;
}

int CLWSA_NetPresenter::AnnounceOutput(int32_t agentId, int* error) {
  SLWDataSetHold hold;
  if (dsManageIntern == nullptr || hold.Lock(dsManageIntern, true, this, timeout) != 1) {
    *error = lw::kErrDataSetBusy;
    return -1;
  }
  SLWHandOverRequest request;
  request.idAgent = agentId;
  request.pRequester = this;
  request.words[0] = 0;
  request.words[1] = kRoleNetPresenter;
  request.words[2] = 1;
  if (dsManageIntern->WriteLocked(this, kChannelHandOverRequest, &request) != 1) {
    *error = lw::kErrDataSetBusy;
    return -1;
  }
  hold.Unlock(true);
  return 0;
}

int CLWSA_NetPresenter::LinkOwnDisplay(SLWNetDisplayClient* client, int* error) {
  const lw::SLWDeviceInfo* device = FindDisplay(vDisplays, client->number);
  if (device == nullptr) {
    *error = kErrNetNoDevice;
    return -1;
  }
  client->rDimX = device->rDimX;
  client->rDimY = device->rDimY;
  client->rDimW = device->rDimW;
  client->rDimH = device->rDimH;
  std::memcpy(client->name, device->orgDescStr, sizeof(client->name));
  client->name[259] = 0;
  client->view = viewTemplate;
  client->view.iDisplay = client->number;
  client->view.iWords[0] = 0;
  client->view.iWords[1] = 0;
  client->view.iWords[2] = kOutputWidth;
  client->view.iWords[3] = kOutputHeight;
  if (iMonitorRule != kMonitorRuleIgnore && frontendMonitor != 0 &&
      static_cast<uint32_t>(device->iWord0) == frontendMonitor) {
    client->view.fFlags |= kViewFrontendMonitorFlag;
    client->view.tMode |= kViewFrontendMonitorMode;
  }
  if (tOutputMode != 2) {
    *error = kErrNetNoOutput;
    return -1;
  }
  CLWIAP_DxDisplay param;
  param.view = client->view;
  param.dxParam = dxParam;
  // Another scheduler may be handed the output (OnClientLinkRequest lets it go).
  param.fControllerFlags = kControllerLetsTakeOver;
  int32_t agentId = -1;
  int made = CreateDxDisplayAgent(&param, linkResource, true, &agentId, error);
  if (made < 0 || agentId < 0) {
    *error = kErrNetNoOutput;
    return -1;
  }
  client->idOutputAgent = agentId;
  CLWAgent* agent = core->deviceAgentRegistry.FindById(agentId, timeout, nullptr);
  if (agent == nullptr) {
    if (client->state == kNetClientNew) {
      client->iRetries = 0;
      client->state = kNetClientWaiting;
    }
    if (client->iRetries >= kMaxOutputTries) {
      *error = kErrNetOutputMissing;
      return -1;
    }
    lwos::Sleep(kRetryDelayMs);
    ++client->iRetries;
    *error = kErrNetOutputMissing;
    return 0;
  }
  client->pOutputAgent = agent;
  client->pOutputDataSet = nullptr;
  core->dataSetRegistry.FindByName(agent->name, &client->pOutputDataSet, timeout, nullptr);
  if (client->pOutputDataSet == nullptr) {
    *error = kErrNetOutputMissing;
    return -1;
  }
  client->idOutputDataSet = client->pOutputDataSet->entityId;
  *error = 0;
  if (made == 1) {
    // A new output of its own: set up at once.
    if (!CheckOutput(client)) {
      *error = kErrNetNoOutput;
      return -1;
    }
    return 1;
  }
  // An output another controller holds: the root scheduler hands it over, and the framework
  // then tells (messages 61 and 60).
  if (AnnounceOutput(agentId, error) != 0) return -1;
  client->state = kNetClientAnnounced;
  return 0;
}

bool CLWSA_NetPresenter::CheckOutput(SLWNetDisplayClient* client) {
  CLWAgent* agent = client->pOutputAgent;
  CLWDataSet* set = client->pOutputDataSet;
  if (agent == nullptr || set == nullptr ||
      (agent->type != kTypeDxDisplay && agent->type != kTypeImgDisplay)) {
    return false;
  }
  SLWDisplayOutputSetup setup;
  setup.view = client->view;
  setup.viewWordsFromSetup = true;
  setup.clearRenderClaim = true;
  setup.dxParam = agent->type == kTypeDxDisplay ? &dxParam : nullptr;
  if (ConfigureDisplayOutput(this, set, setup) != 1) return false;
  client->state = kNetClientActive;
  return true;
}

void CLWSA_NetPresenter::WriteAwaitedViewMode(SLWNetDisplayClient* client) {
  if (client->kind != kNetDisplayOwn) return;
  // Written as a change of its own: an output handed over from another presenter takes a new
  // content level only from a change of its view record. An output that cannot take it now is
  // ending under the presenter: the mode then stays for the output its display is linked to
  // again.
  const int32_t awaited = content.TakeAwaitedViewMode(client->number);
  if (awaited >= 0 && WriteViewMode(client, awaited) < 0) {
    content.AwaitViewMode(client->number, awaited);
  }
}

SLWNetDisplayClient* CLWSA_NetPresenter::ClientOfAgent(int32_t agentId) {
  if (agentId < 0) return nullptr;
  for (SLWNetDisplayClient& c : content.clients) {
    if (c.idOutputAgent == agentId) return &c;
  }
  return nullptr;
}

void CLWSA_NetPresenter::ReleaseOutput(SLWNetDisplayClient* client) {
  if (client->idOutputAgent >= 0) peers.DetachAgent(client->idOutputAgent, timeout);
  client->idOutputAgent = -1;
  client->idOutputDataSet = -1;
  client->pOutputAgent = nullptr;
  client->pOutputDataSet = nullptr;
}

void CLWSA_NetPresenter::RemoveClient(int32_t number, int32_t kind) {
  SLWNetDisplayClient* client = content.FindClient(number, kind);
  if (client == nullptr) return;
  if (kind == kNetDisplayOwn) content.awaitedViewModes.erase(number);
  ReleaseOutput(client);
  content.ReleaseClientSlot(*client);
  std::erase_if(content.clients, [&](const SLWNetDisplayClient& c) {
    return c.number == number && c.kind == kind;
  });
}

void CLWSA_NetPresenter::RemoveClientOfAgent(int32_t agentId) {
  if (SLWNetDisplayClient* c = ClientOfAgent(agentId)) RemoveClient(c->number, c->kind);
}

int CLWSA_NetPresenter::OnPeerMessage(int32_t code, int32_t agentId) {
  if (LoadStep() < 1) return 1;
  int32_t index = -1;
  const bool peer = peers.FindPeer(agentId, &index);
  SLWNetDisplayClient* client = ClientOfAgent(agentId);
  switch (code) {
    case kNetPresenterMsgPeerGone:
      if (client != nullptr) {
        // A hand-over that did not come through (the root scheduler refused it, or the output
        // went away before it was this presenter's): the master linked the display and asks
        // for no link again, so the link is served again, which makes a new output once that
        // one is gone.
        if (HandOverUnderWay(*client)) {
          LinkAgainWithoutOutput(client, peer);
        } else {
          RemoveClient(client->number, client->kind);
        }
        RebuildDisplayList();
      } else if (peer) {
        peers.DetachAgent(agentId, timeout);
      }
      return 1;
    case kNetPresenterMsgPeerReady: {
      if (client != nullptr) {
        const int32_t before = client->state;
        if (CheckOutput(client)) {
          if (client->state != before) RebuildDisplayList();
          FirstPush(client);
          return 1;
        }
        // Taken off the client first: the peer entry goes below. An output handed over that
        // cannot be set up is ending with the scheduler that held it: the display is linked
        // again, as when the hand-over is refused.
        if (HandOverUnderWay(*client)) {
          LinkAgainWithoutOutput(client, false);
        } else {
          client->idOutputAgent = -1;
          RemoveClient(client->number, client->kind);
        }
        RebuildDisplayList();
      }
      if (peers.FindPeer(agentId, &index)) peers.DetachAgent(agentId, timeout);
      return 1;
    }
    case kNetPresenterMsgPeerConfirmed:
      if (peer && client != nullptr) {
        peers.peers.data[index].bSecond = 1;
        if (client->state < kNetClientConfirmed) {
          client->state = kNetClientConfirmed;
          RebuildDisplayList();
        }
      } else if (peer) {
        peers.DetachAgent(agentId, timeout);
      } else if (client != nullptr) {
        client->idOutputAgent = -1;
        RemoveClient(client->number, client->kind);
        RebuildDisplayList();
      }
      return 1;
    default:
      return 1;
  }
}

int CLWSA_NetPresenter::OnLinkedAgentEnded(CLWAgent* agent) {
  if (agent == nullptr) return 1;
  SLWNetDisplayClient* client = ClientOfAgent(agent->entityId);
  if (client == nullptr) return 1;
  // The agent is gone from the peer list already.
  LinkAgainWithoutOutput(client, false);
  servedEntity.state |= 1;
  return 1;
}

void CLWSA_NetPresenter::LinkAgainWithoutOutput(SLWNetDisplayClient* client, bool peerKept) {
  // The level the master chose for it: one still waiting for the output, else the output's.
  int32_t viewMode =
      client->kind == kNetDisplayOwn ? content.TakeAwaitedViewMode(client->number) : -1;
  if (viewMode < 0) viewMode = client->view.iWords[4];
  const SLWNetLinkedDisplay lost{client->number, client->kind, client->state, viewMode};
  if (!peerKept) client->idOutputAgent = -1;
  RemoveClient(client->number, client->kind);
  LinkAgain(lost);
}

bool CLWSA_NetPresenter::LinkAgain(const SLWNetLinkedDisplay& client) {
  // An output handed to this presenter can still end with the scheduler that held it before,
  // while that one is being stopped: once it is the presenter's, or while the hand-over is on
  // its way (announced or confirmed). The master linked the display and never let it go, and
  // asks for no link again: the link is served again, which makes a new output. A display
  // handed on to another scheduler (linked) is that one's.
  const bool linkedHere = client.state == kNetClientAnnounced ||
                          client.state == kNetClientConfirmed || client.state == kNetClientActive;
  if (LoadStep() < 1 || client.kind != kNetDisplayOwn || !linkedHere ||
      linkQueue.size() >= kMaxQueuedLinks) {
    return false;
  }
  SLWNetLinkRequest request{};
  request.number = client.number;
  request.kind = client.kind;
  request.operation = 1;
  request.bLink = 1;
  try {
    int32_t& tries = relinkedDisplays[client.number];
    if (tries >= kMaxOutputTries) return false;
    ++tries;
    linkQueue.push_back(request);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The new output opens at the level the master chose for this one.
  if (client.viewMode != 0) content.AwaitViewMode(client.number, client.viewMode);
  int ignored = 0;
  if (linkQueue.size() == 1) PostMessage(this, kNetPresenterMsgServeLinks, 0, &ignored, timeout);
  return true;
}

int CLWSA_NetPresenter::OnClientLinkRequest(int32_t* keepValue, int32_t interfaceAgentId,
                                            int* error) {
  (void)keepValue;
  SLWNetDisplayClient* client = ClientOfAgent(interfaceAgentId);
  if (LoadStep() < 1 || client == nullptr || client->state != kNetClientActive) {
    if (error != nullptr) *error = kErrNetLinkRefused;
    return -1;
  }
  client->state = kNetClientLinked;
  RebuildDisplayList();
  if (error != nullptr) *error = 0;
  return 1;
}

int CLWSA_NetPresenter::OnClientLinked(int32_t peerIndex, int32_t) {
  CLWAgent* agent = nullptr;
  if (peerIndex >= 0 && peerIndex < peers.peers.count) {
    agent = static_cast<CLWAgent*>(peers.peers.data[peerIndex].entity);
  }
  if (LoadStep() < 1 || agent == nullptr || ClientOfAgent(agent->entityId) == nullptr) return -1;
  int error = 0;
  return PostMessage(this, kNetPresenterMsgPeerReady, agent->entityId, &error, timeout) == 1 ? 1
                                                                                             : -1;
}

int CLWSA_NetPresenter::OnClientUnlinked(int32_t peerIndex, int32_t) {
  if (peerIndex >= 0 && peerIndex < peers.peers.count) {
    auto* agent = static_cast<CLWAgent*>(peers.peers.data[peerIndex].entity);
    if (agent != nullptr) {
      PostMessage(this, kNetPresenterMsgPeerGone, agent->entityId, nullptr, timeout);
    }
  }
  return 1;
}

int CLWSA_NetPresenter::CollectContentInfo(lw::SLWDisplayContentEntryArray* target) {
  if (target == nullptr || LoadStep() != 1) return 0;
  target->count = 0;
  bool collected = false;
  for (const SLWNetDisplayClient& c : content.clients) {
    if (c.kind != kNetDisplayOwn || c.state != kNetClientActive || c.pOutputAgent == nullptr) {
      continue;
    }
    lw::SLWDisplayContentEntry entry{};
    if (SendRequest(c.pOutputAgent, kAgentMsgContentInfo, &entry, timeout) != 1 ||
        target->PushBack(entry) != 1) {
      return -1;
    }
    collected = true;
  }
  return collected ? 1 : 0;
}

int CLWSA_NetPresenter::WriteViewMode(SLWNetDisplayClient* client, int32_t mode) {
  CLWDataSet* set = client->pOutputDataSet;
  SLWDataSetHold hold;
  if (set == nullptr || hold.Lock(set, true, this, timeout) != 1) return -1;
  SLWDisplayViewRecord record;
  if (set->ReadLocked(this, kChannelDisplayView, &record) != 1) return -1;
  if (record.initial.iWords[4] == mode) {
    hold.Unlock(false);
    return 0;
  }
  record.initial.iWords[4] = mode;
  if (set->WriteLocked(this, kChannelDisplayView, &record) != 1) return -1;
  client->view.iWords[4] = mode;
  hold.Unlock(true);
  return 1;
}

}  // namespace LWRunTimeEnvironement
