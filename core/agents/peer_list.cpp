/*
 * Records which interface agents an agent uses and which schedulers are its clients, and tells
 * them when the connection ends. AddPeer sorts an agent into one of two arrays by its role;
 * DetachAgent and DetachAll send a synchronous detach message before entries go. Agents that are
 * only created are started through a registry, reached by a process-wide pointer that is installed
 * from outside. Init must come before adding or detaching, and Clear after DetachAll, because an
 * unbound object sends nothing.
 */
#include "core/agents/peer_list.h"

#include "core/runtime/base/error_numbers.h"

#include <atomic>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_status.h"
#include "core/runtime/base/events.h"

namespace lw {

namespace {
// Atomic, so that it can be swapped and read from different threads. It doesn't own the object:
// whoever installs a registry must keep it alive while it can still be used.
std::atomic<PeerRegistryAccess*> g_peerRegistry{nullptr};
}  // namespace

// Returns the previous registry, which lets a caller put it back later.
PeerRegistryAccess* SetPeerRegistryAccess(PeerRegistryAccess* access) {
  return g_peerRegistry.exchange(access);
}

PeerRegistryAccess* GetPeerRegistryAccess() {
  return g_peerRegistry.load();
}

}  // namespace lw

namespace LWRunTimeEnvironement {

namespace {

using lw::Fail;

// Linear search by id; the first match wins. A miss writes -1 to index, so an old position can't
// be mistaken for a hit. Callers that only want a yes or no pass null.
bool FindEntry(const EntityRefArray& entries, int32_t id, bool inUseOnly, int32_t* index) {
  for (int32_t i = 0; i < entries.count; ++i) {
    const SLWEntityRef& entry = entries.data[i];
    if (entry.entityId == id && (!inUseOnly || entry.bInUse != 0)) {
      if (index != nullptr) *index = i;
      return true;
    }
  }
  if (index != nullptr) *index = -1;
  return false;
}

// Removes every entry that refers to entity; false when the array refused a removal.
bool RemoveEntriesOf(EntityRefArray& entries, const CLWEntity* entity) {
  // Runs from the end because a removal moves later entries down. With matches at 1 and 2, a
  // forward loop would remove 1, move on to 2 and miss the entry that had slid into 1.
  for (int32_t i = entries.count - 1; i >= 0; --i) {
    if (entries.data[i].entity != entity) continue;
    try {
      if (entries.RemoveAt(i) != 1) return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

// Sends AM_DETACH_AGENT with the completion and waits for the answer; the post's result.
int SendDetach(CLWAgent* agent, lw::SLWCompletion* completion) {
  // The completion's time-out also serves as the time-out of the post, so callers must set it
  // before calling.
  return CLWAgent::PostMessage(agent, AM_DETACH_AGENT, reinterpret_cast<intptr_t>(completion),
                               nullptr, completion->timeout);
}

}  // namespace

SLWAgentPeers::SLWAgentPeers() {
  peers.Reserve(5);
  clients.Reserve(5);
}

int SLWAgentPeers::Init(CLWAgent* owner) {
  if (owner == nullptr) return 0;
  pOwner = owner;
  bInitialised = 1;
  return 1;
}

// Each return goes through Fail, which also reports success with error 0. The result alone doesn't
// tell a new entry from a listed one; for that the caller has to look at error.
int SLWAgentPeers::AddPeer(CLWAgent* agent, int32_t callerValue, uint32_t timeout, int* error) {
  if (bInitialised == 0) return Fail(error, lw::kErrNotInitialised, 0);
  if (agent == nullptr || agent->lifeState == kLifeEmpty)
    return Fail(error, lw::kErrBadArgument, -1);
  if (pOwner->core == nullptr) return Fail(error, lw::kErrBadArgument, -1);
  try {
    if (agent->role == kRoleInterfaceAgent) {
      int32_t index = -1;
      if (FindPeer(agent->entityId, &index)) {
        // Adding a listed agent again refreshes its in-use flag but keeps the caller value of the
        // first call.
        peers.data[index].bInUse = agent->parent == pOwner ? 1 : 0;
        return Fail(error, lw::kErrAlreadyRegistered, 1);
      }
      // The slot is taken before the agent is started, so running out of memory can't leave a
      // started agent without an entry. If the start fails, the slot is removed again.
      SLWEntityRef* entry = peers.AddNew();
      if (entry == nullptr) return Fail(error, lw::kErrArrayGrowFailed, -1);
      if (agent->lifeState == kLifeCreated) {
        lw::PeerRegistryAccess* registry = lw::GetPeerRegistryAccess();
        int registryError = 0;
        if (registry == nullptr ||
            registry->AddAndStartDeviceAgent(agent, timeout, &registryError) != 1) {
          peers.RemoveAt(peers.count - 1);
          return Fail(error, lw::kErrThreadStartFailed, -1);
        }
        // The pointer is fetched anew, since the array's storage may have changed during the
        // registry call.
        entry = peers.At(peers.count - 1);
      }
      lw::InitAgentEntry(entry, agent, callerValue);
      entry->bInUse = agent->parent == pOwner ? 1 : 0;
      return Fail(error, 0, 1);
    }
    if (agent->role == kRoleScheduler || agent->role == kRoleProcessAgent) {
      CLWAgent* scheduler = agent;
      if (agent->role == kRoleProcessAgent) {
        // A process agent stands for its parent, so two process agents of one scheduler lead to a
        // single client entry. The owner's own process agents are refused, because the owner would
        // otherwise become its own client.
        scheduler = agent->parent;
        if (scheduler == nullptr) return Fail(error, lw::kErrBadArgument, -1);
        if (scheduler == pOwner) return Fail(error, lw::kErrAlreadyRegistered, -1);
      }
      if (FindEntry(clients, scheduler->entityId, false, nullptr)) {
        return Fail(error, lw::kErrAlreadyRegistered, 1);
      }
      SLWEntityRef* entry = clients.AddNew();
      if (entry == nullptr) return Fail(error, lw::kErrArrayGrowFailed, -1);
      // Clients don't keep the caller value; 0 is stored in its place.
      lw::InitAgentEntry(entry, scheduler, 0);
      entry->bInUse = 1;
      return Fail(error, 0, 1);
    }
  } catch (const std::bad_alloc&) {
    return Fail(error, lw::kErrArrayGrowFailed, -1);
  }
  return Fail(error, lw::kErrBadRequest, -1);
}

bool SLWAgentPeers::FindPeer(int32_t agentId, int32_t* index) const {
  return FindEntry(peers, agentId, false, index);
}

bool SLWAgentPeers::FindPeerInUse(int32_t agentId, int32_t* index) const {
  return FindEntry(peers, agentId, true, index);
}

// The in-use flag is a snapshot of the agent's parent. It doesn't follow later changes, so this
// has to be called after the parent changes.
int SLWAgentPeers::UpdateInUse(int32_t agentId) {
  if (bInitialised == 0) return -1;
  int32_t index = -1;
  if (!FindPeer(agentId, &index)) return -1;
  SLWEntityRef& entry = peers.data[index];
  const auto* agent = static_cast<const CLWAgent*>(entry.entity);
  entry.bInUse = agent != nullptr && agent->parent == pOwner ? 1 : 0;
  return entry.bInUse;
}

int SLWAgentPeers::DetachAgent(int32_t agentId, uint32_t timeout) {
  if (bInitialised == 0) return 0;
  int32_t index = -1;
  if (!FindPeer(agentId, &index)) return 1;
  SLWEntityRef entry = peers.data[index];
  auto* agent = static_cast<CLWAgent*>(entry.entity);
  int result = 1;
  // Only a started agent is sent the message. In other states the entry is simply dropped and the
  // result stays 1.
  if ((entry.bInUse != 0 || entry.bSecond != 0) && agent != nullptr &&
      agent->lifeState == kLifeStarted) {
    lw::SLWCompletion completion;
    if (completion.Create(pOwner) != 1) return -1;
    completion.timeout = timeout;
    // A failed message doesn't keep the entry: it is still removed below, and -1 reports the
    // failure.
    if (SendDetach(agent, &completion) != 1) result = -1;
  }
  try {
    if (peers.RemoveAt(index) != 1) result = -1;
  } catch (const std::bad_alloc&) {
    result = -1;
  }
  return result;
}

int SLWAgentPeers::RemovePeer(CLWAgent* agent) {
  if (agent == nullptr) return 0;
  // Both removals run before the results are combined, so a failure in peers doesn't leave clients
  // untouched. Entries are matched by pointer, so passing a process agent doesn't remove its
  // scheduler.
  const bool peersRemoved = RemoveEntriesOf(peers, agent);
  const bool clientsRemoved = RemoveEntriesOf(clients, agent);
  return peersRemoved && clientsRemoved ? 1 : -1;
}

int SLWAgentPeers::DetachAll(uint32_t timeout) {
  if (bInitialised == 0) return 0;
  if (pOwner->core == nullptr) return -1;
  lw::SLWCompletion completion;
  if (completion.Create(pOwner) != 1) return -1;
  lw::PeerRegistryAccess* registry = lw::GetPeerRegistryAccess();
  for (int pass = 0; pass < 2; ++pass) {
    EntityRefArray& entries = pass == 0 ? peers : clients;
    for (int32_t i = 0; i < entries.count; ++i) {
      const SLWEntityRef& entry = entries.data[i];
      if (entry.bInUse == 0 || registry == nullptr) continue;
      // The agent is looked up by id instead of through the entry's stored pointer, so one that
      // the registry no longer holds is skipped. Without a registry the lists are just emptied.
      CLWAgent* agent = pass == 0 ? registry->FindDeviceAgentById(entry.entityId, timeout)
                                  : registry->FindAgentById(entry.entityId, timeout);
      if (agent == nullptr) continue;
      completion.timeout = timeout;
      // The result is ignored, so one silent agent doesn't keep the others from being told, and
      // DetachAll still returns 1. Each message waits on its own, so the waits add up.
      SendDetach(agent, &completion);
      // One completion serves all the messages in turn and must be reset before the next agent
      // gets it.
      completion.Reset();
    }
    entries.count = 0;
  }
  return 1;
}

void SLWAgentPeers::Clear() {
  peers.Reserve(0, false);
  clients.Reserve(0, false);
  bInitialised = 0;
  pOwner = nullptr;
}

}  // namespace LWRunTimeEnvironement
