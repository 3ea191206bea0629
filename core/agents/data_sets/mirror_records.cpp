/*
 * Keeps marks that lapse without a timer: a mark stores its caller's time plus ten seconds, and a
 * later call compares that stamp with the time it is given. Marking or clearing members, and
 * expiring them while a mark is set, goes through CountPending, which drops lapsed marks and
 * refreshes qPending; the caller then settles pendingCode from the count. Task nodes follow the
 * same rule with a single pending command whose expiry sits in startTime. Nothing here takes a
 * lock, so calls on one record must be serialized by its holder.
 */
#include "core/agents/data_sets/mirror_records.h"

#include <new>

#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

namespace {

// Drops the expired pending marks and counts the others.
int32_t CountPending(SLWRemoteFeatureNode* node, uint64_t now) {
  int32_t pending = 0;
  for (SLWRemoteMember& member : node->members) {
    if (member.bPending == 0) continue;
    // A mark is over at the very tick of its stamp, not one tick later. A stamp of 0 is therefore
    // over at whatever time is passed in.
    if (member.stamp <= now) {
      member.bPending = 0;
      member.stamp = 0;
    } else {
      ++pending;
    }
  }
  node->qPending = pending;
  return pending;
}

bool HasPendingMember(const SLWRemoteFeatureNode& node) {
  for (const SLWRemoteMember& member : node.members) {
    if (member.bPending != 0) return true;
  }
  return false;
}

}  // namespace

uint64_t MirrorTimeNow() {
  lwos::SYSTEMTIME local{};
  lwos::GetLocalTime(&local);
  lwos::FILETIME time{};
  // A failed conversion yields 0, which MirrorExpiry hands through unchanged, so a mark made with
  // that time has lapsed by the next comparison.
  if (!lwos::SystemTimeToFileTime(&local, &time)) return 0;
  return lwos::FileTimeToUint64(time);
}

uint64_t MirrorExpiry(uint64_t now) {
  return now == 0 ? 0 : now + kMirrorExpiry;
}

int MarkTaskCommandPending(SLWRemoteTaskNode* node, uint64_t now, int32_t command,
                           int32_t resetState) {
  if (node == nullptr || command < 1 || command > 3) return 0;
  if (resetState != 0) {
    // Once the state is 0, a repeat of the same command without resetState is stored as pending
    // too, until a report sets the state again.
    if (node->State() == command) node->State() = 0;
  } else if (node->State() == command) {
    // The command is already reached, so there is nothing to wait for; mode and startTime keep
    // their values.
    node->PendingState() = 0;
    return 1;
  }
  node->PendingState() = command;
  node->Mode() = 0;
  node->startTime = MirrorExpiry(now);
  return 1;
}

void TaskStateReported(SLWRemoteTaskNode* node, uint64_t now, int32_t state) {
  if (node == nullptr) return;
  node->State() = state;
  // With command 3 pending since time T, a report of state 1 leaves it pending until the report's
  // time reaches T + 10 s, while a report of 3 clears it at once.
  if (node->PendingState() != 0 && (node->PendingState() == state || node->startTime <= now)) {
    node->PendingState() = 0;
  }
}

void SLWRemoteFeatureNode::Reset() {
  FreeMembers();
  try {
    members.Init();
  } catch (const std::bad_alloc&) {
    // Without room the array stays empty; it grows when members are added.
  }
  agentNumber = -1;
  interactionNumber = -1;
  interactionType = 44;
  pendingCode = 0;
  qPending = 0;
  notify = -1;
  localNumber = -1;
  sizeWord = 28;
  stamp = 0;
}

int SLWRemoteFeatureNode::CopyFrom(const SLWRemoteFeatureNode* source) {
  if (source == this) return 1;
  if (source == nullptr) {
    Reset();
    return 1;
  }
  // The members go first because their copy is the step that can fail; the header fields are then
  // still untouched, and Reset leaves a plain default node instead of a mix of two.
  if (lw::AssignArray(&members, &source->members) != 1) {
    Reset();
    return 0;
  }
  agentNumber = source->agentNumber;
  interactionNumber = source->interactionNumber;
  interactionType = source->interactionType;
  pendingCode = source->pendingCode;
  qPending = source->qPending;
  notify = source->notify;
  localNumber = source->localNumber;
  sizeWord = source->sizeWord;
  stamp = source->stamp;
  return 1;
}

void MarkMembersPending(SLWRemoteFeatureNode* node, uint32_t mask, uint64_t now, int32_t error) {
  if (node == nullptr) return;
  const uint64_t expiry = MirrorExpiry(now);
  // The mask has 32 bits, and shifting a 32-bit value by 32 or more is undefined, so members from
  // index 32 on cannot be marked here.
  for (int32_t i = 0; i < node->members.count && i < 32; ++i) {
    if ((mask & (uint32_t{1} << i)) == 0) continue;
    node->members[i].bPending = 1;
    node->members[i].stamp = expiry;
  }
  // The recount also drops older lapsed marks. With now = 0 the new stamps are 0 and vanish in
  // this same call, leaving the code 0.
  node->pendingCode = CountPending(node, now) != 0 ? error : 0;
}

int ClearPendingMember(SLWRemoteFeatureNode* node, int32_t index, uint64_t now) {
  if (node == nullptr || index < 0 || index >= node->members.count) return 0;
  node->members[index].bPending = 0;
  node->members[index].stamp = 0;
  if (CountPending(node, now) == 0) node->pendingCode = 0;
  return 1;
}

int ExpirePendingMembers(SLWRemoteFeatureNode* node, uint64_t now) {
  if (node == nullptr) return 0;
  // Leaving here keeps a pendingCode that was set without any mark, such as 75; the code is
  // cleared below when the last marks lapse.
  if (!HasPendingMember(*node)) return 0;
  if (CountPending(node, now) != 0) return 1;
  node->pendingCode = 0;
  return 0;
}

int InteractionDescFromNode(lw::SLWInteractionDesc* target, const SLWRemoteFeatureNode* node) {
  if (target == nullptr || node == nullptr) return 0;
  target->tInteraction = node->interactionType;
  target->iInteraction = node->interactionNumber;
  target->idAgent = node->agentNumber;
  target->iNotify = node->notify;
  target->iLocal = node->localNumber;
  target->qMembers = node->members.count;
  target->iWords[0] = 0;
  target->bNotifyOwner = 0;
  target->szHostAddress[0] = '\0';
  return 1;
}

int32_t RequestProgressKind(int32_t category) {
  switch (category) {
    case 8:
    case 10:
    case 12:
    case 13:
    case 15:
      return 1;
    case 18:
      return 2;
    default:
      return 3;
  }
}

void SettleRequestProgress(SLWRequestProgressMarker* marker, uint64_t now, int32_t category) {
  if (marker == nullptr) return;
  // A kind 1 marker with expiry now + 1 survives category 18 (kind 2) but not category 8 (kind 1).
  // An expiry equal to now no longer protects it.
  if (marker->bActive != 0 && RequestProgressKind(category) != marker->kind &&
      marker->expiry > now) {
    return;
  }
  marker->bActive = 0;
  marker->kind = 0;
}

}  // namespace LWRunTimeEnvironement
