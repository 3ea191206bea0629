#pragma once
// The counted reader/writer lock that guards every data set, registry and runtime member.
//
// Three events carry it: a mutex (auto reset) that guards the counters, an entry gate (auto reset)
// that every locker passes, and a no-holders event (manual reset) signalled exactly while no hold
// exists. A reader passes the gate and reopens it at once; a writer keeps it closed while it waits
// for the present holders to drain, so no new reader overtakes a waiting writer. Waits for the
// gate and for draining also end, with -1, when the close event or the owner's extra handle (its
// halt event) is signalled. Pending shares let a writer hand its data to n readers in one step:
// AddShares(n) then Unlock leaves n shared holds, each released by one Unlock.
//
// Results are status values (core/runtime/error_numbers.h). The lock is not re-entrant: a thread
// holding it shared must not request it exclusively.
#include <atomic>
#include <cstdint>

#include "platform/os/types.h"

namespace lw {

struct SLWRWLock {
  std::atomic<int32_t> state{0};  // 0 not initialised, 1 free, 2 held
  lwos::HANDLE mutex = nullptr;
  lwos::HANDLE entryGate = nullptr;
  lwos::HANDLE noHolders = nullptr;
  int32_t holderCount = 0;
  int32_t exclusive = 0;      // 1 when the first hold of the current held period was exclusive
  int32_t pendingShares = 0;  // shared holds that the next Unlock creates
  lwos::HANDLE entryWaitList[3] = {};  // extra handle, close event, entry gate
  lwos::HANDLE drainWaitList[3] = {};  // extra handle, close event, no-holders event
  int32_t handleCount = 0;
  int32_t ownIndex = -1;  // position of the entry gate and of the no-holders event

  SLWRWLock() = default;
  SLWRWLock(const SLWRWLock&) = delete;
  SLWRWLock& operator=(const SLWRWLock&) = delete;
  ~SLWRWLock() { Close(); }

  // extra: the owner's halt event or null. 1, 0 when already initialised, -1 when an event
  // cannot be created (nothing is left behind).
  int Init(lwos::HANDLE extra);
  // Takes a hold. 1 held, 0 time-out, -1 close event or extra handle, -2 failure or not
  // initialised. A writer's time-out applies to the gate and again, in full, to the drain.
  int Lock(bool exclusiveHold, uint32_t timeout);
  // Releases one hold. 1, -2 when the lock is not held or the mutex wait fails.
  int Unlock();
  // Adds n pending shares to a held lock. 1, 0 when the lock is not held or n < 1.
  int AddShares(int32_t n);
  // *count = number of holds. 1, 0 time-out, -2 failure.
  int GetHolderCount(uint32_t timeout, int32_t* count);
  // 1 when no hold exists, 0 time-out, -1 close event or extra handle, -2 failure.
  int WaitNoHolders(uint32_t timeout);
  // Closes the events and clears every field. 1 when every handle closed, else -1.
  int Close();

 private:
  bool IsInitialised() const {
    int32_t s = state.load(std::memory_order_relaxed);
    return s == 1 || s == 2;
  }
  bool TakeMutex(uint32_t timeout) const;
  void ReleaseMutex() const;
};

}  // namespace lw
