#include "core/agents/data_sets/idle_mailbox.h"

#include <cstring>
#include <new>

#include "core/agents/data_sets/request_hand_over.h"
#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {

namespace {

// Appends a copy of the record at source; -1 without source or when the queue cannot grow, and
// then the queue and the status word are as they were.
template <typename T, typename E>
int Append(lw::SLWArray<T, E>* queue, const void* source, int32_t* status, int32_t bit) {
  if (source == nullptr) return -1;
  T value;
  std::memcpy(static_cast<void*>(&value), source, sizeof(T));
  int added;
  try {
    added = queue->PushBack(value);
  } catch (const std::bad_alloc&) {
    added = 0;
  }
  if (added != 1) return -1;
  *status |= bit;
  return 1;
}

// Copies the queue into the caller's array; the owner's read then empties the queue and clears
// its bit. A failed copy (an array of another element size, exhausted memory) still answers 1,
// as the readers expect, but keeps the queue and its bit, so that nothing is lost.
template <typename T, typename E>
int Drain(lw::SLWArray<T, E>* queue, void* destination, bool owner, int32_t* status, int32_t bit) {
  if (destination == nullptr) return -1;
  int32_t elementSize = 0;
  std::memcpy(&elementSize, destination, sizeof(elementSize));
  int copied = 0;
  if (elementSize == static_cast<int32_t>(sizeof(T))) {
    try {
      copied = static_cast<lw::SLWArray<T>*>(destination)->Assign(*queue);
    } catch (const std::bad_alloc&) {
      copied = 0;
    }
  }
  if (copied == 1 && owner) {
    queue->count = 0;
    *status &= ~bit;
  }
  return 1;
}

}  // namespace

CLWDS_ManageIdleSubs::CLWDS_ManageIdleSubs() {
  type = kDataSetTypeManageIdleSubs;
  vChangeCodes.Init();
  vRequests.Init();
  vHandOvers.Init();
}

int CLWDS_ManageIdleSubs::OnHalt(uint32_t) {
  // Requests nobody will take now are answered, so that no waiting sender hangs.
  for (SLWUMA_BehaviourRequest& request : vRequests) AnswerStoppedRequest(&request);
  vChangeCodes.count = 0;
  vRequests.count = 0;
  vHandOvers.count = 0;
  selections.Clear();
  fStatus = 0;
  return 1;
}

int CLWDS_ManageIdleSubs::OnRelease() {
  for (SLWUMA_BehaviourRequest& request : vRequests) AnswerStoppedRequest(&request);
  vChangeCodes.Reserve(0, false);
  vRequests.Reserve(0, false);
  vHandOvers.Reserve(0, false);
  selections.Clear();
  fStatus = 0;
  return 1;
}

int CLWDS_ManageIdleSubs::ReadChannel(LWDataSetChannel channel, void* destination,
                                      CLWAgent* reader) {
  const bool owner = reader != nullptr && reader == pOwner;
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelChangeCodeQueue:
      return Drain(&vChangeCodes, destination, owner, &fStatus, kMailboxChangeCodes);
    case kChannelBehaviourQueue:
      return Drain(&vRequests, destination, owner, &fStatus, kMailboxBehaviourRequests);
    case kChannelHandOverQueue:
      return Drain(&vHandOvers, destination, owner, &fStatus, kMailboxHandOverRequests);
    case kChannelContentSelectionList: {
      if (destination == nullptr) return -1;
      auto* target = static_cast<ContentSelectionList*>(destination);
      bool copied;
      try {
        copied = target->Assign(selections);
      } catch (const std::bad_alloc&) {
        copied = false;  // Assign emptied the caller's list
      }
      if (copied && owner) {
        selections.Clear();
        fStatus &= ~kMailboxContentSelections;
      }
      return 1;
    }
    default:
      return -1;
  }
}

int CLWDS_ManageIdleSubs::WriteChannel(LWDataSetChannel channel, const void* source,
                                       CLWAgent* writer) {
  switch (channel) {
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelBehaviourRequest:
      return Append(&vRequests, source, &fStatus, kMailboxBehaviourRequests);
    case kChannelHandOverRequest:
      return Append(&vHandOvers, source, &fStatus, kMailboxHandOverRequests);
    case kChannelChangeCode:
      return Append(&vChangeCodes, source, &fStatus, kMailboxChangeCodes);
    case kChannelContentSelection: {
      // The list takes ownership of the record.
      if (source == nullptr) return -1;
      auto* selection = static_cast<SLWContentSelection*>(const_cast<void*>(source));
      selections.PushBack(selection);
      fStatus |= kMailboxContentSelections;
      return 1;
    }
    case kChannelDropAgent:
      if (source == nullptr || writer != pOwner) return 0;
      return DropAgent(static_cast<const CLWAgent*>(source));
    default:
      return -1;
  }
}

int CLWDS_ManageIdleSubs::DropAgent(const CLWAgent* agent) {
  // Kept in order, in place: removing needs no allocation.
  int32_t kept = 0;
  for (int32_t i = 0; i < vHandOvers.count; ++i) {
    if (vHandOvers.data[i].pRequester != agent) vHandOvers.data[kept++] = vHandOvers.data[i];
  }
  const bool handOversRemoved = kept != vHandOvers.count;
  vHandOvers.count = kept;
  if (handOversRemoved && kept == 0) fStatus &= ~kMailboxHandOverRequests;
  bool selectionsRemoved = false;
  for (SLWContentSelection* node = selections.head; node != nullptr;) {
    SLWContentSelection* next = node->next;
    if (node->pAgent == agent) {
      selections.Remove(node);
      selectionsRemoved = true;
    }
    node = next;
  }
  if (selectionsRemoved && selections.IsEmpty()) fStatus &= ~kMailboxContentSelections;
  return handOversRemoved || selectionsRemoved ? 1 : 0;
}

}  // namespace LWRunTimeEnvironement
