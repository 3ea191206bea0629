#include "platform/os/sync.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/internal/handle_table.h"
#include "platform/os/internal/kernel_object.h"
#include "platform/os/internal/message_queue.h"
#include "platform/os/thread_wait_fds.h"
#include "platform/os/threads.h"

namespace lwos {
namespace {

thread_local uint32_t tlsLastError = ERROR_SUCCESS;

using detail::WaitBlock;

// Notifications collected under an object's lock and delivered after it is released, so that a
// woken thread does not run straight into the lock its waker still holds.
class WakeList {
 public:
  void Add(detail::Waiter* waiter) {
    if (count_ < kMax) {
      waiters_[count_++] = waiter;
    } else {
      waiter->Notify();  // a crowd: the extra ones are woken at once
    }
  }
  void NotifyAll() {
    for (unsigned i = 0; i < count_; ++i) waiters_[i]->Notify();
    count_ = 0;
  }
  ~WakeList() { NotifyAll(); }

 private:
  static constexpr unsigned kMax = 16;
  detail::Waiter* waiters_[kMax];
  unsigned count_ = 0;
};

void Link(WaitBlock* block) {
  KernelObject* o = block->object;
  block->next = nullptr;
  block->prev = o->tail;
  block->woken = false;
  if (o->tail) {
    o->tail->next = block;
  } else {
    o->head = block;
    o->state.fetch_or(KernelObject::kHasWaiters, std::memory_order_seq_cst);
  }
  o->tail = block;
  if (block->multi && o->multiBlocks++ == 0) {
    o->state.fetch_or(KernelObject::kHasMultiWaiters, std::memory_order_seq_cst);
  }
}

// Gives the turn at a signalled auto-reset event to the next waiter after `from` that has not
// been woken for it yet.
void PassTurn(WaitBlock* from, WakeList& wake) {
  KernelObject* o = from->object;
  if (!(o->state.load(std::memory_order_seq_cst) & KernelObject::kSignaled)) return;
  for (WaitBlock* b = from->next; b; b = b->next) {
    if (b->woken || b->waiter == from->waiter) continue;
    b->woken = true;
    wake.Add(b->waiter);
    return;
  }
}

void Unlink(WaitBlock* block, WakeList& wake) {
  KernelObject* o = block->object;
  if (block->woken && o->IsAutoReset()) PassTurn(block, wake);
  if (block->prev) {
    block->prev->next = block->next;
  } else {
    o->head = block->next;
  }
  if (block->next) {
    block->next->prev = block->prev;
  } else {
    o->tail = block->prev;
  }
  if (!o->head) o->state.fetch_and(~KernelObject::kHasWaiters, std::memory_order_seq_cst);
  if (block->multi && --o->multiBlocks == 0) {
    o->state.fetch_and(~KernelObject::kHasMultiWaiters, std::memory_order_seq_cst);
  }
  block->prev = block->next = nullptr;
}

bool IsSignaled(const KernelObject* o) {
  if (o->HasFd()) return detail::FdIsSignaled(o);
  return o->state.load(std::memory_order_seq_cst) & KernelObject::kSignaled;
}

// Under the locks of all objects: takes the lowest signalled handle (wait any) or all of them
// (wait all). Returns the index taken, or -1.
int Scan(WaitBlock* blocks, uint32_t count, bool waitAll, WakeList& wake) {
  bool wasWoken[MAXIMUM_WAIT_OBJECTS];
  for (uint32_t i = 0; i < count; ++i) {
    wasWoken[i] = blocks[i].woken;
    blocks[i].woken = false;
  }
  int taken = -1;
  if (waitAll) {
    bool all = true;
    for (uint32_t i = 0; i < count && all; ++i) all = IsSignaled(blocks[i].object);
    if (all) {
      for (uint32_t i = 0; i < count; ++i) {
        if (blocks[i].object->IsAutoReset()) {
          blocks[i].object->state.fetch_and(~KernelObject::kSignaled, std::memory_order_seq_cst);
        }
      }
      taken = 0;
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      if (!blocks[i].object->TryTake()) continue;
      taken = static_cast<int>(i);
      break;
    }
  }
  // An auto-reset event this waiter was woken for but did not take (it took another handle, or
  // not all were signalled) still needs a taker: pass the turn on.
  for (uint32_t i = 0; i < count; ++i) {
    if (wasWoken[i] && blocks[i].object->IsAutoReset()) PassTurn(&blocks[i], wake);
  }
  return taken;
}

// The distinct objects of a wait, sorted by address: the order their locks are taken in.
class LockSet {
 public:
  LockSet(KernelObject* const* objects, uint32_t count) {
    std::copy(objects, objects + count, objects_);
    std::sort(objects_, objects_ + count);
    count_ = static_cast<uint32_t>(std::unique(objects_, objects_ + count) - objects_);
  }
  uint32_t size() const { return count_; }
  void AddRefAll() {
    for (uint32_t i = 0; i < count_; ++i) objects_[i]->AddRef();
  }
  void ReleaseAll() {
    for (uint32_t i = 0; i < count_; ++i) objects_[i]->Release();
  }
  void Lock() {
    for (uint32_t i = 0; i < count_; ++i) objects_[i]->lock.lock();
  }
  void Unlock() {
    for (uint32_t i = count_; i > 0; --i) objects_[i - 1]->lock.unlock();
  }

