// The agents this presenter has on the other cores of a super compound: the network presenter
// each core shows its displays through, found among the core's agents or started there, and the
// core's reports of the agents started and ended for this presenter, which the teardown stops.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/agents/agent_status.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/api/core_runtime.h"
#include "core/presentation/net_presenter.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/interaction_desc.h"

namespace LWRunTimeEnvironement {
namespace {

// The network presenter's agent type and the behaviour request that starts one.
constexpr int32_t kNetPresenterType = 22;
constexpr int32_t kCategoryStartScheduler = 2;
constexpr int32_t kCodeNetPresenter = 22;
constexpr int32_t kCoreCmdStart = kNetCtrlForwardRequest;
// An agent another core started at this core's request names this core as a network peer.
constexpr int32_t kOriginNetworkPeer = 2;
constexpr int32_t kMostAgentsOfType = 64;
constexpr int kErrNotSent = 105;
// The network presenter's display list: member 1 (control type 34) of its interaction, read
// through the controller's command 18; the answer is the request's head, then the control
// block's 20-byte head and its buffers.
constexpr int32_t kDisplayListMember = 1;
constexpr int32_t kDisplayListType = 34;
constexpr int32_t kCoreCmdReadDisplays = kNetCtrlReadInteraction;
constexpr uint32_t kLeastDisplaysReply = sizeof(SLWNetMirrorHeader) + 20;

}  // namespace

bool CLWSA_Presenter::StartedForThisPresenter(int32_t startWord, const char* name,
                                              int32_t requester) const {
  return startWord == kOriginNetworkPeer && bCoreName != 0 && SameRemoteCoreName(name, coreName) &&
         requester == entityId;
}

int32_t CLWSA_Presenter::LookUpNetPresenter(const SLWPresenterCoreNode& node) {
  // The task entries fit on the stack, so nothing is allocated while the mirror is held.
  lw::SLWTaskEntry entries[kMostAgentsOfType];
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core == nullptr || node.idFeatureDataSet < 0 ||
      core->dataSetRegistry.LockById(node.idFeatureDataSet, this, false, &feature, timeout,
                                     &err) != 1) {
    return -1;
  }
  SLWFeatureQuery query;
  query.operation = kFeatureQueryTaskEntriesOfType;
  query.agentType = kNetPresenterType;
  query.bufferSize = sizeof entries;
  query.pBuffer = entries;
  const bool read = feature->ReadLocked(this, kChannelFeatureQuery, &query) == 1;
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  if (!read) return -1;
  const int32_t count = std::clamp(query.qResults, 0, kMostAgentsOfType);
  for (int32_t i = 0; i < count; ++i) {
    SLWRemoteTaskNode agent;
    agent.entry = entries[i];
    agent.entry.name[sizeof agent.entry.name - 1] = 0;
    if (StartedForThisPresenter(agent.StartWord(), agent.entry.name, agent.Requester())) {
      return agent.RemoteNumber();
    }
  }
  return -1;
}

void CLWSA_Presenter::KeepRemoteAgent(SLWPresenterCoreNode* node, int32_t id, int32_t kind) {
  const auto known = std::find_if(node->remoteAgents.begin(), node->remoteAgents.end(),
                                  [&](const auto& agent) { return agent.first == id; });
  if (known == node->remoteAgents.end()) {
    try {
      node->remoteAgents.emplace_back(id, kind);
    } catch (const std::bad_alloc&) {
      // Out of memory: the teardown cannot stop this agent.
    }
  }
  if (kind == kNetPresenterType && node->idNetPresenter < 0) node->idNetPresenter = id;
}

int CLWSA_Presenter::FindNetPresenter(int* error) {
  if (iLoopIndex < 0 || iLoopIndex >= static_cast<int32_t>(coreNodes.size())) return 1;
  SLWPresenterCoreNode& node = coreNodes[iLoopIndex];
  // This core shows its own displays of the compound through its own outputs.
  if (node.bLocal != 0 || node.bConnected == 0 || node.bNetPresenterLinked != 0) return 1;
  if (node.idNetPresenter < 0) {
    const int32_t found = LookUpNetPresenter(node);
    if (found < 0) return StartNetPresenter(&node, error);
    KeepRemoteAgent(&node, found, kNetPresenterType);
  }
  // Its display list is read once its interaction is there (the core reports its begin).
  if (node.bDisplaysAsked != 0 || ReadNetPresenterEntry(&node) != 1) return 0;
  if (AskNetPresenterDisplays(&node) != 1) {
    if (error != nullptr) *error = kErrNotSent;
    return -1;
  }
  return 0;
}

