// The edits the HTTP pages make through the network services' mirror: pending marks of
// processes and interaction members, kept until the confirming message or for 10 seconds.
#include "core/network/services/network_services.h"

namespace lw {

// Refuses states outside 1 to 3 before taking the lock. A Lock result other than 1 goes back to
// the caller unchanged, while -2 stands for bad arguments, an agent without a node, or a mark that
// MarkTaskCommandPending did not accept.
int SLWNetworkServices::SetProcessPending(int32_t agent, int32_t state, uint64_t time, bool force,
                                          uint32_t timeout) {
  if (initialised != 1 || state < 1 || state > 3) return -2;
  const int locked = lock.Lock(true, timeout);
  if (locked != 1) return locked;
  SLWRemoteTaskNode* node = FindProcessByAgent(agent);
  const int result = node != nullptr && LWRunTimeEnvironement::MarkTaskCommandPending(
                                            node, time, state, force ? 1 : 0) == 1
                         ? 1
                         : -2;
  lock.Unlock();
  return result;
}

int SLWNetworkServices::SetMembersPending(int32_t interaction, uint32_t mask, uint64_t time,
                                          int32_t error, uint32_t timeout) {
  if (initialised != 1) return -2;
  const int locked = lock.Lock(true, timeout);
  if (locked != 1) return locked;
  SLWRemoteFeatureNode* node = FindInteraction(interaction);
  if (node == nullptr) {
    lock.Unlock();
    return -2;
  }
  const uint64_t deadline = LWRunTimeEnvironement::MirrorExpiry(time);
  // Bit i of the mask names member i, so the loop stops at 32: a shift of 32 or more on a 32-bit
  // value is undefined.
  for (int32_t i = 0; i < node->members.count && i < 32; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    node->members.data[i].bPending = 1;
    node->members.data[i].stamp = deadline;
  }
  int32_t pending = 0;
  // The recount covers unmasked members too, since marks of earlier calls may have run out. With
  // time 500, a stamp of 500 is cleared and a stamp of 501 still counts.
  for (int32_t i = 0; i < node->members.count; ++i) {
    SLWRemoteMember& member = node->members.data[i];
    if (member.bPending == 0) continue;
    if (member.stamp <= time) {
      member.bPending = 0;
    } else {
      ++pending;
    }
  }
  node->qPending = pending;
  node->pendingCode = pending > 0 ? error : 0;
  lock.Unlock();
  return 1;
}

int SLWNetworkServices::GetInteractionMirror(uint32_t timeout, SLWRemoteFeatureNode* out,
                                             int32_t interaction, int* err) {
  auto fail = [err](int number, int result) {
    if (err != nullptr) *err = number;
    return result;
  };
  if (initialised != 1) return fail(12, -2);
  if (out == nullptr) return fail(75, -2);
  const int locked = lock.Lock(false, timeout);
  if (locked != 1) return fail(70, locked);
  const SLWRemoteFeatureNode* node = FindInteraction(interaction);
  // The copy is made before Unlock because the node belongs to the mirror; after the unlock the
  // pointer is merely compared with null.
  const int copied = node != nullptr ? out->CopyFrom(node) : 0;
  lock.Unlock();
  if (node == nullptr) return fail(21, -2);
  return copied == 1 ? fail(0, 1) : fail(75, -2);
}

}  // namespace lw
