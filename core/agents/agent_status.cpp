/*
 * Fills and copies status records, maintains the watchers of each record, searches records and
 * entity references, and runs the cycle that keeps a caller waiting. AddWatcher compares against
 * the id in the summary, so the id must be set before watchers are added. CollectWatchers hands
 * out copies, so notices can be sent without touching the record. Begin takes over a step
 * message's completion, and End, a reset or a later step releases it. SetCyclicPending only notes
 * a flag change; CommitMask writes it.
 */
#include "core/agents/agent_status.h"

#include <cstring>

#include "core/agents/agent.h"

namespace lw {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::SLWEntityRef;

bool NotifyTargetsEqual(const SLWNotifyTarget& a, const SLWNotifyTarget& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == 0) return true;
  if (a.form != b.form) return false;
  if (a.form == 0) return a.agentId == b.agentId;
  // All 72 bytes count, including those behind the terminator, so names must be written into
  // zeroed buffers to match.
  if (a.form == 2) return std::memcmp(a.agentName, b.agentName, sizeof(a.agentName)) == 0;
  return true;
}

SLWAgentStatus::SLWAgentStatus() {
  interactions.Init();
  watchers.Init();
}

int SLWAgentStatus::FillFromAgent(const CLWAgent* agent) {
  // Only the summary is reset; open interactions and watchers stay.
  summary = SLWAgentStatusSummary{};
  if (agent == nullptr) return 0;
  summary.agentId = agent->entityId;
  if (agent->entityId < 0) return 0;
  summary.agentType = agent->type;
  summary.role = agent->role;
  // The agent's own thread may change these while a registry takes the snapshot.
  summary.lifeState = agent->LoadLifeState();
  summary.activity = agent->LoadActivity();
  summary.step = agent->LoadStep();
  return 1;
}

void SLWAgentStatus::Free() {
  interactions.Reserve(0, false);
  watchers.Reserve(0, false);
}

bool SLWAgentStatus::CopyFrom(const SLWAgentStatus& source) {
  summary = source.summary;
  summarySize = source.summarySize;
  // The summary is already overwritten here, and a failure on the interactions skips the watchers,
  // so false leaves a mixed record.
  return interactions.Assign(source.interactions) == 1 && watchers.Assign(source.watchers) == 1;
}