 private:
  KernelObject* objects_[MAXIMUM_WAIT_OBJECTS];
  uint32_t count_ = 0;
};

// Index of the first readable descriptor, -1 for none.
int ReadyDescriptor(const pollfd* fds, uint32_t count) {
  for (uint32_t j = 0; j < count; ++j) {
    if (fds[j].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) return static_cast<int>(j);
  }
  return -1;
}

int PollNow(pollfd* fds, uint32_t count) {
  for (uint32_t j = 0; j < count; ++j) fds[j].revents = 0;
  int n = 0;
  do {
    n = poll(fds, count, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Before registering, a wait watches the handles for a moment: a mutex-like event is usually
// released within that time, and taking it then costs no lock and no wake-up.
constexpr int64_t kPreSpinNs = 3'000;

// The lowest signalled handle, taken without a lock. -1: none is signalled; -2: one is, but it
// can only be taken under its lock.
int TryTakeLockFree(KernelObject* const* objects, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    KernelObject* o = objects[i];
    if (!(o->state.load(std::memory_order_acquire) & KernelObject::kSignaled)) continue;
    return o->TryClaimUncontended() ? static_cast<int>(i) : -2;
  }
  return -1;
}

int SpinForLockFreeTake(KernelObject* const* objects, uint32_t count, int64_t deadlineNs) {
  int r = -1;
  detail::SpinUntil(kPreSpinNs, deadlineNs, [&] {
    r = TryTakeLockFree(objects, count);
    return r != -1;
  });
  return r;
}

}  // namespace

void KernelObject::Signal() {
  if (HasFd()) {
    detail::FdSignal(this);
    return;
  }
  uint32_t s = state.load(std::memory_order_relaxed);
  while (!(s & kHasWaiters)) {
    if (s & kSignaled) return;
    if (state.compare_exchange_weak(s, s | kSignaled, std::memory_order_seq_cst)) return;
  }
  WakeList wake;
  std::lock_guard<std::mutex> guard(lock);
  state.fetch_or(kSignaled, std::memory_order_seq_cst);
  if (!IsAutoReset()) {
    for (WaitBlock* b = head; b; b = b->next) {
      b->woken = true;
      wake.Add(b->waiter);
    }
    return;
  }
  for (WaitBlock* b = head; b; b = b->next) {
    if (b->woken) return;  // a waiter already has the turn
  }
  if (head) {
    head->woken = true;
    wake.Add(head->waiter);
  }
}  // the guard unlocks before the wake list notifies

bool KernelObject::TryClaimUncontended() {
  if (HasFd()) return detail::FdTake(this);
  uint32_t s = state.load(std::memory_order_acquire);
  if (!IsAutoReset()) return s & kSignaled;
  while ((s & (kSignaled | kHasMultiWaiters)) == kSignaled) {
    if (state.compare_exchange_weak(s, s & ~kSignaled, std::memory_order_seq_cst)) return true;
  }
  return false;
}

bool KernelObject::TryTake() {
  if (HasFd()) return detail::FdTake(this);
  uint32_t s = state.load(std::memory_order_seq_cst);
  if (!IsAutoReset()) return s & kSignaled;
  while (s & kSignaled) {
    if (state.compare_exchange_weak(s, s & ~kSignaled, std::memory_order_seq_cst)) return true;
  }
  return false;
}

namespace detail {

KernelObject* ObjectFromHandle(HANDLE handle) {
  KernelObject* o = LookUpHandle(handle);
  if (!o) SetLastError(ERROR_INVALID_HANDLE);
  return o;
}

uint32_t WaitForObjects(uint32_t count, const HANDLE* handles, bool waitAll, int64_t deadlineNs,
                        const WaitExtras& extras) {
  const bool hasExtras = extras.messages || extras.fdCount > 0;
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles) || (count == 0 && !hasExtras) ||
      extras.fdCount > MAXIMUM_WAIT_OBJECTS || (extras.fdCount > 0 && !extras.fds)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  KernelObject* objects[MAXIMUM_WAIT_OBJECTS];
  uint32_t objectFdCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    objects[i] = ObjectFromHandle(handles[i]);
    if (!objects[i]) return WAIT_FAILED;
    if (objects[i]->HasFd()) ++objectFdCount;
  }
  if (count == 1) waitAll = false;  // the same, and the lock-free take below is exact for it
  if (waitAll && objectFdCount > 0) {
    // Another process may take a shared event between looking and taking: "all at once" cannot
    // be promised for them.
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (!waitAll && !hasExtras && objectFdCount == 0) {
    const int taken = SpinForLockFreeTake(objects, count, deadlineNs);
    if (taken >= 0) return WAIT_OBJECT_0 + static_cast<uint32_t>(taken);
  }

  LockSet locks(objects, count);
  if (waitAll && locks.size() != count) {  // the same object twice cannot be taken "all at once"
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Whoever closes a handle meanwhile must not free what this wait is registered with.
  locks.AddRefAll();

  Waiter& waiter = CurrentWaiter();
  WaitBlock blocks[MAXIMUM_WAIT_OBJECTS];
  for (uint32_t i = 0; i < count; ++i) {
    blocks[i].waiter = &waiter;
    blocks[i].object = objects[i];
    blocks[i].multi = count > 1;
  }
  // fds[0] belongs to the waiter (its eventfd); the caller's descriptors follow, then (in a
  // pumping wait) the thread's own wait descriptors.
  // The descriptors of descriptor objects follow the caller's: when they become readable the
  // loop scans again and takes them there.
  pollfd fds[2 * MAXIMUM_WAIT_OBJECTS + 1 + kMaxThreadWaitFds];
  for (uint32_t j = 0; j < extras.fdCount; ++j) {
    fds[j + 1].fd = extras.fds[j];
    fds[j + 1].events = POLLIN;
  }
  uint32_t pollCount = extras.fdCount;
  for (uint32_t i = 0; i < count; ++i) {
    if (!objects[i]->HasFd()) continue;
    fds[1 + pollCount].fd = objects[i]->fd;
    fds[1 + pollCount].events = POLLIN;
    ++pollCount;
  }

  uint32_t result = WAIT_TIMEOUT;
  bool registered = false;
  if (extras.messages) BeginQueueWait();
  for (;;) {
    waiter.Prepare();
    int taken = -1;
    {
      WakeList wake;
      locks.Lock();
      if (!registered) {
        for (uint32_t i = 0; i < count; ++i) Link(&blocks[i]);
        registered = true;
      }
      taken = Scan(blocks, count, waitAll, wake);
      if (taken >= 0) {
        for (uint32_t i = 0; i < count; ++i) Unlink(&blocks[i], wake);
        registered = false;
      }
      locks.Unlock();
    }
    if (taken >= 0) {
      result = WAIT_OBJECT_0 + static_cast<uint32_t>(taken);
      break;
    }
    int64_t wakeAt = deadlineNs;
    if (extras.messages) {
      int64_t timerDue = kNoDeadline;
      if (CheckQueueForWait(&timerDue)) {
        result = WAIT_OBJECT_0 + count;
        break;
      }
      wakeAt = std::min(wakeAt, timerDue);
    }
    if (extras.fdCount > 0 && PollNow(fds + 1, extras.fdCount) > 0) {
      result = WAIT_OBJECT_0 + count + 1 +
               static_cast<uint32_t>(ReadyDescriptor(fds + 1, extras.fdCount));
      break;
    }
    if (deadlineNs != kNoDeadline && MonotonicNs() >= deadlineNs) {
      result = WAIT_TIMEOUT;
      break;
    }
    if (extras.messages) {
      // A callback of a thread descriptor that ran posts what it read: the next round sees it.
      BlockWithThreadWaitFds(waiter, fds, pollCount, wakeAt);
    } else if (pollCount > 0) {
      waiter.Poll(fds, pollCount + 1, wakeAt);
    } else {
      waiter.Block(wakeAt);
    }
  }
  if (extras.messages) EndQueueWait();
  if (registered) {
    WakeList wake;
    locks.Lock();
    for (uint32_t i = 0; i < count; ++i) Unlink(&blocks[i], wake);
    locks.Unlock();
  }
  locks.ReleaseAll();
  return result;
}

}  // namespace detail

HANDLE CreateEvent(bool manualReset, bool initialState) {
  auto* o = new KernelObject(
      manualReset ? KernelObject::Kind::kManualEvent : KernelObject::Kind::kAutoEvent,
      initialState);
  HANDLE handle = detail::AddHandle(o);
  if (!handle) o->Release();
  return handle;
}

namespace {

KernelObject* EventFromHandle(HANDLE handle) {
  KernelObject* o = detail::ObjectFromHandle(handle);
  if (o && (o->kind == KernelObject::Kind::kThread || o->kind == KernelObject::Kind::kFdLevel)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}

}  // namespace

bool SetEvent(HANDLE event) {
  KernelObject* o = EventFromHandle(event);
  if (!o) return false;
  o->Signal();
  return true;
}

bool ResetEvent(HANDLE event) {
  KernelObject* o = EventFromHandle(event);
  if (!o) return false;
  if (o->HasFd()) {
    detail::FdReset(o);
    return true;
  }
  // Clearing never wakes anybody, so it needs no lock even while waiters are registered.
  o->state.fetch_and(~KernelObject::kSignaled, std::memory_order_seq_cst);
  return true;
}

bool IsEventSignaled(HANDLE event) {
  // The look-up is inlined here: a call through the layer's own symbols would cost more than the
  // read itself.
  const KernelObject* o = detail::LookUpHandle(event);
  if (!o || o->kind == KernelObject::Kind::kThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (o->HasFd()) return detail::FdIsSignaled(o);
  return o->state.load(std::memory_order_acquire) & KernelObject::kSignaled;
}

EventWatch WatchEvent(HANDLE event) {
  static_assert(EventWatch::kSignaledBit == KernelObject::kSignaled);
  EventWatch watch;
  const KernelObject* o = EventFromHandle(event);
  if (!o) return watch;
  if (o->HasFd()) {  // its signal lives in the descriptor, not in a word to watch
    SetLastError(ERROR_INVALID_HANDLE);
    return watch;
  }
  watch.generation_ = &detail::SlotOfHandle(event)->generation;
  watch.state_ = &o->state;
  watch.expected_ = detail::HandleGeneration(event);
  return watch;
}

bool CloseHandle(HANDLE handle) {
  KernelObject* o = detail::RemoveHandle(handle);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  o->Release();
  return true;
}

HANDLE DuplicateHandle(HANDLE handle) {
  KernelObject* o = detail::ObjectFromHandle(handle);
  if (!o) return nullptr;
  o->AddRef();
  HANDLE copy = detail::AddHandle(o);
  if (!copy) o->Release();
  return copy;
}

uint32_t WaitForSingleObject(HANDLE handle, uint32_t milliseconds) {
  KernelObject* o = detail::ObjectFromHandle(handle);
  if (!o) return WAIT_FAILED;
  if (o->TryClaimUncontended()) return WAIT_OBJECT_0;
  if (milliseconds == 0 && !(o->state.load(std::memory_order_acquire) & KernelObject::kSignaled)) {
    return WAIT_TIMEOUT;
  }
  return detail::WaitForObjects(1, &handle, false, detail::DeadlineAfter(milliseconds), {});
}

uint32_t WaitForMultipleObjects(uint32_t count, const HANDLE* handles, bool waitAll,
                                uint32_t milliseconds) {
  return detail::WaitForObjects(count, handles, waitAll, detail::DeadlineAfter(milliseconds), {});
}

uint32_t MsgWaitForMultipleObjects(uint32_t count, const HANDLE* handles, bool waitAll,
                                   uint32_t milliseconds, uint32_t wakeMask) {
  detail::WaitExtras extras;
  extras.messages = wakeMask != 0;
  if (!extras.messages && count == 0) {
    // Nothing that could end the wait but the time-out.
    Sleep(milliseconds);
    return WAIT_TIMEOUT;
  }
  return detail::WaitForObjects(count, handles, waitAll, detail::DeadlineAfter(milliseconds),
                                extras);
}

uint32_t WaitForObjectsAndFds(uint32_t count, const HANDLE* handles, uint32_t fdCount,
                              const int* fds, uint32_t milliseconds, bool wakeOnMessages) {
  detail::WaitExtras extras;
  extras.messages = wakeOnMessages;
  extras.fdCount = fdCount;
  extras.fds = fds;
  if (count == 0 && fdCount == 0 && !wakeOnMessages) {
    Sleep(milliseconds);
    return WAIT_TIMEOUT;
  }
  return detail::WaitForObjects(count, handles, false, detail::DeadlineAfter(milliseconds), extras);
}

uint32_t GetLastError() {
  return tlsLastError;
}

void SetLastError(uint32_t error) {
  tlsLastError = error;
}

}  // namespace lwos
