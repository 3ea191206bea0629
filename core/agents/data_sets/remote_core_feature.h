#pragma once
// CLWDS_RemoteCoreFeature (the remote core's name followed by "_RCFEAT"): this core's mirror of
// the agents and interactions of one remote core, as the remote core reports them. The network
// controller owns it and feeds the remote core's events into channels 169 and 170; local agents
// query it through channel 168 and may register a watcher record that collects the changes they
// asked for, each collection announced once with AM_FEATURE_EVENT until the watcher's agent has
// taken it.
//
// Events are written under the controller's exclusive hold; queries run under shared holds,
// except the write forms of operations 5, 6 and 10. Posting AM_FEATURE_EVENT and
// AM_FEATURE_BROADCAST takes the watchers' queue locks inside the data-set hold.
#include <cstdint>
#include <cstring>

#include "core/agents/agent_status.h"
#include "core/agents/data_set.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/mirror_records.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/net_ctrl_records.h"

namespace LWRunTimeEnvironement {

inline constexpr const char* kRemoteCoreFeatureSuffix = "_RCFEAT";

inline constexpr LWDataSetChannel kChannelFeatureQuery = 168;
inline constexpr LWDataSetChannel kChannelFeatureEvent = 169;
inline constexpr LWDataSetChannel kChannelFeatureEventWithPayload = 170;
inline constexpr LWDataSetChannel kChannelFeatureRemoteNumber = 172;

// Event codes (the remote core's window-message codes).
inline constexpr int32_t kFeatureNotifyChanged = 1030;  // raised here by operation 5
inline constexpr int32_t kFeatureInteractionBegin = 1031;
inline constexpr int32_t kFeatureMemberChanged = 1032;
inline constexpr int32_t kFeatureInteractionEnd = 1033;
inline constexpr int32_t kFeatureAgentStarted = 1035;
inline constexpr int32_t kFeatureAgentEnded = 1036;
inline constexpr int32_t kFeatureAgentState1 = 1037;
inline constexpr int32_t kFeatureAgentState2 = 1038;
inline constexpr int32_t kFeatureAgentState3 = 1039;
inline constexpr int32_t kFeatureRequest = 1040;
inline constexpr int32_t kFeatureRequestWithPayload = 1041;
inline constexpr int32_t kFeatureAgentReport = 1070;

// Payload sizes: a behaviour request in the remote core's (32-bit) layout, an agent report.
inline constexpr uint32_t kRemoteRequestSize = 404;
inline constexpr uint32_t kAgentReportSize = 24;
// Pending code of an interaction whose members still have data on their way.
inline constexpr int32_t kInteractionPending = 75;
// The most members an interaction may announce; a larger count is refused.
inline constexpr int32_t kMostInteractionMembers = 0xFFFF;
inline constexpr int32_t kMostRemoteAgentType = 38;

// Watcher flags.
inline constexpr int32_t kWatchAgentTypes = 0x1;       // agents of the listed types
inline constexpr int32_t kWatchOwnRequesters = 0x2;    // agents whose start request names us
inline constexpr int32_t kWatchPayloadRequests = 0x4;  // requests 1041
inline constexpr int32_t kWatchRequests = 0x8;         // requests 1040

// One event as the network controller hands it over (169), or the head of one with payload
// (170: SLWRemoteCoreEventPayload).
struct SLWRemoteCoreEvent {
  int32_t code = 0;
  int32_t agentNumber = -1;  // the remote agent
  int32_t number = -1;       // interaction number
  int32_t member = -1;       // member index (1032)
  int32_t type = -1;         // interaction type (1031) or agent type (1035)
  int32_t count = 0;         // member count (1031)
  int32_t pendingCount = 0;  // members with pending data (1031)
  int32_t flag = 0;          // 1035: not 0 when the agent really started
  int32_t values[2] = {};    // 1040: the request's first word and the entry's word
};

// Source of channel 170: the event, the payload size, then payloadSize bytes of payload.
struct SLWRemoteCoreEventPayload {
  SLWRemoteCoreEvent event;
  uint32_t payloadSize = 0;
};

struct SLWFeatureAgentEvent;

// What a watcher collected about one interaction of an agent it watches.
struct SLWInteractionEvent {
  SLWFeatureAgentEvent* pNode = nullptr;
  int32_t interactionNumber = -1;
  int32_t interactionType = 44;
  int32_t notify = -1;
  int32_t bChanged = 0;
  int32_t lastEvent = 0;    // 1031 or 1033 (ended)
  uint32_t memberBits = 0;  // bit i: member i changed
  int32_t bNotifyChanged = 0;
  int32_t words[2] = {};
};

// What a watcher collected about one remote agent.
struct SLWFeatureAgentEvent {
  int32_t agentNumber = -1;
  int32_t agentType = -1;
  int32_t bChanged = 0;
  int32_t lastEvent = 0;  // 1035, 1036 or 1070
  int32_t startWord = 0;
  char text[72] = {};
  int32_t sizeWord = 92;
  lw::SLWArray<SLWInteractionEvent> interactions;
  SLWFeatureAgentEvent* next = nullptr;
  SLWFeatureAgentEvent* previous = nullptr;
};

// A request a watcher collected: the event code, the request (the payload, or the empty form
// carrying the event's first value) and the event's second value.
struct SLWFeatureRequest {
  int32_t code = 0;
  SLWUMA_BehaviourRequest request;
  int32_t word = 0;
};

// A watcher record. The registering agent allocates it with new; once registered the data set
// owns it. Its agent reads the record through operation 6 and takes and clears what it collected
// (TakeCollected) while it holds the data set.
struct SLWFeatureWatcher {
  CLWAgent* pAgent = nullptr;
  int32_t agentNumber = -1;  // the watching agent's entity id, set at registration
  int32_t fFlags = 0;
  int32_t bPosted = 0;  // 1 while an AM_FEATURE_EVENT is outstanding
  int32_t word = 0;
  lw::SLWArray<int32_t, lw::ZeroFilledValues<int32_t>> types;
  lw::SLWList<SLWFeatureAgentEvent> agentEvents;
  lw::SLWArray<SLWFeatureRequest> requests;
  SLWFeatureWatcher* next = nullptr;
  SLWFeatureWatcher* previous = nullptr;