int SLWAgentStatus::AddWatcher(const SLWStatusWatcher& watcher) {
  // One valid bit is enough: 0x20 is refused, but 0x22 passes because of bit 1 and is stored
  // whole. CollectWatchers later ignores bit 5.
  if ((watcher.eventMask & kWatcherEventBits) == 0 || watcher.watchedId < 0 ||
      watcher.watchedId != summary.agentId || watcher.target.kind == 0) {
    return 0;
  }
  for (int32_t i = 0; i < watchers.count; ++i) {
    if (NotifyTargetsEqual(watchers.data[i].target, watcher.target)) {
      watchers.data[i].eventMask = watcher.eventMask;
      return 1;
    }
  }
  try {
    return watchers.PushBack(watcher);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int SLWAgentStatus::RemoveWatcher(const SLWNotifyTarget& target) {
  if (target.kind == 0) return 0;
  for (int32_t i = 0; i < watchers.count; ++i) {
    if (NotifyTargetsEqual(watchers.data[i].target, target)) {
      try {
        // Returning after the first match is enough, since AddWatcher keeps one entry per target.
        return watchers.RemoveAt(i);
      } catch (const std::bad_alloc&) {
        return 0;
      }
    }
  }
  return 1;
}

int SLWAgentStatus::CollectWatchers(SLWArray<SLWStatusWatcher>* out, int32_t eventBits) const {
  const int32_t wanted = eventBits & kWatcherEventBits;
  // With nothing to deliver the answer is 1 even for a null out.
  if (watchers.count == 0 || wanted == 0) return 1;
  if (out == nullptr) return 0;
  int result = 1;
  for (int32_t i = 0; i < watchers.count; ++i) {
    const int32_t shared = watchers.data[i].eventMask & wanted;
    if (shared == 0) continue;
    SLWStatusWatcher copy = watchers.data[i];
    copy.eventMask = shared;
    try {
      // A failed append is remembered but does not end the loop, so later watchers still get their
      // chance.
      if (out->PushBack(copy) != 1) result = 0;
    } catch (const std::bad_alloc&) {
      result = 0;
    }
  }
  return result;
}

int FindStatusById(SLWAgentStatus** out, int32_t agentId, SLWAgentStatus* head) {
  if (out != nullptr) *out = nullptr;
  if (agentId < 0) return 0;
  for (SLWAgentStatus* record = head; record != nullptr; record = record->next) {
    if (record->summary.agentId == agentId) {
      if (out != nullptr) *out = record;
      return 1;
    }
  }
  return 0;
}

void CopyStatusSummary(SLWAgentStatusSummary* target, const SLWAgentStatusSummary& source) {
  if (target != nullptr) *target = source;
}

int InitAgentEntry(SLWEntityRef* entry, const CLWAgent* agent, int32_t callerValue) {
  if (entry == nullptr || agent == nullptr) return 0;
  entry->entity = const_cast<CLWAgent*>(agent);
  entry->bInUse = 0;
  entry->bSecond = 0;
  entry->role = agent->role;
  entry->entityId = agent->entityId;
  // The length is that of the entry's name, so the agent's name buffer must be at least as long.
  std::memcpy(entry->name, agent->name, sizeof(entry->name));
  entry->callerValue = callerValue;
  entry->word0 = 0;
  // Marks the entry as not listed; FindAgentEntry refuses negative indexes and so never matches
  // it.
  entry->index = -1;
  entry->word1 = 0;
  return 1;
}

int FindAgentEntry(int32_t* index, const SLWArray<SLWEntityRef>& entries, int32_t listIndex) {
  if (index == nullptr) return 0;
  *index = -1;
  if (listIndex < 0) return 0;
  for (int32_t i = 0; i < entries.count; ++i) {
    if (entries.data[i].index == listIndex) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

namespace {

void ReleaseCompletion(SLWCompletion* completion, int32_t result) {
  if (completion == nullptr) return;
  if (completion->event == nullptr) {
    completion->result = -1;
  } else {
    completion->Signal(result);
  }
}

}  // namespace

int SLWAgentCycle::Begin(intptr_t* parameter, int32_t* code) {
  if ((flags & 1u) == 0 || (cycleBits & 1u) != 0) return 0;
  cycleBits |= 1u;
  if (code == nullptr || *code != 23) return 1;
  if (parameter != nullptr && *parameter != 0) {
    // Released before being replaced, or the earlier caller would wait for a signal that never
    // comes.
    ReleaseCompletion(heldCompletion, 0);
    heldCompletion = reinterpret_cast<SLWCompletion*>(*parameter);
    *parameter = 0;
  }
  *code = 48;
  return 1;
}

void SLWAgentCycle::CommitMask() {
  // With clearMask 0, pending set bits are dropped. Example: flags 3, clearMask 1 and setBits 0
  // give 2.
  if (clearMask != 0) StoreFlags((flags & ~clearMask) | setBits);
  clearMask = 0;
  setBits = 0;
}

void SLWAgentCycle::End(int32_t result) {
  // The flags are committed before the release, so the woken caller finds the new ones. The
  // pointer is cleared first too, as that caller may reuse its completion at once.
  CommitMask();
  cycleBits = 0;
  SLWCompletion* held = heldCompletion;
  heldCompletion = nullptr;
  ReleaseCompletion(held, result);
}

void SLWAgentCycle::SetCyclicPending(bool on) {
  if (on) {
    setBits |= 1u;
  } else {
    setBits &= ~1u;
  }
  // The mask marks bit 0 as changing in both directions; setBits holds its new value, so the last
  // request before the commit wins.
  clearMask |= 1u;
}

void SLWAgentCycle::Reset() {
  StoreFlags(0);
  ResetKeepFlags();
}

void SLWAgentCycle::ResetKeepFlags() {
  // The flags are not touched: a poster reading them meanwhile sees the kept value, never 0.
  SLWCompletion* held = heldCompletion;
  cycleBits = 0;
  clearMask = 0;
  setBits = 0;
  heldCompletion = nullptr;
  ReleaseCompletion(held, 0);
}

}  // namespace lw
