#pragma once
// Internal to the platform layer: the one blocking point of each thread.
//
// Every wait of a thread (events, threads, its message queue, descriptors) ends up here. Whoever
// changes a condition a thread may be waiting for calls Notify() on that thread's waiter; the
// thread re-examines all its conditions after every wake-up, so a spurious notification costs a
// loop and nothing else. Waiters are pooled and never freed: a late Notify() on the waiter of a
// thread that has moved on (or ended) is a harmless spurious wake-up.
#include <poll.h>

#include <atomic>
#include <cstdint>

namespace lwos::detail {

inline constexpr int64_t kNoDeadline = INT64_MAX;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

// False on a single processor, where nobody can change anything while this thread spins.
bool SpinningHelps();

// CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNs();

// Spins for up to spinNs (never past the deadline) until done() returns true; returns whether
// it did. Spinning lets a partner on another core answer without anybody entering the kernel.
template <typename Done>
bool SpinUntil(int64_t spinNs, int64_t deadlineNs, Done done) {
  if (!SpinningHelps()) return false;
  const int64_t now = MonotonicNs();
  if (now >= deadlineNs) return false;
  const int64_t until = deadlineNs - now > spinNs ? now + spinNs : deadlineNs;
  do {
    for (int i = 0; i < 8; ++i) {
      if (done()) return true;
      CpuRelax();
    }
  } while (MonotonicNs() < until);
  return false;
}

// now + milliseconds, or kNoDeadline for INFINITE.
int64_t DeadlineAfter(uint32_t milliseconds);

class Waiter {
 public:
  // Forgets earlier notifications. Call it before checking the conditions waited for, then
  // Block(): a Notify() after Prepare() makes Block() return at once.
  void Prepare() { word_.exchange(kIdle, std::memory_order_acq_rel); }

  // Blocks until notified or until the deadline (CLOCK_MONOTONIC ns) has passed. Spins briefly
  // first: a partner thread that answers within microseconds costs no system call then.
  void Block(int64_t deadlineNs);

  // As Block(), but in poll() on the waiter's eventfd (fds[0], filled in here) and the caller's
  // descriptors fds[1..count-1]. Returns poll()'s result (0 on a notification or time-out).
  int Poll(pollfd* fds, unsigned count, int64_t deadlineNs);

  // Wakes the thread if it blocks or is about to.
  void Notify();

  // Closes the eventfd of a waiter whose thread has ended: a pooled waiter keeps no descriptor
  // open, and the next Poll makes a new one. A Notify that saw the thread polling may still be
  // about to write to the descriptor: the close waits for it, so that its write can never reach
  // a descriptor opened meanwhile under the same number.
  void CloseEventFd();

 private:
  enum : uint32_t { kIdle = 0, kNotified = 1, kSleeping = 2, kPolling = 3 };

  int EventFd();

  std::atomic<uint32_t> word_{kIdle};
  std::atomic<int> eventFd_{-1};
  // Notify calls between their look at the word and their write to the eventfd.
  std::atomic<uint32_t> notifying_{0};

 public:
  Waiter* nextFree = nullptr;  // link of the pool of unused waiters
};

// The calling thread's waiter, taken from the pool on first use and returned at thread exit.
Waiter& CurrentWaiter();

}  // namespace lwos::detail
