#pragma once
// The counted reader/writer lock that guards every data set, registry and runtime member.
//
// Readers share the lock. A writer closes the entry gate and, while it is closed, waits for the
// present holders to drain, so no new reader overtakes a waiting writer; its time-out applies to
// the gate and again, in full, to the drain, and a writer that cannot drain in time reopens the
// gate and leaves the holders untouched. Waits for the gate and for draining also end, with -1,
// when the close event or the owner's extra handle (its halt event) is signalled, and so does
// every later Lock until the event is reset; holds already granted stay granted. Pending shares
// let a writer hand its data to n readers in one step: AddShares(n) then Unlock leaves n shared
// holds, each released by one Unlock. A reader told of its share while the writer still holds
// the lock may give it back with UnlockShare before the hand-over; the hand-over then leaves it
// out, so such a reader never waits for the writer.
//
// The whole lock state lives in one atomic word (holder count, gate, exclusive hold, pending
// shares, sleepers), so that a reader takes its hold with one atomic add and releases it with
// one atomic operation while no writer holds or waits at the gate; the only other cost of that
// path is one read of the close and halt events' states. A reader whose add meets a gate that a
// writer has just closed takes its count back at once: while the lock is held exclusively, every
// holder count beyond the writer's own is such a passing reader. The events are used only to block:
// a thread that has to wait marks itself in the word and sleeps on the entry gate or the no-holders
// event (both manual reset); whoever changes what it waits for wakes the sleepers. The mutex event
// orders those wake-ups against the sleepers' registration, guards the pending shares and answers
// GetHolderCount.
//
// Results are status values (core/runtime/base/error_numbers.h). The lock is not re-entrant: a thread
// holding it shared must not request it exclusively.
#include <atomic>
#include <cstdint>

#include "platform/os/sync.h"
#include "platform/os/types.h"

namespace lw {

// The lock's state word. Read as a number it is the lock's state: 0 not initialised, 1 free,
// 2 held.
struct SLWRWLockWord {
  static constexpr uint64_t kHolderMask = 0xFFFFFFFFu;  // number of holds
  static constexpr uint64_t kMaxHolders = 0x7FFFFFFFu;
  static constexpr uint64_t kInitialised = uint64_t{1} << 32;
  static constexpr uint64_t kGateClosed = uint64_t{1} << 33;  // a writer drains or holds
  static constexpr uint64_t kExclusiveHeld = uint64_t{1} << 34;
  static constexpr uint64_t kPendingShares = uint64_t{1} << 35;  // AddShares is waiting for Unlock
  static constexpr uint64_t kGateSleepers = uint64_t{1} << 36;   // lockers sleep at the gate
  static constexpr uint64_t kDrainSleepers = uint64_t{1} << 37;  // waiters for no holders sleep
  // Shares given back (UnlockShare) while the writer that announced them still holds the lock;
  // the writer's Unlock subtracts them from the shares it hands over.
  static constexpr int kEarlyShift = 38;
  static constexpr uint64_t kEarlyOne = uint64_t{1} << kEarlyShift;
  static constexpr uint64_t kEarlyMask = ~uint64_t{0} << kEarlyShift;

  static int32_t StateOf(uint64_t word) {
    if ((word & kInitialised) == 0) return 0;
    return (word & kHolderMask) != 0 ? 2 : 1;
  }
  static int32_t HoldersOf(uint64_t word) { return static_cast<int32_t>(word & kHolderMask); }

  operator int32_t() const { return StateOf(bits.load(std::memory_order_acquire)); }

  std::atomic<uint64_t> bits{0};
};

// The holder count as kept in the state word.
struct SLWRWLockHolderCount {
  operator int32_t() const {
    return SLWRWLockWord::HoldersOf(word.bits.load(std::memory_order_acquire));
  }
  const SLWRWLockWord& word;
};

struct SLWRWLock {
  SLWRWLockWord state;
  lwos::HANDLE mutex = nullptr;      // auto reset; orders wake-ups, guards pendingShares
  lwos::HANDLE entryGate = nullptr;  // manual reset; lockers sleep on it while the gate is closed
  lwos::HANDLE noHolders = nullptr;  // manual reset; drain waiters sleep on it while holds exist
  SLWRWLockHolderCount holderCount{state};
  std::atomic<int32_t> exclusive{0};      // 1 while the lock is held exclusively
  std::atomic<int32_t> pendingShares{0};  // shared holds that the next Unlock creates
  lwos::HANDLE entryWaitList[3] = {};     // extra handle, close event, entry gate
  lwos::HANDLE drainWaitList[3] = {};     // extra handle, close event, no-holders event
  int32_t handleCount = 0;
  int32_t ownIndex = -1;  // position of the entry gate and of the no-holders event
  // The signalled state of the extra handle and the close event (the entries before ownIndex),
  // read by every Lock without the handle look-up.
  lwos::EventWatch releaseWatches[2];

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
  // Releases a shared hold like Unlock, and also a share that a writer is about to hand over: a
  // reader told of its share before the writer's Unlock (AddShares then Unlock) has turned it
  // into a hold gives it back at once, without waiting for the writer, and the writer's Unlock
  // then leaves one shared hold fewer. Never call it for an exclusive hold. 1, -2 when the lock
  // is not held.
  int UnlockShare();
  // Closes the events and clears every field. 1 when every handle closed, else -1.
  int Close();

 private:
  enum class Sleep { kRegistered, kRetry, kFailed };

  bool ReleaseSignalled() const;
  bool TakeMutex(uint32_t timeout) const;
  void ReleaseMutex() const;
  int LockShared(uint32_t timeout);
  // Takes back a holder count added by a reader that found the gate closed, waking the drain
  // waiters when it was the last count.
  void BackOut();
  int LockExclusive(uint32_t timeout);
  int Drain(uint32_t timeout, bool takeExclusive);
  int UnlockSlow();
  void ReopenGate();
  // Under the mutex: marks a sleeper in the word unless the condition it waits for already holds
  // (the gate is open, or no hold exists), then resets the event it will sleep on.
  Sleep PrepareToSleep(uint64_t sleeperBit);
  int SleepOn(const lwos::HANDLE* list, uint32_t timeout, int64_t* deadlineNs, bool* last);
};

}  // namespace lw
