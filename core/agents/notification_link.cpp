/*
 * Keeps an agent's links to other agents in two lists and posts their messages when asked. A link
 * is installed and removed by the same call: Toggle searches the list picked by the entry's
 * selector and either drops the equal entry or appends a copy. Notify later walks one list and
 * posts from it. Toggle and Notify refuse work until Init has bound the list to an agent, and
 * Clear undoes that binding.
 */
#include "core/agents/notification_link.h"

#include <new>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"

namespace LWRunTimeEnvironement {

SLWAgentNotifyList::SLWAgentNotifyList() {
  cycleEnd.Init();
  cycleStart.Init();
}

int SLWAgentNotifyList::Init(CLWAgent* ownerAgent) {
  if (ownerAgent == nullptr || bInitialised != 0) return 0;
  owner = ownerAgent;
  bInitialised = 1;
  return 1;
}

SLWAgentLinkEntryArray* SLWAgentNotifyList::Select(int32_t listSelector) {
  if (listSelector == kNotifyAtCycleEnd) return &cycleEnd;
  if (listSelector == kNotifyAtCycleStart) return &cycleStart;
  return nullptr;
}

int SLWAgentNotifyList::Toggle(const SLWAgentLinkEntry* entry) {
  if (bInitialised == 0 || entry == nullptr) return 0;
  SLWAgentLinkEntryArray* list = Select(entry->listSelector);
  if (list == nullptr) return 0;
  try {
    for (int32_t i = 0; i < list->count; ++i) {
      // Sending the same instruction twice therefore cancels it, so a repeated request never
      // produces a duplicate link.
      if (list->data[i].SameInstruction(*entry)) return list->RemoveAt(i) == 1 ? 1 : -1;
    }
    SLWAgentLinkEntry* added = list->PushBackAddress(*entry);
    if (added == nullptr) return -1;
    // Set on the stored copy, so the flag of the incoming entry has no influence.
    added->flag = 1;
    return 1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int SLWAgentNotifyList::Toggle(const lw::SLWCompletion* completion) {
  if (completion == nullptr) return 0;
  return Toggle(static_cast<const SLWAgentLinkEntry*>(completion->payload));
}

int SLWAgentNotifyList::Notify(int32_t listSelector, uint32_t timeout) {
  if (bInitialised == 0) return 0;
  SLWAgentLinkEntryArray* list = Select(listSelector);
  if (list == nullptr) return 0;
  int result = 1;
  for (int32_t i = 0; i < list->count; ++i) {
    // The loop works on a copy, so the steps after the post don't depend on the array's storage.
    const SLWAgentLinkEntry entry = list->data[i];
    if (entry.flag == 0 || entry.notifiedAgent == nullptr) continue;
    if (CLWAgent::PostMessage(entry.notifiedAgent, entry.code, entry.parameter, nullptr, timeout) !=
        1) {
      result = -1;
    }
    // Runs after a failed post too. The parameter is used as a pointer here, so the completion
    // must live as long as its link stays in the list.
    if (IsSynchronousCode(entry.code) && entry.parameter != 0) {
      reinterpret_cast<lw::SLWCompletion*>(entry.parameter)->Reset();
    }
  }
  return result;
}

int SLWAgentNotifyList::CollectAgents(AgentPointerList* agents) const {
  if (agents == nullptr) return 0;
  int result = 1;
  // A failed append is remembered in result, but the remaining agents are still tried.
  auto add = [&](CLWAgent* agent) {
    for (int32_t k = 0; k < agents->count; ++k) {
      if (agents->data[k] == agent) return;
    }
    try {
      if (agents->PushBack(agent) != 1) result = 0;
    } catch (const std::bad_alloc&) {
      result = 0;
    }
  };
  for (const SLWAgentLinkEntryArray* list : {&cycleStart, &cycleEnd}) {
    for (int32_t i = 0; i < list->count; ++i) {
      add(list->data[i].registeringAgent);
      add(list->data[i].notifiedAgent);
    }
  }
  return result;
}

void SLWAgentNotifyList::ClearEntries() {
  cycleEnd.count = 0;
  cycleStart.count = 0;
}

int SLWAgentNotifyList::Clear() {
  cycleEnd.Reserve(0, false);
  cycleStart.Reserve(0, false);
  bInitialised = 0;
  owner = nullptr;
  return 1;
}

}  // namespace LWRunTimeEnvironement
