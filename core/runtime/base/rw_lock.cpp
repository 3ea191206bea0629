#include "core/runtime/base/rw_lock.h"

#include <chrono>
#include <thread>

#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/events.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

using Word = SLWRWLockWord;

constexpr int64_t kNoDeadline = INT64_MAX;
constexpr int64_t kDeadlineNotSet = INT64_MIN;  // the clock is read only when a wait must sleep

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t DeadlineAfter(uint32_t timeout) {
  if (timeout == kInfiniteTimeout) return kNoDeadline;
  return NowNs() + static_cast<int64_t>(timeout) * 1'000'000;
}

// Milliseconds left until the deadline, rounded up; 0 once it has passed.
uint32_t RemainingMs(int64_t deadlineNs) {
  if (deadlineNs == kNoDeadline) return kInfiniteTimeout;
  const int64_t left = deadlineNs - NowNs();
  if (left <= 0) return 0;
  const int64_t ms = (left + 999'999) / 1'000'000;
  return ms >= static_cast<int64_t>(kInfiniteTimeout) ? kInfiniteTimeout - 1
                                                      : static_cast<uint32_t>(ms);
}

constexpr uint32_t kCloseMutexWait = 1000;  // ms

}  // namespace

bool SLWRWLock::TakeMutex(uint32_t timeout) const {
  return lwos::WaitForSingleObject(mutex, timeout) == lwos::WAIT_OBJECT_0;
}

void SLWRWLock::ReleaseMutex() const {
  lwos::SetEvent(mutex);
}

bool SLWRWLock::ReleaseSignalled() const {
  // Every entry before the gate is a release event (the extra handle, the close event); there
  // are at most two.
  return releaseWatches[0].Signaled() || releaseWatches[1].Signaled();
}

int SLWRWLock::Init(lwos::HANDLE extra) {
  if ((state.bits.load(std::memory_order_relaxed) & Word::kInitialised) != 0) {
    return kStatusTimeout;
  }
  lwos::HANDLE newMutex = lwos::CreateEvent(/*manualReset=*/false, /*initialState=*/true);
  if (newMutex == nullptr) return kStatusReleased;
  lwos::HANDLE newGate = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/true);
  lwos::HANDLE newNoHolders =
      newGate ? lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/true) : nullptr;
  int32_t count = 0;
  int32_t index = -1;
  lwos::HANDLE entryList[3] = {};
  if (newNoHolders == nullptr || !BuildWaitList(extra, newGate, entryList, &count, &index)) {
    if (newNoHolders != nullptr) lwos::CloseHandle(newNoHolders);
    if (newGate != nullptr) lwos::CloseHandle(newGate);
    lwos::CloseHandle(newMutex);
    return kStatusReleased;
  }
  mutex = newMutex;
  entryGate = newGate;
  noHolders = newNoHolders;
  // Both lists share the references to the extra handle and the close event.
  for (int32_t i = 0; i < 3; ++i) {
    entryWaitList[i] = entryList[i];
    drainWaitList[i] = entryList[i];
  }
  drainWaitList[index] = newNoHolders;
  handleCount = count;
  ownIndex = index;
  for (int32_t i = 0; i < 2; ++i) {
    releaseWatches[i] = i < index ? lwos::WatchEvent(entryList[i]) : lwos::EventWatch();
  }
  exclusive.store(0, std::memory_order_relaxed);
  pendingShares.store(0, std::memory_order_relaxed);
  state.bits.store(Word::kInitialised, std::memory_order_release);
  return kStatusDone;
}

SLWRWLock::Sleep SLWRWLock::PrepareToSleep(uint64_t sleeperBit) {
  if (!TakeMutex(lwos::INFINITE)) return Sleep::kFailed;
  uint64_t word = state.bits.load(std::memory_order_relaxed);
  for (;;) {
    const bool stillWaits = sleeperBit == Word::kGateSleepers ? (word & Word::kGateClosed) != 0
                                                              : (word & Word::kHolderMask) != 0;
    if (!stillWaits || (word & Word::kInitialised) == 0) {
      ReleaseMutex();
      return Sleep::kRetry;
    }
    if ((word & sleeperBit) != 0) break;
    if (state.bits.compare_exchange_weak(word, word | sleeperBit, std::memory_order_acq_rel,
                                         std::memory_order_relaxed)) {
      break;
    }
  }
  // Whoever clears the bit from now on signals the event under the mutex, after this reset.
  lwos::ResetEvent(sleeperBit == Word::kGateSleepers ? entryGate : noHolders);
  ReleaseMutex();
  return Sleep::kRegistered;
}

