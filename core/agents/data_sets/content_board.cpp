/*
 * Records each subscription twice: in the board's own array, which tells whether an agent is
 * subscribed at all, and in the slot of each content id it wants. Adding and removing must keep
 * both in step, and the board's entry is what removal looks up first. Slots appear when an id is
 * first wanted and go through removal or pruning. Ownership is only read here, to report or
 * message a content's provider.
 */
#include "core/agents/data_sets/content_board.h"

#include <new>

#include "core/agents/agent.h"

namespace LWRunTimeEnvironement {
namespace {

int32_t IndexOfAgent(const ContentBoardSubscriberArray& subscribers, const CLWAgent* agent) {
  for (int32_t i = 0; i < subscribers.Count(); ++i) {
    if (subscribers[i].agent == agent) return i;
  }
  return -1;
}

}  // namespace

int FindContentBoardSlotById(SLWContentBoard* board, int32_t idContent,
                             SLWContentBoardSlot** slot) {
  *slot = nullptr;
  if (idContent < 0) return 0;
  for (SLWContentBoardSlot* s = board->slots.head; s != nullptr; s = s->next) {
    if (s->idContent == idContent) {
      *slot = s;
      return 1;
    }
  }
  return 0;
}

int FindContentBoardSlot(SLWContentBoard* board, const CLWAgent* agent,
                         SLWContentBoardSlot** slot) {
  *slot = nullptr;
  // Slots without a provider have a null owner, so a null agent would otherwise match the first of
  // them.
  if (agent == nullptr) return 0;
  for (SLWContentBoardSlot* s = board->slots.head; s != nullptr; s = s->next) {
    if (s->pOwner == agent) {
      *slot = s;
      return 1;
    }
  }
  return 0;
}

int FindContentBoardSubscriber(const SLWContentBoard* board, const CLWAgent* agent,
                               int32_t* index) {
  *index = agent != nullptr ? IndexOfAgent(board->vSubscribers, agent) : -1;
  return *index >= 0 ? 1 : 0;
}

int AddContentBoardSubscriber(SLWContentBoard* board, CLWAgent* agent, int32_t idSubscriber,
                              const ContentIds& ids, ContentBoardSlotPointers* ownedSlots) {
  int32_t index = -1;
  // An agent already on the board is refused even for new ids; to change its list it has to be
  // removed and added again.
  if (agent == nullptr || ids.Count() <= 0 || idSubscriber < 0 ||
      FindContentBoardSubscriber(board, agent, &index) == 1) {
    return 0;
  }
  const SLWContentBoardSubscriber entry{idSubscriber, agent};
  try {
    // The board entry goes in before any slot, so that after a failure further down
    // RemoveContentBoardSubscriber still finds the agent and can undo the part that was added.
    if (board->vSubscribers.PushBack(entry) != 1) return -1;
    for (int32_t idContent : ids) {
      SLWContentBoardSlot* slot = nullptr;
      if (FindContentBoardSlotById(board, idContent, &slot) == 1) {
        if (slot->vSubscribers.PushBack(entry) != 1) return -1;
        // Only a slot that already existed can have an owner; one made below starts without.
        if (slot->pOwner != nullptr && ownedSlots != nullptr && ownedSlots->PushBack(slot) != 1) {
          return -1;
        }
        continue;
      }
      auto* fresh = new SLWContentBoardSlot;
      fresh->idContent = idContent;
      if (fresh->vSubscribers.PushBack(entry) != 1) {
        delete fresh;
        return -1;
      }
      board->slots.PushBack(fresh);
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

int RemoveContentBoardSubscriber(SLWContentBoard* board, const CLWAgent* agent, bool deleteEmpty) {
  int32_t index = -1;
  if (FindContentBoardSubscriber(board, agent, &index) != 1) return 0;
  try {
    for (SLWContentBoardSlot* slot = board->slots.head; slot != nullptr;) {
      // Read before the slot may be freed below.
      SLWContentBoardSlot* next = slot->next;
      const int32_t i = IndexOfAgent(slot->vSubscribers, agent);
      if (i >= 0 && slot->vSubscribers.RemoveAt(i) != 1) return -1;
      // Tests every slot, not just those the agent was in, so slots left empty earlier go too.
      // Their owners get no message; passing false leaves them for PruneContentBoardSlots, which
      // sends one.
      if (deleteEmpty && slot->vSubscribers.IsEmpty()) board->slots.Remove(slot);
      slot = next;
    }
    // Last, so that after a failed slot removal the agent is still found and the call can be
    // repeated.
    return board->vSubscribers.RemoveAt(index) == 1 ? 1 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int PruneContentBoardSlots(SLWContentBoard* board, intptr_t parameter, uint32_t timeout) {
  for (SLWContentBoardSlot* slot = board->slots.head; slot != nullptr;) {
    SLWContentBoardSlot* next = slot->next;
    if (slot->vSubscribers.IsEmpty()) {
      // The owner is known only through the slot, so the post comes before the removal; the slot
      // goes whatever the post returns.
      if (slot->pOwner != nullptr) {
        int error = 0;
        CLWAgent::PostMessage(slot->pOwner, AM_CONTENT_SLOT_DROPPED, parameter, &error, timeout);
      }
      board->slots.Remove(slot);
    }
    slot = next;
  }
  return 1;
}

int NotifyContentBoardSlot(const SLWContentBoardSlot* slot, intptr_t parameter, uint32_t timeout) {
  if (slot == nullptr) return 1;
  int32_t failed = 0;
  for (const SLWContentBoardSubscriber& subscriber : slot->vSubscribers) {
    if (subscriber.agent == nullptr) continue;
    int error = 0;
    if (CLWAgent::PostMessage(subscriber.agent, AM_CONTENT_BOARD_CHANGED, parameter, &error,
                              timeout) != 1) {
      // A failed post does not stop the loop: with three subscribers and the second failing, the
      // third is still tried and the result is 0.
      ++failed;
    }
  }
  return failed == 0 ? 1 : 0;
}

}  // namespace LWRunTimeEnvironement
