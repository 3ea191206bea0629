#pragma once
// Internal to the platform layer: the waitable objects behind HANDLE and the wait engine.
//
// An object's state word holds "signalled", "someone is registered" and "a wait on several
// handles is registered". While nobody is registered, Set and a successful wait are one atomic
// operation each. A thread that has to block registers a wait block (on its stack) with every
// object it waits for, under the object's small mutex. Set then goes through the mutex (it has
// somebody to wake); a wait on one handle may still take a signalled event with one atomic
// operation (barging, as a mutex does) unless a wait on several handles is registered: from then
// on every change goes through the mutex, which is what makes "lowest index wins" and "wait for
// all" exact.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os/internal/waiter.h"
#include "platform/os/types.h"

namespace lwos {
namespace detail {
struct WaitBlock;
}

struct KernelObject {
  // kFdEvent: an auto-reset event whose signal is one byte waiting in a pipe or FIFO that other
  // processes may share (setting writes the byte unless one waits, a wait reads it). kFdLevel:
  // signalled for as long as its descriptor is readable (a pidfd: the process has ended); it
  // cannot be set. Neither keeps its state in the state word: waits poll their descriptors.
  enum class Kind : uint8_t { kManualEvent, kAutoEvent, kThread, kFdEvent, kFdLevel };
  static constexpr uint32_t kSignaled = 1;
  static constexpr uint32_t kHasWaiters = 2;
  static constexpr uint32_t kHasMultiWaiters = 4;

  KernelObject(Kind k, bool signaled) : kind(k), state(signaled ? kSignaled : 0) {
    liveObjects.fetch_add(1, std::memory_order_relaxed);
  }
  virtual ~KernelObject();
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  bool IsAutoReset() const { return kind == Kind::kAutoEvent; }
  bool HasFd() const { return fd >= 0; }

  // Makes the object signalled and wakes whoever can take it: every waiter of a manual-reset
  // event or thread, one waiter of an auto-reset event.
  void Signal();
  // The lock-free "take it if it is free": true when signalled (and claimed, for an auto-reset
  // event) while no wait on several handles is registered.
  bool TryClaimUncontended();
  // Takes the event if it is signalled (under the lock, or lock-free as above).
  bool TryTake();

  // Events and threads that exist in the process (for leak checks).
  static inline std::atomic<uint32_t> liveObjects{0};

  const Kind kind;
  int fd = -1;  // owned: the descriptor of a kFdEvent or kFdLevel object
  std::atomic<uint32_t> refs{1};
  std::atomic<uint32_t> state;
  std::mutex lock;
  detail::WaitBlock* head = nullptr;  // registered waits, oldest first; guarded by lock
  detail::WaitBlock* tail = nullptr;
  uint32_t multiBlocks = 0;  // registered blocks of waits on several handles; guarded by lock
};

namespace detail {

struct WaitBlock {
  Waiter* waiter = nullptr;
  KernelObject* object = nullptr;
  WaitBlock* prev = nullptr;
  WaitBlock* next = nullptr;
  bool multi = false;  // part of a wait on several handles
  // Set by whoever notified the waiter on this object's behalf; an auto-reset event keeps exactly
  // one designated waiter per signal, which passes the turn on if it does not take the event.
  bool woken = false;
};

// The descriptor objects' side of a wait (fd_objects.cpp). FdTake takes a kFdEvent's byte or
// finds a kFdLevel readable, without blocking; FdSignal writes a kFdEvent's byte unless one is
// waiting already, so that repeated sets leave one signal as on an event; FdReset drains it;
// FdIsSignaled looks without taking.
bool FdTake(KernelObject* o);
bool FdSignal(KernelObject* o);
void FdReset(KernelObject* o);
bool FdIsSignaled(const KernelObject* o);

// The object behind a live handle, or null (last error ERROR_INVALID_HANDLE).
KernelObject* ObjectFromHandle(HANDLE handle);

struct WaitExtras {
  bool messages = false;  // also wake for the calling thread's message queue
  uint32_t fdCount = 0;
  const int* fds = nullptr;
};

// The one wait of the layer. Returns WAIT_OBJECT_0 + i for a handle, WAIT_OBJECT_0 + count for a
// message, WAIT_OBJECT_0 + count + 1 + j for descriptor j, WAIT_TIMEOUT or WAIT_FAILED.
uint32_t WaitForObjects(uint32_t count, const HANDLE* handles, bool waitAll, int64_t deadlineNs,
                        const WaitExtras& extras);

}  // namespace detail
}  // namespace lwos