int CLWSA_Presenter::StartNetPresenter(SLWPresenterCoreNode* node, int* error) {
  // Asked once; the core's report of the presenter it started moves the set-up on.
  if (node->pendingCommand == kCoreCmdStart) return 0;
  SLWUMA_BehaviourRequest request;
  request.category = kCategoryStartScheduler;
  request.code = kCodeNetPresenter;
  request.target = -1;
  request.params[1] = 1;
  request.extra[0] = node->bLocal;
  request.idRequester = entityId;
  uint8_t wire[kRemoteRequestSize];
  BehaviourRequestToWire(request, wire);
  if (SendCoreRequest(kCoreCmdStart, node->name, 1, wire, sizeof wire) != 1) {
    if (error != nullptr) *error = kErrNotSent;
    return -1;
  }
  node->pendingCommand = kCoreCmdStart;
  return 0;
}

int CLWSA_Presenter::ReadNetPresenterEntry(SLWPresenterCoreNode* node) {
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core == nullptr || node->idNetPresenter < 0 || node->idFeatureDataSet < 0 ||
      core->dataSetRegistry.LockById(node->idFeatureDataSet, this, false, &feature, timeout,
                                     &err) != 1) {
    return 0;
  }
  lw::SLWInteractionDesc desc;
  const int found =
      FindRemoteInteraction(feature, this, node->idNetPresenter, kNetPresenterInteraction, &desc)
          ? 1
          : 0;
  if (found == 1) {
    node->iNetInteraction = desc.iInteraction;
    node->qNetMembers = desc.qMembers;
  }
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  return found;
}

int CLWSA_Presenter::AskNetPresenterDisplays(SLWPresenterCoreNode* node) {
  SLWNetMirrorHeader header;
  header.interactionType = kNetPresenterInteraction;
  header.remoteInteraction = node->iNetInteraction;
  header.remoteOwner = node->idNetPresenter;
  header.memberCount = node->qNetMembers;
  header.memberIndex = kDisplayListMember;
  header.memberType = kDisplayListType;
  std::memcpy(header.remoteCore, node->name, sizeof header.remoteCore);
  if (SendCoreRequest(kCoreCmdReadDisplays, node->name, 1, &header, sizeof header) != 1) return 0;
  node->bDisplaysAsked = 1;
  return 1;
}

int CLWSA_Presenter::OnNetPresenterDisplays(SLWPresenterCoreNode* node, int32_t status,
                                            const uint8_t* payload, uint32_t size, int* error) {
  const bool awaited = LoadStep() == kStepNetPresenters && iLoopIndex >= 0 &&
                       iLoopIndex < static_cast<int32_t>(coreNodes.size()) &&
                       &coreNodes[iLoopIndex] == node;
  node->bDisplaysAsked = 0;
  if (status != 0 || size < kLeastDisplaysReply) {
    // The set-up cannot go on without the core's displays; a later read may still come.
    if (!awaited) return 1;
    if (error != nullptr) *error = status != 0 ? status : lw::kErrBadArgument;
    return -1;
  }
  SLWNetMirrorHeader header;
  std::memcpy(&header, payload, sizeof header);
  // An answer for a presenter or member this node no longer waits for.
  if (header.remoteOwner != node->idNetPresenter || header.memberIndex != kDisplayListMember) {
    return 1;
  }
  try {
    node->netDisplayList.assign(payload + sizeof header, payload + size);
  } catch (const std::bad_alloc&) {
    if (error != nullptr) *error = lw::kErrArrayGrowFailed;
    return -1;
  }
  node->bNetPresenterLinked = 1;
  if (!awaited) return 1;
  node->pendingCommand = -1;
  SetStep(kStepRemoteDisplays);
  return RunSteps(AM_NETQUEUE, error);
}

bool CLWSA_Presenter::ApplyCoreAgentEvents(SLWPresenterCoreNode* node,
                                           const std::vector<SLWCoreAgentEvent>& events) {
  bool displaysChanged = false;
  for (const SLWCoreAgentEvent& event : events) {
    if (!StartedForThisPresenter(event.startWord, event.name, entityId)) continue;
    if (event.lastEvent == kFeatureAgentStarted) {
      KeepRemoteAgent(node, event.agentNumber, event.agentType);
    } else if (event.lastEvent == kFeatureAgentEnded) {
      std::erase_if(node->remoteAgents,
                    [&](const auto& agent) { return agent.first == event.agentNumber; });
      if (node->idNetPresenter == event.agentNumber) ForgetNetPresenter(node);
      continue;
    }
    displaysChanged = displaysChanged ||
                      (event.displaysChanged && event.agentNumber == node->idNetPresenter);
  }
  // A display list that changed is read again (its interaction looked up anew).
  if (displaysChanged && ReadNetPresenterEntry(node) == 1) AskNetPresenterDisplays(node);
  return LoadStep() == kStepNetPresenters && iLoopIndex >= 0 &&
         iLoopIndex < static_cast<int32_t>(coreNodes.size()) && &coreNodes[iLoopIndex] == node;
}

void CLWSA_Presenter::ForgetNetPresenter(SLWPresenterCoreNode* node) {
  node->idNetPresenter = -1;
  node->iNetInteraction = -1;
  node->qNetMembers = 0;
  node->bNetPresenterLinked = 0;
  node->bDisplaysAsked = 0;
  node->netDisplayList.clear();
}

}  // namespace LWRunTimeEnvironement