  SLWFeatureWatcher() {
    types.Init();
    requests.Init();
  }
  SLWFeatureWatcher(const SLWFeatureWatcher&) = delete;
  SLWFeatureWatcher& operator=(const SLWFeatureWatcher&) = delete;

  bool IsValid() const { return pAgent != nullptr && fFlags != 0; }
  // Empties the agent events and requests and clears the posted flag, so that the next change
  // is announced again.
  void TakeCollected() {
    agentEvents.Clear();
    requests.count = 0;
    bPosted = 0;
  }
  // Clears what was collected but keeps what is still going on: the posted flag 0; in every
  // changed agent event the changed flag and last event 0, its ended interactions (changed, last
  // event 1033) removed after both their numbers become -1, and the other changed interactions'
  // collected words cleared; the requests emptied.
  void Clear();
  // Frees the types, agent events and requests and resets the header (no owner, number -1).
  void Release();
  // 1 when the record has no owner, or neither flags, types nor requests.
  int IsEmpty() const;
};

// The registration record the internal management data sets exchange through channel 168: the
// watcher, one node per peer agent, and the peer's interaction entries.
using SLWInternRegistration = SLWFeatureWatcher;
using SLWInternRegistrationNode = SLWFeatureAgentEvent;

// The operations of channel 168's query.
enum ELWFeatureQuery : int32_t {
  kFeatureQueryAgentsOfType = 1,      // the remote numbers of the agents of agentType
  kFeatureQuerySessionAgents = 2,     // those of the agents of types 5 to 10
  kFeatureQueryInteractions = 3,      // the interaction numbers of agentNumber
  kFeatureQueryInteraction = 4,       // one interaction's description
  kFeatureQueryNotify = 5,            // an interaction's notify word
  kFeatureQueryWatcher = 6,           // the caller's watcher record (write: register it)
  kFeatureQueryBroadcast = 7,         // message to every other watcher
  kFeatureQueryTaskEntriesOfType = 8, // the task entries of the agents of agentType
  kFeatureQueryTaskEntry = 9,         // one agent's task entry
  kFeatureQueryAgentMode = 10,        // one agent's mode word
};

// True when two core names of the feature records (72 characters) are the same.
inline bool SameRemoteCoreName(const char* a, const char* b) {
  return std::strncmp(a, b, lw::kRemoteCoreNameLength) == 0;
}

// Whether a task entry of the mirror (query 9) stands for an agent that agent requester of the
// core named core started there: asked for by a network peer (the start word 2) of that name,
// the requester's id its owner.
bool IsTaskStartedBy(const lw::SLWTaskEntry& entry, int32_t requester, const char* core);

// The record of channels 168 and 172.
struct SLWFeatureQuery {
  int32_t operation = 0;
  int32_t agentType = -1;  // channel 172: the local number asked for
  int32_t agentNumber = -1;
  int32_t interactionNumber = -1;
  int32_t word = 0;
  int32_t qResults = 0;     // out
  uint32_t bufferSize = 0;  // bytes
  void* pBuffer = nullptr;
};

// The watcher record a locked feature data set keeps for agent (query 6 read through channel
// 168); null when it keeps none or the read fails.
SLWFeatureWatcher* ReadFeatureWatcher(CLWDataSet* feature, CLWAgent* agent);

// The description of the first of the remote agent's interactions (among its first eight) that
// is of the given type, read from a locked feature data set; false when there is none.
bool FindRemoteInteraction(CLWDataSet* feature, CLWAgent* reader, int32_t agentNumber,
                           int32_t interactionType, lw::SLWInteractionDesc* found);

// A remote number and the local entity id given to it.
struct SLWNumberPair {
  int32_t remote = -1;
  int32_t local = -1;
};

class CLWDS_RemoteCoreFeature : public CLWDataSet {
 public:
  lw::SLWList<SLWRemoteTaskNode> agents;
  lw::SLWList<SLWRemoteFeatureNode> interactions;
  lw::SLWList<SLWFeatureWatcher> watchers;
  lw::SLWArray<SLWNumberPair> pairs;  // room for 5; never shrinks while the data set lives

