#pragma once
// The peer bookkeeping of an agent: the interface agents it uses (peers) and the schedulers it
// serves or reports to (clients). It adds them, and detaches them with a synchronous
// AM_DETACH_AGENT when the agent ends.
//
// A peer entry is in use when the owner is that interface agent's current controller. Belongs to
// its agent and has no lock; the registries it asks take their own and release them before a
// message is sent.
#include <cstdint>

#include "core/agents/entity.h"
#include "core/runtime/base/array.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

using EntityRefArray = lw::SLWArray<SLWEntityRef>;

struct SLWAgentPeers {
  int32_t bInitialised = 0;
  CLWAgent* pOwner = nullptr;
  EntityRefArray peers;    // interface agents
  EntityRefArray clients;  // scheduler agents

  SLWAgentPeers();
  SLWAgentPeers(const SLWAgentPeers&) = delete;
  SLWAgentPeers& operator=(const SLWAgentPeers&) = delete;
  ~SLWAgentPeers() = default;

  // Binds the member to its agent. 0 for a null agent; 1.
  int Init(CLWAgent* owner);

  // Adds an interface agent as a peer (registering and starting it when it is only created) or
  // the scheduler of a scheduler or process agent as a client. 1 when added, 1 with 77 when
  // already listed; 0 with 12 when unbound; -1 with 5 (agent missing or empty, owner without core
  // object, process agent without parent), 13 (other role), 77 (a process agent of the owner),
  // 43 (no memory) or 51 (the interface agent could not be registered and started).
  int AddPeer(CLWAgent* agent, int32_t callerValue, uint32_t timeout, int* error);
  // Index of the first peer entry with that id (and, for the second, in use); true when found.
  bool FindPeer(int32_t agentId, int32_t* index) const;
  bool FindPeerInUse(int32_t agentId, int32_t* index) const;
  // Recomputes and returns the in-use flag of that peer; -1 when missing or unbound.
  int UpdateInUse(int32_t agentId);
  // Removes the peer entry; when it is in use (or marked) and the agent is started, first sends
  // it AM_DETACH_AGENT and waits. 1 (also without entry), -1 when the message failed or the entry
  // stayed, 0 when unbound.
  int DetachAgent(int32_t agentId, uint32_t timeout);
  // Removes every entry of the agent from peers and clients. -1 when a removal failed, 0 for
  // null, 1.
  int RemovePeer(CLWAgent* agent);
  // The owner ends: sends AM_DETACH_AGENT to every peer and client in use that the registries
  // still hold, then empties both lists. 1, or -1 without core object or completion.
  int DetachAll(uint32_t timeout);
  // Frees both lists; unbound.
  void Clear();
};

}  // namespace LWRunTimeEnvironement

namespace lw {

// What the peer bookkeeping uses of the agent and device-agent registries. The registries
// install themselves here; without them, look-ups find nothing and a created interface agent
// cannot be registered.
class PeerRegistryAccess {
 public:
  virtual ~PeerRegistryAccess() = default;
  // Registers a created interface agent and starts it. 1, else failure.
  virtual int AddAndStartDeviceAgent(LWRunTimeEnvironement::CLWAgent* agent, uint32_t timeout,
                                     int* error) = 0;
  // The device agent / registered agent of that id, looked up under the registry's shared lock,
  // which is released before the agent is returned so that the caller may message it. Null when
  // the registry does not hold it.
  virtual LWRunTimeEnvironement::CLWAgent* FindDeviceAgentById(int32_t id, uint32_t timeout) = 0;
  virtual LWRunTimeEnvironement::CLWAgent* FindAgentById(int32_t id, uint32_t timeout) = 0;
};

PeerRegistryAccess* SetPeerRegistryAccess(PeerRegistryAccess* access);
PeerRegistryAccess* GetPeerRegistryAccess();

}  // namespace lw