// One sleep of a wait loop that began with the given time-out: 1 to look at the word again, 0
// never, -1 or -2 to give up. The first sleep fixes *deadlineNs. *last becomes true when the
// deadline has passed, so that the caller looks once more and then gives up with a time-out.
int SLWRWLock::SleepOn(const lwos::HANDLE* list, uint32_t timeout, int64_t* deadlineNs,
                       bool* last) {
  if (*deadlineNs == kDeadlineNotSet) *deadlineNs = DeadlineAfter(timeout);
  const uint32_t ms = RemainingMs(*deadlineNs);
  if (ms == 0) *last = true;
  const uint64_t sleeperBit = list == entryWaitList ? Word::kGateSleepers : Word::kDrainSleepers;
  switch (PrepareToSleep(sleeperBit)) {
    case Sleep::kFailed:
      return kStatusFailed;
    case Sleep::kRetry:
      return kStatusDone;
    case Sleep::kRegistered:
      break;
  }
  const int status = WaitForWaitList(list, handleCount, ownIndex, ms);
  if (status == kStatusTimeout) {
    *last = true;
    return kStatusDone;
  }
  return status;
}

int SLWRWLock::Lock(bool exclusiveHold, uint32_t timeout) {
  uint64_t word = state.bits.load(std::memory_order_relaxed);
  if ((word & Word::kInitialised) == 0) return kStatusFailed;
  if (ReleaseSignalled()) return kStatusReleased;
  if (exclusiveHold) return LockExclusive(timeout);
  const auto open = [](uint64_t w) {
    return (w & (Word::kInitialised | Word::kGateClosed)) == Word::kInitialised &&
           (w & Word::kHolderMask) < Word::kMaxHolders;
  };
  if (open(word)) {
    // One add, as the gate was open a moment ago; a writer that closed it since sees this count
    // as a holder until it is taken back.
    if (open(state.bits.fetch_add(1, std::memory_order_acquire))) return kStatusDone;
    BackOut();
  }
  return LockShared(timeout);
}

void SLWRWLock::BackOut() {
  const uint64_t word = state.bits.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if ((word & Word::kHolderMask) != 0 || (word & Word::kDrainSleepers) == 0) return;
  if (!TakeMutex(lwos::INFINITE)) return;
  uint64_t now = state.bits.load(std::memory_order_relaxed);
  bool wake = false;
  // Under the mutex a sleeper has reset the event before its bit became visible; a hold taken
  // meanwhile wakes the sleepers itself when it ends.
  while ((now & Word::kHolderMask) == 0 && (now & Word::kDrainSleepers) != 0) {
    if (state.bits.compare_exchange_weak(now, now & ~Word::kDrainSleepers,
                                         std::memory_order_acq_rel, std::memory_order_relaxed)) {
      wake = true;
      break;
    }
  }
  if (wake) lwos::SetEvent(noHolders);
  ReleaseMutex();
}

