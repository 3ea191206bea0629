#pragma once
// Small records the agent framework shares: the status record the agent registry keeps for
// every registered agent (with the watchers that want to hear about it), the task entry of the
// process interface's and the remote-core task lists, the session start block, the fill and
// search helpers of entity references, and the cycle record that opens and closes an agent's
// processing cycle and releases the caller waiting on it. Nothing here takes a lock: the owner of
// the record holds it.
#include <atomic>
#include <cstdint>

#include "core/agents/entity.h"
#include "core/agents/process_kinds.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/events.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}

namespace lw {

// Event bits a watcher can ask for (bits 0..4).
inline constexpr int32_t kWatcherEventBits = 0x1F;

// Who a watcher notifies: an agent by its entity id (form 0, in the last word) or by its name
// (form 2). Kind 0 is empty.
struct SLWNotifyTarget {
  int32_t kind = 0;
  int32_t form = 0;
  char agentName[72] = {};
  int32_t agentId = 0;  // form 0: the watching agent's entity id
};
static_assert(sizeof(SLWNotifyTarget) == 84);

// Equal when the kinds are equal and either the kind is 0, or the forms are equal and form 0
// has the same agent id, form 2 the same name; other forms need nothing more.
bool NotifyTargetsEqual(const SLWNotifyTarget& a, const SLWNotifyTarget& b);

struct SLWStatusWatcher {
  int32_t eventMask = 0;
  int32_t watchedId = -1;
  SLWNotifyTarget target;
};
static_assert(sizeof(SLWStatusWatcher) == 92);

// An interaction an agent has open.
struct SLWOpenInteraction {
  int32_t interactionType = 44;  // 0..43, 44 none
  int32_t value = 0;
  int32_t word0 = 0;
  int32_t word1 = 0;
};
static_assert(sizeof(SLWOpenInteraction) == 16);

// The six words that the registry copies out to callers.
struct SLWAgentStatusSummary {
  int32_t agentId = -1;
  int32_t agentType = 53;  // none
  int32_t role = 3;        // unset
  int32_t lifeState = 3;   // unset
  int32_t activity = 3;    // unset
  int32_t step = 0;
};
static_assert(sizeof(SLWAgentStatusSummary) == 24);

// One per registered agent, a node of the registry's status list.
struct SLWAgentStatus {
  SLWAgentStatusSummary summary;
  int32_t summarySize = 24;
  SLWArray<SLWOpenInteraction> interactions;
  SLWArray<SLWStatusWatcher> watchers;
  SLWAgentStatus* next = nullptr;
  SLWAgentStatus* previous = nullptr;

  // Defaults above, both arrays with room for 5.
  SLWAgentStatus();
  SLWAgentStatus(const SLWAgentStatus&) = delete;
  SLWAgentStatus& operator=(const SLWAgentStatus&) = delete;

  // The defaults first; 0 for no agent or a negative id (the id is kept), else the summary is
  // taken from the agent; 1.
  int FillFromAgent(const LWRunTimeEnvironement::CLWAgent* agent);
  void Free();
  // Copies summary, size and both arrays, keeping this record's list links (SLWList copies).
  bool CopyFrom(const SLWAgentStatus& source);
  // 0 when the mask has none of bits 0..4, the watched id is negative or not this agent's, or
  // the target is empty. An equal target gets the new mask (whole word); otherwise a copy is
  // appended. 1, 0 when memory is exhausted.
  int AddWatcher(const SLWStatusWatcher& watcher);
  // 0 for an empty target or a failed removal; 1 (also when absent).
  int RemoveWatcher(const SLWNotifyTarget& target);
  // Appends a copy of every watcher sharing one of eventBits (bits 0..4), its mask narrowed to
  // the shared bits. 1, 0 when an append failed.
  int CollectWatchers(SLWArray<SLWStatusWatcher>* out, int32_t eventBits) const;
};

// First record of the list from head with that id: 1; 0 (out null) when none or id negative.
int FindStatusById(SLWAgentStatus** out, int32_t agentId, SLWAgentStatus* head);
void CopyStatusSummary(SLWAgentStatusSummary* target, const SLWAgentStatusSummary& source);

// Element of the process interface's and the remote-core feature's task lists.
struct SLWTaskEntry {
  int32_t agentNumber = -1;
  int32_t secondId = -1;
  int32_t requestKind = LWRunTimeEnvironement::kProcessKindNone;
  SLWAgentStatusSummary status;
  int32_t word0 = 0;
  int32_t words[3] = {};
  int32_t state = 0;
  char name[72] = {};
  int32_t finalId = -1;

