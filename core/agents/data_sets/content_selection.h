#pragma once
// The content-selection record: a request to the content board (subscribe, claim, unsubscribe,
// release) as it travels from the board's data set through the root scheduler's mailbox. The
// record owns its id array; lists of records (SLWList) own the records.
#include <cstdint>

#include "core/runtime/base/array.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

inline constexpr int32_t kContentSubscribe = 0;
inline constexpr int32_t kContentClaim = 1;
inline constexpr int32_t kContentUnsubscribe = 2;
inline constexpr int32_t kContentRelease = 3;
inline constexpr int32_t kContentNoOperation = 4;

using ContentIdArray = lw::SLWArray<int32_t>;

struct SLWContentSelection {
  int32_t operation = kContentNoOperation;
  int32_t idContent = -1;      // subscriber id for a subscription, content id for a claim
  CLWAgent* pAgent = nullptr;  // the requesting agent; the key of the mailbox's channel 121
  ContentIdArray vIds;         // content ids of a subscription
  SLWContentSelection* next = nullptr;
  SLWContentSelection* previous = nullptr;

  // Through InitContentSelection.
  SLWContentSelection();
  SLWContentSelection(const SLWContentSelection&) = delete;
  SLWContentSelection& operator=(const SLWContentSelection&) = delete;

  // The list's node copy: CopyContentSelection from source, links kept.
  bool CopyFrom(const SLWContentSelection& source);
};

// Operation 4, content id -1, no agent, an empty id array with room for 5, links null. 1, 0 when
// the room cannot be had (the array then has none).
int InitContentSelection(SLWContentSelection* selection);
// Operation 4, content id -1, no agent, id count 0 (storage kept).
void ResetContentSelection(SLWContentSelection* selection);
// Frees the id storage, then ResetContentSelection.
void ClearContentSelection(SLWContentSelection* selection);
// Frees the id storage and empties the array.
void FreeContentSelection(SLWContentSelection* selection);
// Copies operation, content id, agent and ids; a null source resets the target. 1, or 0 with the
// target cleared when the ids cannot be copied (also for a null target).
int CopyContentSelection(const SLWContentSelection* source, SLWContentSelection* target);
// CopyContentSelection for a source that is never null.
int AssignContentSelection(const SLWContentSelection& source, SLWContentSelection* target);

}  // namespace LWRunTimeEnvironement
