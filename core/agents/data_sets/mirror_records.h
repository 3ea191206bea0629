#pragma once
// The mirror records in which the core follows what runs elsewhere for its HTTP control
// interface and its remote-core feature data sets: one task node per running core process, one
// interaction node per open interaction, and the marker of a request in progress. Members and
// commands that were asked for but not yet seen carry an expiry; a mark whose expiry has passed
// is dropped the next time its record is examined. The records lock nothing: the object or data
// set that holds them does.
//
// Times are local time as FILETIME (100 ns units, as one 64-bit number).
#include <cstdint>

#include "core/agents/agent_status.h"
#include "core/runtime/base/array.h"
#include "core/runtime/records/interaction_desc.h"

namespace LWRunTimeEnvironement {

// How long a pending mark lives: 10 seconds in 100 ns units.
inline constexpr uint64_t kMirrorExpiry = 100'000'000;

// The current local time as FILETIME.
uint64_t MirrorTimeNow();
// now + 10 s; 0 for a current time of 0.
uint64_t MirrorExpiry(uint64_t now);

// A running core process. The task entry's words carry, in order: remote number (agentNumber),
// local number (secondId), process kind or agent type (requestKind), the 24-byte report block
// (status), state (word0), pending command, mode and a word (words), the start word (state), the
// text (name) and the requester number (finalId).
struct SLWRemoteTaskNode {
  lw::SLWTaskEntry entry;
  int32_t sizeWord = static_cast<int32_t>(sizeof(lw::SLWTaskEntry));
  // The start time; while a command is pending, its expiry.
  uint64_t startTime = 0;
  SLWRemoteTaskNode* next = nullptr;
  SLWRemoteTaskNode* previous = nullptr;

  SLWRemoteTaskNode() { ResetEntry(); }
  // The task entry back to its defaults, the time 0; size word and links stay.
  void ResetEntry() {
    entry.Reset();
    startTime = 0;
  }
  // Copies the 132-byte task entry out. 1; 0 without a target.
  int CopyEntry(lw::SLWTaskEntry* target) const {
    if (target == nullptr) return 0;
    *target = entry;
    return 1;
  }

  int32_t& RemoteNumber() { return entry.agentNumber; }
  int32_t& LocalNumber() { return entry.secondId; }
  int32_t& AgentType() { return entry.requestKind; }
  int32_t& State() { return entry.word0; }
  int32_t& PendingState() { return entry.words[0]; }
  int32_t& Mode() { return entry.words[1]; }
  int32_t& WordAfterMode() { return entry.words[2]; }
  int32_t& StartWord() { return entry.state; }
  int32_t& Requester() { return entry.finalId; }
};
static_assert(sizeof(lw::SLWTaskEntry) == 132);

// Marks command 1..3 as pending for a task (the command a client sent and waits to see
// reported). 0 for a command outside 1..3. With resetState, a state equal to the command is set
// to 0 first. Otherwise a command equal to the current state clears any pending command (1).
// Else the command is stored as pending, the mode word cleared and the expiry set; 1.
int MarkTaskCommandPending(SLWRemoteTaskNode* node, uint64_t now, int32_t command,
                           int32_t resetState);
// The process reported state 1..3: it becomes the state, and a pending command equal to it or
// one whose expiry has passed is cleared.
void TaskStateReported(SLWRemoteTaskNode* node, uint64_t now, int32_t state);

// One member of a mirrored interaction: its control type, pending flag and expiry (16 bytes).
struct SLWRemoteMember {
  int32_t ctrlType = 0;  // from GetInteractMemberType
  int32_t bPending = 0;
  uint64_t stamp = 0;  // expiry of the pending mark
};
static_assert(sizeof(SLWRemoteMember) == 16);

// A mirrored interaction.
struct SLWRemoteFeatureNode {
  int32_t agentNumber = -1;  // the requesting agent's
  int32_t interactionNumber = -1;
  int32_t interactionType = 44;  // none
  // 0; 75 when a member could not be read at the start; the error of a remote command while
  // members are pending.
  int32_t pendingCode = 0;
  int32_t qPending = 0;  // members still marked pending
  int32_t notify = -1;
  int32_t localNumber = -1;
  int32_t sizeWord = 28;
  uint64_t stamp = 0;  // local time the interaction began
  lw::SLWArray<SLWRemoteMember> members;
  SLWRemoteFeatureNode* next = nullptr;
  SLWRemoteFeatureNode* previous = nullptr;

  SLWRemoteFeatureNode() { members.Init(); }
  // Frees the members and restores the defaults; the links stay.
  void Reset();
  // All header fields and a copy of the members (links stay). A null source resets this node
  // (1); a failed copy (another element size, memory exhausted) resets it and gives 0.
  int CopyFrom(const SLWRemoteFeatureNode* source);
  // Frees the member entries.
  void FreeMembers() { members.Reserve(0, false); }
};

// Marks member i pending for every set bit i of mask below the member count, with the expiry of
// now, then recounts (RecountPending) with error as the state word while members stay pending.
void MarkMembersPending(SLWRemoteFeatureNode* node, uint32_t mask, uint64_t now, int32_t error);
// Clears the pending mark of one member and recounts; the state word becomes 0 when nothing
// stays pending. 0 for an index outside the members; 1.
int ClearPendingMember(SLWRemoteFeatureNode* node, int32_t index, uint64_t now);
// Drops the pending marks that have expired. 0 when no member is (or stays) pending, and then
// the state word is 0; 1 while members stay pending.
int ExpirePendingMembers(SLWRemoteFeatureNode* node, uint64_t now);
// The interaction descriptor of a mirrored interaction: type, number, requester, the two indices
// and the member count; words 6 and 8 and the host address cleared, word 7 left. 1; 0 without a
// target or node.
int InteractionDescFromNode(lw::SLWInteractionDesc* target, const SLWRemoteFeatureNode* node);

// The marker of a behaviour request in progress, held by the network services.
struct SLWRequestProgressMarker {
  int32_t bActive = 0;
  int32_t kind = 0;
  int32_t word = 0;
  uint64_t expiry = 0;
};

// Kind of a request category: 1 for categories 8, 10, 12, 13 and 15, 2 for 18, 3 for the others.
int32_t RequestProgressKind(int32_t category);
// A request of a category finished: an active marker of another kind that has not expired
// stays; else the marker is cleared (inactive, kind 0).
void SettleRequestProgress(SLWRequestProgressMarker* marker, uint64_t now, int32_t category);

}  // namespace LWRunTimeEnvironement