  void Reset() { *this = SLWTaskEntry{}; }
};
using SLWTaskArray =
    SLWArray<SLWTaskEntry, ElementsInitializedBy<SLWTaskEntry, &SLWTaskEntry::Reset>>;

// The start block of a calibration session scheduler; kProcessKindNone means no process.
struct SLWSessionStart {
  int32_t ownerId = -1;
  int32_t processKind = LWRunTimeEnvironement::kProcessKindNone;
  int32_t tOrigin = 0;
  int32_t permittedOptions = 0;
  int32_t fOptions = 0;
  int32_t bAccepted = 0;

  void Reset() { *this = SLWSessionStart{}; }
  // Copies all six words into target.
  void Copy(SLWSessionStart* target) const {
    if (target != nullptr) *target = *this;
  }
};

// Fills entry from agent: pointer, role, id and name, callerValue; the leading two words and the
// trailing words {0, -1, 0}. 1; 0 for a null agent.
int InitAgentEntry(LWRunTimeEnvironement::SLWEntityRef* entry,
                   const LWRunTimeEnvironement::CLWAgent* agent, int32_t callerValue);
// *index = the first entry whose list index equals listIndex and 1; -1 and 0 otherwise.
int FindAgentEntry(int32_t* index, const SLWArray<LWRunTimeEnvironement::SLWEntityRef>& entries,
                   int32_t listIndex);

// The cycle record of an agent. flags bit 0: the agent runs in cycles; cycleBits bit 0: a cycle
// runs; clearMask/setBits: the flag change requested for the end of the cycle; heldCompletion:
// the caller of the step message that opened the cycle.
struct SLWAgentCycle {
  uint32_t flags = 0;
  uint32_t cycleBits = 0;
  uint32_t clearMask = 0;
  uint32_t setBits = 0;
  SLWCompletion* heldCompletion = nullptr;

  // For the step (23) and tick (48) messages: 0 unless the agent runs in cycles and no cycle
  // runs; opens the cycle. A step message's completion (in *parameter) is held, releasing an
  // earlier one with 0, the parameter is cleared and the code becomes 48. 1.
  int Begin(intptr_t* parameter, int32_t* code);
  // Commits the flag change, clears the cycle bits and releases the held completion with result
  // (-1 for a completion without event).
  void End(int32_t result);
  // Commits the flag change only.
  void CommitMask();
  // Requests that flag bit 0 be set (on) or cleared at the end of the cycle.
  void SetCyclicPending(bool on);
  // True when every flag bit is also a cycle bit.
  bool IsComplete() const { return (flags & ~cycleBits) == 0; }
  // Releases a held completion with 0 and zeroes the record (ResetKeepFlags keeps the flags).
  void Reset();
  void ResetKeepFlags();

  // Posters copy the flags into their messages under the queue lock while the agent's own
  // thread changes them: the owner's changes of a started agent and the posters' reads go
  // through these.
  uint32_t LoadFlags() const { return FlagsWord().load(std::memory_order_acquire); }
  void StoreFlags(uint32_t value) { FlagsWord().store(value, std::memory_order_release); }

 private:
  std::atomic_ref<uint32_t> FlagsWord() const {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(flags));
  }
};

}  // namespace lw
