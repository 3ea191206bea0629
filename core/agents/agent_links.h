#pragma once
// The link bookkeeping of an agent: its subscription links (which it owns), the data sets it
// created itself and the agents whose data sets it is linked to. It connects the agent to a data
// set, registers and unregisters the agent's own data sets, and starts, activates, deactivates
// and halts all links together with the agent.
//
// Belongs to its agent and is used on the agent's thread (and by the thread that creates or
// deletes the agent); it has no lock. Every operation returns 0 with error 12 while the member
// is not bound (Init), unless stated otherwise.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/list.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

using OwnDataSetArray = lw::SLWArray<CLWDataSet*, lw::ZeroFilledValues<CLWDataSet*>>;
using AgentLinkList = lw::SLWList<CLWInterOb>;

// Error numbers of the link bookkeeping.
inline constexpr int kErrLinkAllocationFailed = 32;
inline constexpr int kErrNoEntityId = 34;
inline constexpr int kErrDataSetRemovalFailed = 81;

struct SLWAgentLinks {
  int32_t bInitialised = 0;
  CLWAgent* pOwner = nullptr;
  AgentLinkList links;            // owns its links
  OwnDataSetArray ownDataSets;    // in creation order
  AgentPointerArray ownerAgents;  // owners of the linked data sets, each once

  SLWAgentLinks() = default;
  SLWAgentLinks(const SLWAgentLinks&) = delete;
  SLWAgentLinks& operator=(const SLWAgentLinks&) = delete;
  ~SLWAgentLinks();

  // Binds the member to its agent. 0 for a null agent; 1.
  int Init(CLWAgent* owner);

  // Links the owner to a data set (notify may be null: a plain access link). 1, or -1 with 5
  // (no data set, name unusable, owner without core object), 77 (a link of that name exists, or
  // an own data set of that name), 11 (data set not live, or a foreign one without owner), 13
  // (reserved word not 0 or 1), 32 (no memory), 34 (no entity id) or the link's creation error.
  int Connect(int* error, CLWDataSet* dataSet, const SLWNotifyParam* notify, int32_t kind);
  // Clears *link, unlinks it (forgetting its data-set owner when no other link has it; error 77
  // when it was not listed), halts it when started and deletes it. 1; 0 with 5 for null.
  int RemoveLink(CLWInterOb** link, uint32_t timeout, int* error);
  CLWInterOb* FindLinkById(int32_t entityId) const;
  // The owner's link to that data set, or null.
  CLWInterOb* FindLinkOf(const CLWDataSet* dataSet) const;
  // Clears *link unless it is one of the owner's links. The links to an ended agent's data sets
  // go with it (ForgetAgent), so a pointer the owner kept to one of them must not be followed
  // again; only addresses are compared. true when *link is still held.
  bool ForgetIfDropped(CLWInterOb** link) const;
  CLWDataSet* FindOwnDataSetById(int32_t entityId) const;
  CLWDataSet* FindOwnDataSetByName(const char* name) const;

  // Starts every created link; -1 with 49 at the first failure; 1.
  int StartLinks(int* error);
  // Activates every link; when one fails all are deactivated again and -1 with 58 returned.
  int ActivateLinks(int* error);
  // -1 with 58 when a link did not deactivate; 1.
  int DeactivateLinks(int* error);
  // 1, or -1 when a link did not halt.
  int HaltLinks(uint32_t timeout);
  // A linked agent is detached: forgets it and halts and deletes every link to its data sets.
  // 0 for null or the owner; 1.
  int ForgetAgent(CLWAgent* agent, uint32_t timeout);
  // AM_UNSUBSCRIBE: drops every link to agent's data sets (for the owner itself: to its own
  // data sets). -1 for null or a failed halt; 1.
  int Unsubscribe(CLWAgent* agent, uint32_t timeout);
  // Arms the subscribers of every timed link's data set. -1 when such a link is not live, has no
  // data set or arming failed; 1.
  int ArmTimedLinks(uint32_t tick);

  // Registers (and so starts) every created own data set. -1 with 49, or the registry's error
  // when it answered -2; 5 without core object.
  int RegisterOwnDataSets(int* error);
  // Unregisters (and so halts) every started own data set; one the registry does not hold is
  // halted directly. 1, or -1 when a step failed.
  int UnregisterOwnDataSets(uint32_t timeout);
  // Takes an own data set out of the registry (halting it), deletes it and forgets it. 1; -1
  // with 5 (no core object), 23 (no such own data set) or 81 (removal failed).
  int DestroyDataSet(int32_t entityId, uint32_t timeout, int* error);
  // The subscriber agents of every own data set (for AM_OWNER_ENDING). 1.
  int CollectSubscriberAgents(AgentPointerArray* agents);

  // Deletes every link and every own data set that is not started; empties both arrays; unbound.
  void Clear();

 private:
  bool IsOwnerAgentLinked(const CLWAgent* agent) const;
  void RemoveOwnerAgent(const CLWAgent* agent);
  // Halts (when started) and deletes every link whose data-set owner is agent, or, with
  // ownSets, every link to an own data set. false when a halt failed.
  bool DropLinksOf(const CLWAgent* agent, bool ownSets, uint32_t timeout);
};

}  // namespace LWRunTimeEnvironement

namespace lw {

// What the link bookkeeping uses of the data-set registry. The registry installs itself here;
// without one, registering starts an own data set directly and unregistering halts it directly.
class DataSetRegistryAccess {
 public:
  virtual ~DataSetRegistryAccess() = default;
  // Registers the data set by name and starts it. 1, or -1 / -2 with error.
  virtual int Add(LWRunTimeEnvironement::CLWDataSet* dataSet, uint32_t timeout, int* error) = 0;
  // Unlinks and halts the data set of that name / id. 1 removed, 0 not held, else failure.
  virtual int RemoveByName(const char* name, uint32_t timeout) = 0;
  virtual int RemoveById(int32_t entityId, uint32_t timeout) = 0;
};

// Installs (or, with null, removes) the registry access; returns the previous one.
DataSetRegistryAccess* SetDataSetRegistryAccess(DataSetRegistryAccess* access);
DataSetRegistryAccess* GetDataSetRegistryAccess();

}  // namespace lw
