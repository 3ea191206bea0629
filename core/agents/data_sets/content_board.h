#pragma once
// The content board: which agents want which contents (by content id) and which agent provides
// each. Consumers subscribe to a list of ids; a provider claims the slot of one id and becomes its
// owner; subscribers hear (message 80) when a content they want gets an owner or changes, and an
// owner hears (message 82) when pruning finds nobody wants its content any more.
//
// The board has no lock: its data set guards it with its own exclusive lock, the root scheduler
// keeps its copy on its own thread.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/validity_checks.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

inline constexpr int32_t AM_CONTENT_BOARD_CHANGED = 80;
inline constexpr int32_t AM_CONTENT_SLOT_DROPPED = 82;

using lw::SLWContentBoardSubscriber;

using ContentBoardSubscriberArray = lw::SLWArray<SLWContentBoardSubscriber>;

struct SLWContentBoardSlot {
  int32_t idContent = -1;
  CLWAgent* pOwner = nullptr;  // null while nobody provides the content
  ContentBoardSubscriberArray vSubscribers;
  SLWContentBoardSlot* next = nullptr;
  SLWContentBoardSlot* previous = nullptr;

  SLWContentBoardSlot() { vSubscribers.Reserve(5, false); }
};

using ContentBoardSlotList = lw::SLWList<SLWContentBoardSlot>;
using ContentBoardSlotPointers =
    lw::SLWArray<SLWContentBoardSlot*, lw::ZeroFilledValues<SLWContentBoardSlot*>>;
using ContentIds = lw::SLWArray<int32_t>;

struct SLWContentBoard {
  ContentBoardSlotList slots;                // one per content id anybody wants, creation order
  ContentBoardSubscriberArray vSubscribers;  // every subscribed agent once

  SLWContentBoard() { vSubscribers.Reserve(5, false); }
  ~SLWContentBoard() {
    vSubscribers.Reserve(0, false);
    slots.Clear();
  }
  SLWContentBoard(const SLWContentBoard&) = delete;
  SLWContentBoard& operator=(const SLWContentBoard&) = delete;

  // Frees every slot, then the subscriber array.
  void Clear() {
    slots.Clear();
    vSubscribers.Reserve(0, false);
  }
};

// 1 and the first slot with that id; 0 and null for a negative or unknown id.
int FindContentBoardSlotById(SLWContentBoard* board, int32_t idContent, SLWContentBoardSlot** slot);
// 1 and the slot the agent owns; 0 and null for a null agent or none.
int FindContentBoardSlot(SLWContentBoard* board, const CLWAgent* agent, SLWContentBoardSlot** slot);
// 1 and the agent's index in the board's subscriber array; 0 and -1 for a null agent or none.
int FindContentBoardSubscriber(const SLWContentBoard* board, const CLWAgent* agent, int32_t* index);
// Subscribes agent under idSubscriber to every id (a slot is made for an id nobody wanted yet);
// the slots of those ids that already have an owner go to ownedSlots when given. 1; 0 for a null
// agent, no ids, a negative subscriber id or an agent already subscribed; -1 when memory runs out
// (what was added stays).
int AddContentBoardSubscriber(SLWContentBoard* board, CLWAgent* agent, int32_t idSubscriber,
                              const ContentIds& ids, ContentBoardSlotPointers* ownedSlots);
// Takes agent out of every slot (slots left without subscribers are freed when deleteEmpty) and
// out of the board. 1; 0 when not subscribed.
int RemoveContentBoardSubscriber(SLWContentBoard* board, const CLWAgent* agent, bool deleteEmpty);
// Frees every slot without subscribers, first telling its owner (message 82). 1.
int PruneContentBoardSlots(SLWContentBoard* board, intptr_t parameter, uint32_t timeout);
// Posts message 80 with parameter to every subscriber of slot. 1 when every post succeeded or
// there is none, 0 otherwise.
int NotifyContentBoardSlot(const SLWContentBoardSlot* slot, intptr_t parameter, uint32_t timeout);

}  // namespace LWRunTimeEnvironement