  CLWDS_RemoteCoreFeature();
  ~CLWDS_RemoteCoreFeature() override;

  // Frees the agents, interactions, watchers and number pairs. (Halting keeps everything.)
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  int Query(SLWFeatureQuery* query, CLWAgent* caller, bool write);
  int RegisterWatcher(SLWFeatureWatcher** slot, CLWAgent* writer);
  int Event(const SLWRemoteCoreEvent& event, const uint8_t* payload, uint32_t payloadSize);
  int InteractionBegins(const SLWRemoteCoreEvent& event);
  int MemberChanged(const SLWRemoteCoreEvent& event);
  int InteractionEnds(const SLWRemoteCoreEvent& event);
  int AgentStarted(const SLWRemoteCoreEvent& event, const uint8_t* payload, uint32_t payloadSize);
  int AgentEnded(const SLWRemoteCoreEvent& event);
  int AgentState(const SLWRemoteCoreEvent& event);
  int Request(const SLWRemoteCoreEvent& event, const uint8_t* payload, uint32_t payloadSize);
  int AgentReport(const SLWRemoteCoreEvent& event, const uint8_t* payload, uint32_t payloadSize);

  SLWRemoteTaskNode* FindAgent(int32_t number) const;
  SLWRemoteTaskNode* FindAgentForEvent(const SLWRemoteCoreEvent& event) const;
  SLWRemoteFeatureNode* FindInteraction(int32_t number) const;
  SLWFeatureWatcher* FindWatcher(const CLWAgent* agent) const;
  // The local number of a remote number, drawn from the core's id pool the first time; -1 for
  // a negative number, -2 when no id or no room could be had.
  int32_t LocalNumberOf(int32_t remote);

  // Watcher collection: 1, 0 when memory ran out for some watcher (what was collected stays).
  int TellAgentEvent(int32_t code, SLWRemoteTaskNode& agent);
  int TellInteractionEvent(int32_t code, int32_t agentNumber, int32_t number, int32_t type,
                           int32_t notify, uint32_t memberBits);
  int TellRequest(int32_t code, const SLWFeatureRequest& request);
  void Announce(SLWFeatureWatcher* watcher);
};

}  // namespace LWRunTimeEnvironement
