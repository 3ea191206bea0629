#pragma once
// Notification links: instructions that make an agent post a given message to another agent
// whenever it starts or ends one of its processing cycles (for example: tick agent B at the end
// of each cycle of agent A). A scheduler installs and removes them with the synchronous toggle
// message; when the keeping agent ends, every agent named in its links hears of it.
//
// The list belongs to its agent and is used on the agent's thread (and by whoever creates, halts
// or releases it); it has no lock.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/events.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

// List selectors.
inline constexpr int32_t kNotifyAtCycleEnd = 0;
inline constexpr int32_t kNotifyAtCycleStart = 1;

// One instruction; also the link request and start message of a scheduler's process list. A
// fresh entry is all zero. Two entries are equal when all fields but the flag are equal.
struct SLWAgentLinkEntry {
  CLWAgent* registeringAgent = nullptr;  // the scheduler that set the entry up
  CLWAgent* notifiedAgent = nullptr;     // receives the message
  CLWAgent* keepingAgent = nullptr;      // holds the entry in its notification list
  int32_t listSelector = 0;              // kNotifyAtCycleEnd or kNotifyAtCycleStart
  int32_t code = 0;
  intptr_t parameter = 0;  // an SLWCompletion for the synchronous codes
  // Notification list: enabled; process list: registered (requests) or enabled (start messages).
  int32_t flag = 0;

  bool SameInstruction(const SLWAgentLinkEntry& other) const {
    return registeringAgent == other.registeringAgent && notifiedAgent == other.notifiedAgent &&
           keepingAgent == other.keepingAgent && listSelector == other.listSelector &&
           code == other.code && parameter == other.parameter;
  }
};

using SLWAgentLinkEntryArray = lw::SLWArray<SLWAgentLinkEntry>;
using AgentPointerList = lw::SLWArray<CLWAgent*, lw::ZeroFilledValues<CLWAgent*>>;

struct SLWAgentNotifyList {
  int32_t bInitialised = 0;
  CLWAgent* owner = nullptr;
  SLWAgentLinkEntryArray cycleEnd;    // kNotifyAtCycleEnd
  SLWAgentLinkEntryArray cycleStart;  // kNotifyAtCycleStart

  SLWAgentNotifyList();
  SLWAgentNotifyList(const SLWAgentNotifyList&) = delete;
  SLWAgentNotifyList& operator=(const SLWAgentNotifyList&) = delete;

  // 0 for a null owner or when already bound; 1.
  int Init(CLWAgent* ownerAgent);
  // Removes the equal entry from the selected list, or appends a copy with its flag set. 1; 0
  // when not bound, without entry or for a selector other than 0 and 1; -1 when the list could
  // not change.
  int Toggle(const SLWAgentLinkEntry* entry);
  // The toggle message's form: the completion's payload is the entry.
  int Toggle(const lw::SLWCompletion* completion);
  // Posts every enabled entry of the selected list to its notified agent with the given lock
  // time-out; a synchronous code's completion is reset after the post so that the next cycle can
  // reuse it. 1 (also for an empty list), -1 when a post failed (the others are still made); 0
  // when not bound or for a selector other than 0 and 1.
  int Notify(int32_t listSelector, uint32_t timeout);
  // Appends the registering and the notified agent of every entry (start list first), each at
  // most once; nulls may be appended. 1, 0 when an append failed.
  int CollectAgents(AgentPointerList* agents) const;
  // Empties both lists, keeping their storage.
  void ClearEntries();
  // Frees both lists and unbinds; 1.
  int Clear();

 private:
  SLWAgentLinkEntryArray* Select(int32_t listSelector);
};

}  // namespace LWRunTimeEnvironement