[[gnu::noinline]] int SLWRWLock::LockShared(uint32_t timeout) {
  int64_t deadline = kDeadlineNotSet;
  bool last = false;
  for (;;) {
    uint64_t word = state.bits.load(std::memory_order_relaxed);
    while ((word & (Word::kInitialised | Word::kGateClosed)) == Word::kInitialised) {
      if ((word & Word::kHolderMask) >= Word::kMaxHolders) return kStatusFailed;
      if (state.bits.compare_exchange_weak(word, word + 1, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
        return kStatusDone;
      }
    }
    if ((word & Word::kInitialised) == 0) return kStatusFailed;
    if (last) return kStatusTimeout;
    const int slept = SleepOn(entryWaitList, timeout, &deadline, &last);
    if (slept != kStatusDone) return slept;
  }
}

[[gnu::noinline]] int SLWRWLock::LockExclusive(uint32_t timeout) {
  int64_t gateDeadline = kDeadlineNotSet;
  bool last = false;
  for (bool passed = false; !passed;) {
    uint64_t word = state.bits.load(std::memory_order_relaxed);
    while ((word & (Word::kInitialised | Word::kGateClosed)) == Word::kInitialised) {
      const bool free = (word & Word::kHolderMask) == 0;
      const uint64_t next =
          free ? (word | Word::kGateClosed | Word::kExclusiveHeld) + 1 : word | Word::kGateClosed;
      if (state.bits.compare_exchange_weak(word, next, std::memory_order_acq_rel,
                                           std::memory_order_relaxed)) {
        if (free) {
          exclusive.store(1, std::memory_order_relaxed);
          return kStatusDone;
        }
        passed = true;
        break;
      }
    }
    if (passed) break;
    if ((word & Word::kInitialised) == 0) return kStatusFailed;
    if (last) return kStatusTimeout;
    const int slept = SleepOn(entryWaitList, timeout, &gateDeadline, &last);
    if (slept != kStatusDone) return slept;
  }
  // Past the gate, which stays closed while the present holders drain; the drain has the full
  // time-out again.
  const int drained = Drain(timeout, /*takeExclusive=*/true);
  if (drained != kStatusDone) ReopenGate();
  return drained;
}

int SLWRWLock::Drain(uint32_t timeout, bool takeExclusive) {
  int64_t deadline = kDeadlineNotSet;
  bool last = false;
  for (;;) {
    uint64_t word = state.bits.load(std::memory_order_acquire);
    while ((word & Word::kHolderMask) == 0) {
      if ((word & Word::kInitialised) == 0) return kStatusFailed;
      if (!takeExclusive) return kStatusDone;
      if (state.bits.compare_exchange_weak(word, (word | Word::kExclusiveHeld) + 1,
                                           std::memory_order_acq_rel, std::memory_order_relaxed)) {
        exclusive.store(1, std::memory_order_relaxed);
        return kStatusDone;
      }
    }
    if ((word & Word::kInitialised) == 0) return kStatusFailed;
    if (last) return kStatusTimeout;
    const int slept = SleepOn(drainWaitList, timeout, &deadline, &last);
    if (slept != kStatusDone) return slept;
  }
}

void SLWRWLock::ReopenGate() {
  const bool took = TakeMutex(lwos::INFINITE);
  uint64_t word = state.bits.load(std::memory_order_relaxed);
  while (!state.bits.compare_exchange_weak(word, word & ~(Word::kGateClosed | Word::kGateSleepers),
                                           std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
  if ((word & Word::kGateSleepers) != 0) lwos::SetEvent(entryGate);
  if (took) ReleaseMutex();
}

int SLWRWLock::Unlock() {
  uint64_t word = state.bits.load(std::memory_order_relaxed);
  for (;;) {
    const uint64_t holders = word & Word::kHolderMask;
    if ((word & Word::kInitialised) == 0 || holders == 0) return kStatusFailed;
    // Pending shares and waking sleepers take the mutex; a plain release only counts.
    if ((word & (Word::kPendingShares | Word::kEarlyMask)) != 0 ||
        (holders == 1 && (word & Word::kDrainSleepers) != 0)) {
      return UnlockSlow();
    }
    uint64_t next = word - 1;
    if ((word & Word::kExclusiveHeld) != 0) {
      if ((word & Word::kGateSleepers) != 0 || holders != 1) return UnlockSlow();
      // The writer leaves with nobody asleep at the gate: it just reopens. The flag is cleared
      // while the gate is still closed, so that it never clears the next writer's.
      exclusive.store(0, std::memory_order_relaxed);
      next &= ~(Word::kExclusiveHeld | Word::kGateClosed);
    }
    if (state.bits.compare_exchange_weak(word, next, std::memory_order_release,
                                         std::memory_order_relaxed)) {
      return kStatusDone;
    }
  }
}

int SLWRWLock::UnlockSlow() {
  if (!TakeMutex(lwos::INFINITE)) return kStatusFailed;
  // Once the word has changed, the next holder may close and free the lock: what is signalled
  // after that comes from these copies, and Close waits for this mutex to be given back.
  const lwos::HANDLE gate = entryGate;
  const lwos::HANDLE drained = noHolders;
  const lwos::HANDLE own = mutex;
  uint64_t word = state.bits.load(std::memory_order_relaxed);
  int32_t shares = 0;
  bool wakeGate = false;
  bool wakeDrain = false;
  for (;;) {
    const uint64_t holders = word & Word::kHolderMask;
    if ((word & Word::kInitialised) == 0 || holders == 0) {
      ReleaseMutex();
      return kStatusFailed;
    }
    shares = (word & Word::kPendingShares) != 0 ? pendingShares.load(std::memory_order_relaxed) : 0;
    uint64_t left = holders - 1 + static_cast<uint64_t>(shares);
    uint64_t next = word & ~(Word::kHolderMask | Word::kPendingShares);
    wakeGate = false;
    wakeDrain = false;
    if ((word & Word::kExclusiveHeld) != 0) {
      // The writer's hold ends (or turns into the pending shared holds): the gate reopens. The
      // other counts are readers passing by, which take theirs back themselves. Cleared before
      // the word changes, so that it never clears the next writer's flag.
      exclusive.store(0, std::memory_order_relaxed);
      next &= ~(Word::kExclusiveHeld | Word::kGateClosed | Word::kGateSleepers | Word::kEarlyMask);
      wakeGate = (word & Word::kGateSleepers) != 0;
      // Shares given back before this hand-over are not handed over again.
      const uint64_t early = (word & Word::kEarlyMask) >> Word::kEarlyShift;
      const uint64_t handed = static_cast<uint64_t>(shares);
      left = holders - 1 + (early < handed ? handed - early : 0);
    }
    next |= left;
    if (left == 0 && (word & Word::kDrainSleepers) != 0) {
      next &= ~Word::kDrainSleepers;
      wakeDrain = true;
    }
    if (state.bits.compare_exchange_weak(word, next, std::memory_order_acq_rel,
                                         std::memory_order_relaxed)) {
      break;
    }
  }
  if (shares > 0) pendingShares.store(0, std::memory_order_relaxed);
  if (wakeGate) lwos::SetEvent(gate);
  if (wakeDrain) lwos::SetEvent(drained);
  lwos::SetEvent(own);
  return kStatusDone;
}

int SLWRWLock::AddShares(int32_t n) {
  if (n < 1 || state != 2) return kStatusTimeout;
  if (!TakeMutex(lwos::INFINITE)) return kStatusTimeout;
  int status = kStatusTimeout;
  uint64_t word = state.bits.load(std::memory_order_relaxed);
  for (;;) {
    const uint64_t holders = word & Word::kHolderMask;
    if ((word & Word::kInitialised) == 0 || holders == 0) break;
    // The holds that the next Unlock leaves must still fit the count.
    const int32_t pending = pendingShares.load(std::memory_order_relaxed);
    if (holders - 1 + static_cast<uint64_t>(pending) + static_cast<uint64_t>(n) >
        Word::kMaxHolders) {
      break;
    }
    // With the flag set, every Unlock goes through the mutex, which this thread holds.
    if ((word & Word::kPendingShares) != 0 ||
        state.bits.compare_exchange_weak(word, word | Word::kPendingShares,
                                         std::memory_order_acq_rel, std::memory_order_relaxed)) {
      pendingShares.store(pending + n, std::memory_order_relaxed);
      status = kStatusDone;
      break;
    }
  }
  ReleaseMutex();
  return status;
}

int SLWRWLock::GetHolderCount(uint32_t timeout, int32_t* count) {
  if (count == nullptr) return kStatusFailed;
  *count = 0;
  if (mutex == nullptr) {
    *count = holderCount;
    return kStatusDone;
  }
  uint32_t waited = lwos::WaitForSingleObject(mutex, timeout);
  if (waited == lwos::WAIT_TIMEOUT) return kStatusTimeout;
  if (waited != lwos::WAIT_OBJECT_0) return kStatusFailed;
  *count = holderCount;
  ReleaseMutex();
  return kStatusDone;
}

int SLWRWLock::WaitNoHolders(uint32_t timeout) {
  if ((state.bits.load(std::memory_order_relaxed) & Word::kInitialised) == 0) return kStatusFailed;
  if (ReleaseSignalled()) return kStatusReleased;
  return Drain(timeout, /*takeExclusive=*/false);
}

int SLWRWLock::UnlockShare() {
  uint64_t word = state.bits.load(std::memory_order_relaxed);
  for (;;) {
    if ((word & Word::kInitialised) == 0 || (word & Word::kHolderMask) == 0) return kStatusFailed;
    // A shared hold cannot exist next to an exclusive one: while the lock is held exclusively,
    // the share being given back is one that the writer has announced and not yet handed over.
    // Once the flag is seen clear, the share is a hold (or the caller holds nothing).
    if ((word & Word::kExclusiveHeld) == 0) return Unlock();
    if ((word & Word::kEarlyMask) == Word::kEarlyMask) {
      // No room to count one more (more early shares than links can exist): let the writer
      // finish its hand-over.
      std::this_thread::yield();
      word = state.bits.load(std::memory_order_relaxed);
      continue;
    }
    if (state.bits.compare_exchange_weak(word, word + Word::kEarlyOne, std::memory_order_release,
                                         std::memory_order_relaxed)) {
      return kStatusDone;
    }
  }
}

int SLWRWLock::Close() {
  // An unlock that handed the lock on may still be signalling its events: it gives the mutex
  // back last. Bounded, since a thread abandoned while holding it never gives it back.
  if (mutex != nullptr) TakeMutex(kCloseMutexWait);
  state.bits.store(0, std::memory_order_relaxed);
  releaseWatches[0] = releaseWatches[1] = lwos::EventWatch();
  bool closed = ReleaseWaitListReferences(entryWaitList, ownIndex);
  for (lwos::HANDLE* handle : {&mutex, &entryGate, &noHolders}) {
    if (*handle != nullptr && !lwos::CloseHandle(*handle)) closed = false;
    *handle = nullptr;
  }
  for (int32_t i = 0; i < 3; ++i) {
    entryWaitList[i] = nullptr;
    drainWaitList[i] = nullptr;
  }
  exclusive.store(0, std::memory_order_relaxed);
  pendingShares.store(0, std::memory_order_relaxed);
  handleCount = 0;
  ownIndex = -1;
  return closed ? kStatusDone : kStatusReleased;
}

}  // namespace lw
