/*
 * Mirrors the agents and interactions of a remote core and tells local watchers when they change.
 * Incoming events update the agent and interaction lists first, then are collected in the records
 * of the interested watchers, each of which gets a posted message to come and look. Queries read
 * or change the same lists through one in-out record. A watcher reads its collected changes and
 * calls Clear, which also allows the next message. Numbers of the remote core are paired with
 * local entity ids, kept until release.
 */
#include "core/agents/data_sets/remote_core_feature.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/runtime_services.h"
#include "core/runtime/base/interaction_member_types.h"
#include "core/runtime/records/interaction_desc.h"

namespace LWRunTimeEnvironement {

namespace {

// Byte offsets inside the request payload, taken from the wire layout so that AgentStarted reads
// the fields where the request format puts them.
constexpr size_t kRemoteOriginAt = kWireRequestOriginAt;
constexpr size_t kRemoteOriginNameAt = kWireRequestOriginNameAt;
constexpr size_t kRemoteRequesterAt = kWireRequestRequesterAt;

// Copies the bytes instead of casting the pointer, because a payload offset need not be aligned
// for an int32_t.
int32_t WordAt(const uint8_t* bytes, size_t offset) {
  int32_t value;
  std::memcpy(&value, bytes + offset, sizeof(value));
  return value;
}

// Takes no length, so the caller must first have checked that the payload holds kRemoteRequestSize
// bytes, as Request does.
SLWUMA_BehaviourRequest RequestFromPayload(const uint8_t* payload) {
  return BehaviourRequestFromWire(payload);
}

bool IsAgentType(int32_t type) {
  return type >= 0 && type <= kMostRemoteAgentType;
}

// Bit of a member index: bit i for member i, bit 0 also for member 0 or below, none past 31.
uint32_t MemberBit(int32_t member) {
  // Member 5 gives 32 and member 31 gives 0x80000000. Member 40 gives 0, because shifting a 32-bit
  // value by 32 or more is undefined.
  if (member <= 0) return 1u;
  return member < 32 ? 1u << member : 0u;
}

// How many whole records of `size` bytes fit into the query's buffer.
uint32_t RecordsFitting(const SLWFeatureQuery& query, size_t size) {
  // The division rounds down: a 10-byte buffer has room for two 4-byte numbers. Without a buffer
  // the room is 0, which lets a caller ask for the count alone.
  return query.pBuffer != nullptr ? static_cast<uint32_t>(query.bufferSize / size) : 0u;
}

bool BufferHolds(const SLWFeatureQuery& query, size_t size) {
  return query.pBuffer != nullptr && query.bufferSize >= size;
}

// Runs body, turning exhausted memory into false.
template <typename F>
bool NoThrowAlloc(F body) {
  // Only bad_alloc is caught; another exception would pass through. The callers turn false into
  // their own error result.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// Called once the watcher has read its changes. Ended interactions are removed and the others lose
// their change marks. The agent nodes stay, because TellInteractionEvent reports interactions only
// for agents the watcher already has a node for.
void SLWFeatureWatcher::Clear() {
  // Lets Announce post again; while this flag is set, further events are collected without a
  // message.
  bPosted = 0;
  for (SLWFeatureAgentEvent* node = agentEvents.head; node != nullptr; node = node->next) {
    // An unchanged node can be skipped whole, since TellInteractionEvent marks the node whenever
    // it marks one of its entries.
    if (node->bChanged == 0) continue;
    node->bChanged = 0;
    node->lastEvent = 0;
    for (int32_t i = 0; i < node->interactions.count;) {
      SLWInteractionEvent& entry = node->interactions[i];
      if (entry.bChanged == 0) {
        ++i;
      } else if (entry.lastEvent == kFeatureInteractionEnd) {
        entry.interactionNumber = -1;
        entry.notify = -1;
        // After a removal the index stays, as another entry may now sit there. If the removal
        // fails the index moves on, so the loop still ends.
        if (node->interactions.RemoveAt(i) != 1) ++i;
      } else {
        entry.bChanged = 0;
        entry.lastEvent = 0;
        entry.memberBits = 0;
        entry.bNotifyChanged = 0;
        ++i;
      }
    }
  }
  // The requests are consumed as a whole, unlike interactions, which live on until their end
  // event.
  requests.count = 0;
}

void SLWFeatureWatcher::Release() {
  types.Reserve(0, false);
  agentEvents.Clear();
  requests.Reserve(0, false);
  // Without an agent IsEmpty answers 1, whatever else the record holds.
  pAgent = nullptr;
  agentNumber = -1;
  fFlags = 0;
  bPosted = 0;
  word = 0;
}

int SLWFeatureWatcher::IsEmpty() const {
  // && binds tighter than ||: the record is empty without an agent, or when flags, types and
  // requests are all empty. Collected agent events do not count.
  return pAgent == nullptr || (fFlags == 0 && types.count == 0 && requests.count == 0) ? 1 : 0;
}

CLWDS_RemoteCoreFeature::CLWDS_RemoteCoreFeature() {
  type = kDataSetTypeRemoteCoreFeature;
  pairs.Init();
}

CLWDS_RemoteCoreFeature::~CLWDS_RemoteCoreFeature() {
  // Inside a destructor the call reaches this class's own OnRelease, not one from a derived class.
  OnRelease();
}

int CLWDS_RemoteCoreFeature::OnRelease() {
  agents.Clear();
  interactions.Clear();
  watchers.Clear();
  // With the pairs gone, a remote number seen again later is given a new local id.
  pairs.Reserve(0, false);
  return 1;
}

// --- lookups ---------------------------------------------------------------------------------

SLWRemoteTaskNode* CLWDS_RemoteCoreFeature::FindAgent(int32_t number) const {
  for (SLWRemoteTaskNode* node = agents.head; node != nullptr; node = node->next) {
    if (node->RemoteNumber() == number) return node;
  }
  return nullptr;
}

SLWRemoteTaskNode* CLWDS_RemoteCoreFeature::FindAgentForEvent(
    const SLWRemoteCoreEvent& event) const {
  // A given number decides alone: if no agent has it the result is null, without falling back to
  // the type. Only a negative number selects the first agent of the event's type.
  if (event.agentNumber >= 0) return FindAgent(event.agentNumber);
  for (SLWRemoteTaskNode* node = agents.head; node != nullptr; node = node->next) {
    if (node->AgentType() == event.type) return node;
  }
  return nullptr;
}

SLWRemoteFeatureNode* CLWDS_RemoteCoreFeature::FindInteraction(int32_t number) const {
  for (SLWRemoteFeatureNode* node = interactions.head; node != nullptr; node = node->next) {
    if (node->interactionNumber == number) return node;
  }
  return nullptr;
}

SLWFeatureWatcher* CLWDS_RemoteCoreFeature::FindWatcher(const CLWAgent* agent) const {
  // At most one record per agent is expected, because RegisterWatcher removes the agent's earlier
  // one.
  for (SLWFeatureWatcher* watcher = watchers.head; watcher != nullptr; watcher = watcher->next) {
    if (watcher->pAgent == agent) return watcher;
  }
  return nullptr;
}

// Returns the local id paired with a remote number, creating the pair on first use. A negative
// remote number gives -1, which callers store as a normal value; -2 means that no id could be made
// or remembered. If remote 12 is first paired with id 70, later calls for 12 return 70 again.
int32_t CLWDS_RemoteCoreFeature::LocalNumberOf(int32_t remote) {
  if (remote < 0) return -1;
  for (const SLWNumberPair& pair : pairs) {
    if (pair.remote == remote) return pair.local;
  }
  int32_t id = -1;
  // The id is set to -1 beforehand and tested afterwards, so a call that reports success without
  // delivering an id still counts as a failure.
  if (core == nullptr || NewEntityIdOf(core, &id, timeout) != 1 || id == -1) return -2;
  const bool added = NoThrowAlloc([&] { return pairs.PushBack(SLWNumberPair{remote, id}) == 1; });
  // An id that could not be stored is not handed out, since the next call would create a different
  // one for the same remote number.
  return added ? id : -2;
}

// --- channels --------------------------------------------------------------------------------

int CLWDS_RemoteCoreFeature::ReadChannel(LWDataSetChannel channel, void* destination,
                                         CLWAgent* reader) {
  switch (channel) {
    case kChannelFeatureQuery:
      // A missing record answers 0 on the query channel, while the number channel below answers
      // -1.
      if (destination == nullptr) return 0;
      return Query(static_cast<SLWFeatureQuery*>(destination), reader, false);
    case kChannelFeatureRemoteNumber: {
      if (destination == nullptr) return -1;
      auto* query = static_cast<SLWFeatureQuery*>(destination);
      // The local number comes in through agentType and the remote one goes out through operation;
      // the fields are borrowed for this channel.
      const int32_t local = query->agentType;
      // Set before the search, so a number without a pair comes back unchanged: with the pair {12,
      // 70}, asking for 70 gives 12 and asking for 71 gives 71.
      query->operation = local;
      for (const SLWNumberPair& pair : pairs) {
        if (pair.local == local) {
          query->operation = pair.remote;
          break;
        }
      }
      return 1;
    }
    default:
      return -1;
  }
}

int CLWDS_RemoteCoreFeature::WriteChannel(LWDataSetChannel channel, const void* source,
                                          CLWAgent* writer) {
  switch (channel) {
    case kChannelFeatureQuery:
      if (source == nullptr) return 0;
      // The query record is the caller's in-out record: the results are written back into it.
      return Query(static_cast<SLWFeatureQuery*>(const_cast<void*>(source)), writer, true);
    case kChannelFeatureEvent:
      if (source == nullptr) return 0;
      return Event(*static_cast<const SLWRemoteCoreEvent*>(source), nullptr, 0);
    case kChannelFeatureEventWithPayload: {
      if (source == nullptr) return 0;
      const auto* head = static_cast<const SLWRemoteCoreEventPayload*>(source);
      // The payload lies directly behind the fixed head in the same block, so the writer must
      // supply payloadSize bytes there.
      const auto* payload = reinterpret_cast<const uint8_t*>(head + 1);
      // A size of 0 is passed on as no payload, so the handlers never get a pointer to bytes that
      // do not exist.
      return Event(head->event, head->payloadSize != 0 ? payload : nullptr, head->payloadSize);
    }
    default:
      return -1;
  }
}

// Requires all three: the entry's finalId is the requester, its state word is 2 and its name
// matches the core. A null core name gives false before the comparison.
bool IsTaskStartedBy(const lw::SLWTaskEntry& entry, int32_t requester, const char* core) {
  constexpr int32_t kOriginNetworkPeer = 2;
  return core != nullptr && entry.finalId == requester && entry.state == kOriginNetworkPeer &&
         SameRemoteCoreName(entry.name, core);
}

// Returns the watcher record registered for this agent, or null if there is none or the read
// fails.
SLWFeatureWatcher* ReadFeatureWatcher(CLWDataSet* feature, CLWAgent* agent) {
  SLWFeatureWatcher* own = nullptr;
  SLWFeatureQuery query;
  query.operation = kFeatureQueryWatcher;
  // The buffer receives a pointer to the record, not the record, so its size is that of the
  // pointer.
  query.bufferSize = sizeof own;
  query.pBuffer = &own;
  if (feature == nullptr || feature->ReadLocked(agent, kChannelFeatureQuery, &query) != 1) {
    return nullptr;
  }
  return own;
}

// Works in two steps: first the numbers of the agent's interactions, then the description of each
// until the type matches. Use *found only when the result is true, because each successful look
// overwrites it.
bool FindRemoteInteraction(CLWDataSet* feature, CLWAgent* reader, int32_t agentNumber,
                           int32_t interactionType, lw::SLWInteractionDesc* found) {
  constexpr int32_t kLooked = 8;
  int32_t numbers[kLooked] = {};
  SLWFeatureQuery list;
  list.operation = kFeatureQueryInteractions;
  list.agentNumber = agentNumber;
  list.bufferSize = sizeof numbers;
  list.pBuffer = numbers;
  if (feature == nullptr || feature->ReadLocked(reader, kChannelFeatureQuery, &list) != 1) {
    return false;
  }
  // qResults counts all matches, including those that did not fit. With 11 interactions only 8
  // numbers were written, so the loop must stop at 8.
  const int32_t count = std::clamp(list.qResults, 0, kLooked);
  for (int32_t i = 0; i < count; ++i) {
    SLWFeatureQuery one;
    one.operation = kFeatureQueryInteraction;
    one.interactionNumber = numbers[i];
    one.bufferSize = sizeof *found;
    one.pBuffer = found;
    // The two reads are separate, so an interaction may have ended in between; its read then fails
    // and the search goes on.
    if (feature->ReadLocked(reader, kChannelFeatureQuery, &one) == 1 &&
        found->tInteraction == interactionType) {
      return true;
    }
  }
  return false;
}

// --- queries ---------------------------------------------------------------------------------

int CLWDS_RemoteCoreFeature::Query(SLWFeatureQuery* query, CLWAgent* caller, bool write) {
  // The list operations write as many records as fit but report the full number of matches, so a
  // caller can see that its buffer was too small. Operations on a single item refuse a negative
  // number or a short buffer with 0. The write flag matters only to operations 5, 6 and 10.
  switch (query->operation) {
    case 1:
    case 2: {
      // Operation 1 matches one type and needs it to be valid; operation 2 ignores the type field
      // and takes the range 5 to 10.
      const bool byType = query->operation == 1;
      if (byType && !IsAgentType(query->agentType)) return 0;
      const uint32_t room = RecordsFitting(*query, sizeof(int32_t));
      uint32_t found = 0;
      for (SLWRemoteTaskNode* node = agents.head; node != nullptr; node = node->next) {
        const int32_t agentType = node->AgentType();
        const bool match =
            byType ? agentType == query->agentType : agentType >= 5 && agentType <= 10;
        if (!match) continue;
        // With three matches and an 8-byte buffer, two numbers are written and qResults becomes 3.
        if (found < room) {
          const int32_t number = node->RemoteNumber();
          std::memcpy(static_cast<uint8_t*>(query->pBuffer) + found * sizeof(int32_t), &number,
                      sizeof(number));
        }
        ++found;
      }
      query->qResults = static_cast<int32_t>(found);
      return 1;
    }
    case 3: {
      if (query->agentNumber < 0) return 0;
      const uint32_t room = RecordsFitting(*query, sizeof(int32_t));
      uint32_t found = 0;
      for (SLWRemoteFeatureNode* node = interactions.head; node != nullptr; node = node->next) {
        if (node->agentNumber != query->agentNumber) continue;
        if (found < room) {
          std::memcpy(static_cast<uint8_t*>(query->pBuffer) + found * sizeof(int32_t),
                      &node->interactionNumber, sizeof(int32_t));
        }
        ++found;
      }
      query->qResults = static_cast<int32_t>(found);
      return 1;
    }
    case 4: {
      if (query->interactionNumber < 0 || !BufferHolds(*query, sizeof(lw::SLWInteractionDesc))) {
        return 0;
      }
      // The description is copied out even when nothing was found, so the caller's buffer then
      // holds default values rather than an older result. The return value tells the cases apart.
      lw::SLWInteractionDesc desc;
      const SLWRemoteFeatureNode* node = FindInteraction(query->interactionNumber);
      if (node != nullptr) {
        desc.tInteraction = node->interactionType;
        desc.iInteraction = node->interactionNumber;
        desc.idAgent = node->agentNumber;
        desc.iNotify = node->notify;
        desc.iLocal = node->localNumber;
        desc.qMembers = node->members.count;
      }
      std::memcpy(query->pBuffer, &desc, sizeof(desc));
      return node != nullptr ? 1 : 0;
    }
    case 5: {
      // Writing needs the buffer as well, because the new value is read from it.
      if (query->interactionNumber < 0 || !BufferHolds(*query, sizeof(int32_t))) return 0;
      SLWRemoteFeatureNode* node = FindInteraction(query->interactionNumber);
      if (node == nullptr) return 0;
      if (!write) {
        std::memcpy(query->pBuffer, &node->notify, sizeof(int32_t));
        return 1;
      }
      int32_t value;
      std::memcpy(&value, query->pBuffer, sizeof(value));
      // A set notify value cannot be replaced directly: with 7 stored, writing 9 is refused.
      // Writing -1 first frees it, after which 9 is accepted.
      if (node->notify >= 0 && value >= 0) return 0;
      node->notify = value;
      // Watchers learn of both setting and freeing. The result is not passed on, since the value
      // itself has been stored either way.
      TellInteractionEvent(kFeatureNotifyChanged, node->agentNumber, node->interactionNumber,
                           node->interactionType, node->notify, 0);
      return 1;
    }
    case 6: {
      if (!BufferHolds(*query, sizeof(SLWFeatureWatcher*))) return 0;
      // The buffer holds a pointer to a record: reading fills it with the caller's own record or
      // null, writing takes a record from it.
      auto* slot = static_cast<SLWFeatureWatcher**>(query->pBuffer);
      if (write) return RegisterWatcher(slot, caller);
      SLWFeatureWatcher* own = caller != nullptr ? FindWatcher(caller) : nullptr;
      std::memcpy(slot, &own, sizeof(own));
      return own != nullptr ? 1 : 0;
    }
    case 7:
      for (SLWFeatureWatcher* watcher = watchers.head; watcher != nullptr;
           watcher = watcher->next) {
        // The caller started the broadcast and needs no message about it.
        if (watcher->pAgent == caller) continue;
        // The outcome of each post is ignored: one watcher that cannot be reached does not stop
        // the others, and the query still answers 1.
        int error = 0;
        CLWAgent::PostMessage(watcher->pAgent, AM_FEATURE_BROADCAST, entityId, &error, timeout);
      }
      return 1;
    case 8: {
      if (!IsAgentType(query->agentType)) return 0;
      const uint32_t room = RecordsFitting(*query, sizeof(lw::SLWTaskEntry));
      uint32_t found = 0;
      for (SLWRemoteTaskNode* node = agents.head; node != nullptr; node = node->next) {
        // Like operation 1, but copies whole task entries instead of just the numbers.
        if (node->AgentType() != query->agentType) continue;
        if (found < room) {
          std::memcpy(static_cast<uint8_t*>(query->pBuffer) + found * sizeof(lw::SLWTaskEntry),
                      &node->entry, sizeof(lw::SLWTaskEntry));
        }
        ++found;
      }
      query->qResults = static_cast<int32_t>(found);
      return 1;
    }
    case 9: {
      if (query->agentNumber < 0 || !BufferHolds(*query, sizeof(lw::SLWTaskEntry))) return 0;
      const SLWRemoteTaskNode* node = FindAgent(query->agentNumber);
      if (node == nullptr) return 0;
      std::memcpy(query->pBuffer, &node->entry, sizeof(lw::SLWTaskEntry));
      return 1;
    }
    case 10: {
      if (query->agentNumber < 0 || !BufferHolds(*query, sizeof(int32_t))) return 0;
      SLWRemoteTaskNode* node = FindAgent(query->agentNumber);
      if (node == nullptr) return 0;
      if (!write) {
        // Mode() gives access to the stored word itself, which is why the same call serves for
        // reading here and for assigning below.
        std::memcpy(query->pBuffer, &node->Mode(), sizeof(int32_t));
        return 1;
      }
      int32_t mode;
      std::memcpy(&mode, query->pBuffer, sizeof(mode));
      // Modes 0 to 3 are accepted; another value leaves the old mode in place.
      if (mode < 0 || mode > 3) return 0;
      node->Mode() = mode;
      return 1;
    }
    default:
      return 0;
  }
}

// Adds the record found in the slot to the watchers, or removes the writer's own record when the
// slot holds null.
int CLWDS_RemoteCoreFeature::RegisterWatcher(SLWFeatureWatcher** slot, CLWAgent* writer) {
  SLWFeatureWatcher* record;
  std::memcpy(&record, slot, sizeof(record));
  if (record == nullptr) {
    if (writer == nullptr) return 0;
    if (SLWFeatureWatcher* own = FindWatcher(writer)) watchers.Remove(own);
    // Removing is accepted even when the writer had no record, so it can be repeated.
    return 1;
  }
  if (!record->IsValid()) return 0;
  // A record already in the list is left where it is; adding it twice would break its links.
  if (!watchers.Contains(record)) {
    // The record replaces its agent's earlier one.
    if (SLWFeatureWatcher* earlier = FindWatcher(record->pAgent)) watchers.Remove(earlier);
    // The id is stored in the record so that TellAgentEvent can compare it with an agent's
    // requester.
    record->agentNumber = record->pAgent->entityId;
    watchers.PushBack(record);
  }
  // On success the caller's pointer is set to null, showing that the list has taken the record
  // over. A refused record stays with the caller.
  SLWFeatureWatcher* cleared = nullptr;
  std::memcpy(slot, &cleared, sizeof(cleared));
  return 1;
}

// --- events ----------------------------------------------------------------------------------

int CLWDS_RemoteCoreFeature::Event(const SLWRemoteCoreEvent& event, const uint8_t* payload,
                                   uint32_t payloadSize) {
  // Without a payload the size is forced to 0, so the handlers need to check only the size before
  // reading.
  if (payload == nullptr) payloadSize = 0;
  switch (event.code) {
    case kFeatureInteractionBegin:
      return InteractionBegins(event);
    case kFeatureMemberChanged:
      return MemberChanged(event);
    case kFeatureInteractionEnd:
      return InteractionEnds(event);
    case kFeatureAgentStarted:
      return AgentStarted(event, payload, payloadSize);
    case kFeatureAgentEnded:
      return AgentEnded(event);
    case kFeatureAgentState1:
    case kFeatureAgentState2:
    case kFeatureAgentState3:
      return AgentState(event);
    case kFeatureRequest:
    case kFeatureRequestWithPayload:
      return Request(event, payload, payloadSize);
    case kFeatureAgentReport:
      return AgentReport(event, payload, payloadSize);
    default:
      return 1;  // accepted and ignored
  }
}

int CLWDS_RemoteCoreFeature::InteractionBegins(const SLWRemoteCoreEvent& event) {
  // Valid types are 0 to 43. The number 44, just past the range, is used further down to report an
  // interaction whose type is not known.
  if (event.type < 0 || event.type >= 44) return 0;
  if (event.count > kMostInteractionMembers) return 0;
  // A negative member count is treated as none.
  const int32_t count = std::max(event.count, 0);
  // A begin for a known number reuses its node: agent, type and members are set anew, while the
  // notify value is kept.
  SLWRemoteFeatureNode* node = FindInteraction(event.number);
  if (node == nullptr) {
    const bool added = NoThrowAlloc([&] {
      node = new SLWRemoteFeatureNode();
      node->interactionNumber = event.number;
      interactions.PushBack(node);
      return true;
    });
    if (!added) return -1;
  }
  node->agentNumber = event.agentNumber;
  node->interactionType = event.type;
  // The old members are dropped first, so that Extend builds the array from empty and a shorter
  // member list leaves no remains.
  node->members.count = 0;
  if (!NoThrowAlloc([&] { return node->members.Extend(count) == 1; })) return -1;
  for (int32_t i = 0; i < count; ++i) {
    // The member's type follows from the interaction type and its position; the other two fields
    // start at 0.
    node->members[i] = SLWRemoteMember{lw::GetInteractMemberType(event.type, i), 0, 0};
  }
  node->qPending = event.pendingCount;
  node->pendingCode = node->qPending != 0 ? kInteractionPending : 0;
  const int32_t local = LocalNumberOf(event.agentNumber);
  // Only -2 is a failure. The -1 for a negative agent number is stored like an id.
  if (local == -2) return -1;
  node->localNumber = local;
  return TellInteractionEvent(kFeatureInteractionBegin, node->agentNumber, node->interactionNumber,
                              node->interactionType, node->notify, 0);
}

int CLWDS_RemoteCoreFeature::MemberChanged(const SLWRemoteCoreEvent& event) {
  SLWRemoteFeatureNode* node = FindInteraction(event.number);
  if (node == nullptr) {
    // An unknown interaction is still reported, with type 44 and notify -1, because a watcher may
    // know its agent.
    return TellInteractionEvent(kFeatureMemberChanged, event.agentNumber, event.number, 44, -1,
                                MemberBit(event.member));
  }
  if (event.member >= 0 && event.member < node->members.count) {
    node->members[event.member].bPending = 0;
    // Counted again over all members instead of decremented, so a change reported twice for one
    // member does not lower the number twice. A member counts only if it is pending and has a
    // stamp.
    int32_t pending = 0;
    for (const SLWRemoteMember& member : node->members) {
      if (member.bPending != 0 && member.stamp != 0) ++pending;
    }
    node->qPending = pending;
    if (pending == 0) node->pendingCode = 0;
  }
  return TellInteractionEvent(kFeatureMemberChanged, node->agentNumber, node->interactionNumber,
                              node->interactionType, node->notify, MemberBit(event.member));
}

int CLWDS_RemoteCoreFeature::InteractionEnds(const SLWRemoteCoreEvent& event) {
  SLWRemoteFeatureNode* node = FindInteraction(event.number);
  if (node == nullptr) {
    return TellInteractionEvent(kFeatureInteractionEnd, event.agentNumber, event.number, 44, -1, 0);
  }
  // The watchers are told before the node is removed, since the call reads its values from the
  // node.
  const int told =
      TellInteractionEvent(kFeatureInteractionEnd, node->agentNumber, node->interactionNumber,
                           node->interactionType, node->notify, 0);
  interactions.Remove(node);
  return told;
}

int CLWDS_RemoteCoreFeature::AgentStarted(const SLWRemoteCoreEvent& event, const uint8_t* payload,
                                          uint32_t payloadSize) {
  if (!IsAgentType(event.type) || event.flag == 0) return 0;
  SLWRemoteTaskNode* node = FindAgentForEvent(event);
  if (node == nullptr) {
    const bool added = NoThrowAlloc([&] {
      node = new SLWRemoteTaskNode();
      agents.PushBack(node);
      return true;
    });
    if (!added) return -1;
  }
  // An event without a number keeps the number the node already had; the node was then found by
  // its type or is new.
  if (event.agentNumber >= 0) node->RemoteNumber() = event.agentNumber;
  node->AgentType() = event.type;
  // A start also resets an agent that is already known, so state, pending state and mode of an
  // earlier run do not carry over.
  node->State() = 1;
  node->PendingState() = 0;
  node->Mode() = 0;
  node->WordAfterMode() = 0;
  // With a shorter payload, start word, name and requester are left as they were.
  if (payloadSize >= kRemoteRequestSize) {
    node->StartWord() = WordAt(payload, kRemoteOriginAt);
    std::memcpy(node->entry.name, payload + kRemoteOriginNameAt, sizeof(node->entry.name));
    // The name comes from the wire and may fill the whole field, so the last byte is forced to be
    // the terminator.
    node->entry.name[sizeof(node->entry.name) - 1] = '\0';
    node->Requester() = WordAt(payload, kRemoteRequesterAt);
  }
  // The pairing comes before the watchers are told, so the node already has its local number when
  // they look.
  const int32_t local = LocalNumberOf(node->RemoteNumber());
  if (local == -2) return -1;
  node->LocalNumber() = local;
  return TellAgentEvent(kFeatureAgentStarted, *node);
}

int CLWDS_RemoteCoreFeature::AgentEnded(const SLWRemoteCoreEvent& event) {
  SLWRemoteTaskNode* node = FindAgentForEvent(event);
  // The end of an unknown agent is accepted, since nothing is left to remove.
  if (node == nullptr) return 1;
  const int told = TellAgentEvent(kFeatureAgentEnded, *node);
  agents.Remove(node);
  return told;
}

int CLWDS_RemoteCoreFeature::AgentState(const SLWRemoteCoreEvent& event) {
  SLWRemoteTaskNode* node = FindAgent(event.agentNumber);
  if (node == nullptr) return 0;
  // Turns the event code into a state counted from 1: kFeatureAgentState1 gives 1, a code one
  // higher gives 2.
  node->State() = event.code - kFeatureAgentState1 + 1;
  // An arriving state settles a pending one, so the pending mark and the word beside it are
  // cleared together.
  if (node->PendingState() != 0) {
    node->PendingState() = 0;
    node->WordAfterMode() = 0;
  }
  return 1;
}

int CLWDS_RemoteCoreFeature::Request(const SLWRemoteCoreEvent& event, const uint8_t* payload,
                                     uint32_t payloadSize) {
  SLWFeatureRequest entry;
  entry.code = event.code;
  entry.word = event.values[1];
  // A full payload is decoded for either code. Without one, kFeatureRequestWithPayload is refused,
  // while the plain request takes just its category from the event's first value.
  if (payloadSize >= kRemoteRequestSize) {
    entry.request = RequestFromPayload(payload);
  } else if (event.code == kFeatureRequestWithPayload) {
    return 0;
  } else {
    entry.request.category = event.values[0];
  }
  return TellRequest(event.code, entry);
}

int CLWDS_RemoteCoreFeature::AgentReport(const SLWRemoteCoreEvent& event, const uint8_t* payload,
                                         uint32_t payloadSize) {
  if (payloadSize < kAgentReportSize) return 0;
  SLWRemoteTaskNode* node = FindAgent(event.agentNumber);
  if (node == nullptr) return 0;
  // Ties the field's size to the wire size at compile time, so the copy below cannot run past the
  // status block or leave part of it old.
  static_assert(sizeof(node->entry.status) == kAgentReportSize);
  std::memcpy(&node->entry.status, payload, kAgentReportSize);
  return TellAgentEvent(kFeatureAgentReport, *node);
}

// --- watcher collection ----------------------------------------------------------------------

void CLWDS_RemoteCoreFeature::Announce(SLWFeatureWatcher* watcher) {
  // One message stands for all changes collected until the watcher calls Clear, so a burst of
  // events does not flood its queue.
  if (watcher->bPosted != 0) return;
  int error = 0;
  // The flag is set only after a successful post. If posting fails, the next event for this
  // watcher tries again.
  if (CLWAgent::PostMessage(watcher->pAgent, AM_FEATURE_EVENT, entityId, &error, timeout) == 1) {
    watcher->bPosted = 1;
  }
}

// Records an agent event with each watcher that asked for the agent's type or that requested the
// agent itself. The result is 0 when memory ran out for some watcher; the others are still served.
int CLWDS_RemoteCoreFeature::TellAgentEvent(int32_t code, SLWRemoteTaskNode& agent) {
  int result = 1;
  for (SLWFeatureWatcher* watcher = watchers.head; watcher != nullptr; watcher = watcher->next) {
    const bool byType = (watcher->fFlags & kWatchAgentTypes) != 0 &&
                        std::find(watcher->types.begin(), watcher->types.end(),
                                  agent.AgentType()) != watcher->types.end();
    const bool byRequester =
        (watcher->fFlags & kWatchOwnRequesters) != 0 && watcher->agentNumber == agent.Requester();
    if (!byType && !byRequester) continue;
    SLWFeatureAgentEvent* node = nullptr;
    for (SLWFeatureAgentEvent* n = watcher->agentEvents.head; n != nullptr; n = n->next) {
      // Events for the same agent are merged into one node, so several changes before a Clear
      // leave only the latest code.
      if (n->agentNumber == agent.RemoteNumber()) {
        node = n;
        break;
      }
    }
    if (node == nullptr) {
      const bool added = NoThrowAlloc([&] {
        node = new SLWFeatureAgentEvent();
        node->interactions.Init();
        node->agentNumber = agent.RemoteNumber();
        node->agentType = agent.AgentType();
        node->startWord = agent.StartWord();
        // Type, start word and name are copied when the node is made, so the watcher can still
        // read them after the agent has been removed.
        std::memcpy(node->text, agent.entry.name, sizeof(node->text));
        watcher->agentEvents.PushBack(node);
        return true;
      });
      if (!added) {
        // If new itself failed, node is still null and the delete does nothing.
        delete node;
        result = 0;
        continue;
      }
    }
    node->bChanged = 1;
    node->lastEvent = code;
    Announce(watcher);
  }
  return result;
}

int CLWDS_RemoteCoreFeature::TellInteractionEvent(int32_t code, int32_t agentNumber, int32_t number,
                                                  int32_t type, int32_t notify,
                                                  uint32_t memberBits) {
  int result = 1;
  for (SLWFeatureWatcher* watcher = watchers.head; watcher != nullptr; watcher = watcher->next) {
    // Watchers that take only requests keep no agent nodes.
    if ((watcher->fFlags & (kWatchAgentTypes | kWatchOwnRequesters)) == 0) continue;
    SLWFeatureAgentEvent* node = nullptr;
    for (SLWFeatureAgentEvent* n = watcher->agentEvents.head; n != nullptr; n = n->next) {
      if (n->agentNumber == agentNumber) {
        node = n;
        break;
      }
    }
    // Interactions are reported only under an agent that this watcher has already been told about;
    // no agent node is created here.
    if (node == nullptr) continue;
    SLWInteractionEvent* entry = nullptr;
    for (SLWInteractionEvent& e : node->interactions) {
      // An ended entry is not reused. If the same number begins again before Clear, it gets a
      // second entry and the end stays visible.
      if (e.interactionNumber == number && e.lastEvent != kFeatureInteractionEnd) {
        entry = &e;
        break;
      }
    }
    if (entry == nullptr) {
      // The watcher never had this interaction in its list, so there is nothing to report as
      // ended.
      if (code == kFeatureInteractionEnd) continue;
      SLWInteractionEvent fresh{};
      // Clears the padding bytes too, which the braces need not do.
      std::memset(static_cast<void*>(&fresh), 0, sizeof(fresh));
      fresh.pNode = node;
      fresh.interactionNumber = number;
      fresh.interactionType = type;
      // The pointer is taken after the insertion, from the array's own last element, as growing
      // the array may move its entries.
      entry = NoThrowAlloc([&] { return node->interactions.PushBack(fresh) == 1; })
                  ? &node->interactions[node->interactions.count - 1]
                  : nullptr;
      if (entry == nullptr) {
        result = 0;
        continue;
      }
    }
    entry->notify = notify;
    entry->bChanged = 1;
    if (code == kFeatureNotifyChanged) entry->bNotifyChanged = 1;
    // The bits add up until Clear: changes to members 1 and 3 give 2 | 8 = 10.
    if (code == kFeatureMemberChanged) entry->memberBits |= memberBits;
    // Only begin and end are kept as the last event, so a later member or notify change cannot
    // hide that the interaction is new.
    if (code == kFeatureInteractionBegin || code == kFeatureInteractionEnd) entry->lastEvent = code;
    node->bChanged = 1;
    Announce(watcher);
  }
  return result;
}

int CLWDS_RemoteCoreFeature::TellRequest(int32_t code, const SLWFeatureRequest& request) {
  // The two request codes have separate flags, so a watcher can subscribe to either kind alone.
  const int32_t flag = code == kFeatureRequest ? kWatchRequests : kWatchPayloadRequests;
  int result = 1;
  for (SLWFeatureWatcher* watcher = watchers.head; watcher != nullptr; watcher = watcher->next) {
    if ((watcher->fFlags & flag) == 0) continue;
    // Each watcher gets its own copy of the request, in order of arrival. If one copy fails, that
    // watcher gets no message for it and the rest go on.
    if (!NoThrowAlloc([&] { return watcher->requests.PushBack(request) == 1; })) {
      result = 0;
      continue;
    }
    Announce(watcher);
  }
  return result;
}

}  // namespace LWRunTimeEnvironement
