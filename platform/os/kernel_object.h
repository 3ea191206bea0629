#pragma once
// Internal to the platform layer: the waitable objects behind HANDLE and the wait engine.
//
// An object's state word holds "signalled" and "someone is registered". While nobody is
// registered, Set and a successful wait are one atomic operation each. A thread that has to block
// registers a wait block (on its stack) with every object it waits for, under the object's small
// mutex; from then on every state change of that object goes through the mutex, which is what
// makes "lowest index wins" and "wait for all" exact.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os/types.h"
#include "platform/os/waiter.h"

namespace lwos {
namespace detail {
struct WaitBlock;
}

struct KernelObject {
  enum class Kind : uint8_t { kManualEvent, kAutoEvent, kThread };
  static constexpr uint32_t kMagic = 0x4C774F62;  // "LwOb"
  static constexpr uint32_t kSignaled = 1;
  static constexpr uint32_t kHasWaiters = 2;

  KernelObject(Kind k, bool signaled) : kind(k), state(signaled ? kSignaled : 0) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      magic = 0;
      delete this;
    }
  }
  bool IsAutoReset() const { return kind == Kind::kAutoEvent; }

  // Makes the object signalled and wakes whoever can take it: every waiter of a manual-reset
  // event or thread, one waiter of an auto-reset event.
  void Signal();
  // The lock-free "take it if it is free" of a single wait: true when signalled (and claimed,
  // for an auto-reset event) without anybody registered.
  bool TryClaimUncontended();

  uint32_t magic = kMagic;
  const Kind kind;
  std::atomic<uint32_t> refs{1};
  std::atomic<uint32_t> state;
  std::mutex lock;
  detail::WaitBlock* head = nullptr;  // registered waits, oldest first; guarded by lock
  detail::WaitBlock* tail = nullptr;
};

namespace detail {

struct WaitBlock {
  Waiter* waiter = nullptr;
  KernelObject* object = nullptr;
  WaitBlock* prev = nullptr;
  WaitBlock* next = nullptr;
  // Set by whoever notified the waiter on this object's behalf; an auto-reset event keeps exactly
  // one designated waiter per signal, which passes the turn on if it does not take the event.
  bool woken = false;
};

// The object behind a handle, or null (last error ERROR_INVALID_HANDLE).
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
