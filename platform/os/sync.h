#pragma once
// Waitable events, waits on several handles, and the last-error word.
//
// Events are user-space objects; a thread blocks on its own lazily created waiter, so waits cost
// no file descriptor and a wait can also include the thread's message queue and plain fds.
#include <atomic>
#include <cstdint>

#include "platform/os/types.h"
#include "platform/os/win_values.h"

namespace lwos {

// Creates an event: manual reset (stays signalled until ResetEvent) or auto reset (a successful
// wait takes it). Returns null on failure (last error set).
HANDLE CreateEvent(bool manualReset, bool initialState);
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);
// Whether the event is signalled now, without taking it or waiting: one atomic read, for polling
// a manual-reset event (a close or halt event) on a hot path. False for a bad handle (last error
// set); a thread handle is no event.
bool IsEventSignaled(HANDLE event);

// IsEventSignaled for a caller that polls the same event on every pass of a hot path (a lock
// that gives up once a close or halt event is set): WatchEvent looks the handle up once and keeps
// the addresses of its slot's generation and of the event's state word, so that each read costs
// two independent loads instead of the table walk. A watch whose handle has been closed (or
// whose slot was reused since) reads false, as IsEventSignaled does for a stale handle; the
// watcher keeps the handle open for as long as it reads, since the event lives only as long as
// its handles.
class EventWatch {
 public:
  EventWatch() = default;
  bool Signaled() const {
    if (generation_ == nullptr) return false;
    if (generation_->load(std::memory_order_acquire) != expected_) return false;
    return (state_->load(std::memory_order_acquire) & kSignaledBit) != 0;
  }
  bool IsBound() const { return generation_ != nullptr; }

 private:
  friend EventWatch WatchEvent(HANDLE event);
  static constexpr uint32_t kSignaledBit = 1;
  const std::atomic<uint32_t>* generation_ = nullptr;
  const std::atomic<uint32_t>* state_ = nullptr;
  uint32_t expected_ = 0;
};
// The watch of a live event handle; an unbound watch (reads false, last error set) for a bad
// handle or a thread handle.
EventWatch WatchEvent(HANDLE event);

// Handles are generation-checked tokens: every call given a handle that was closed, was never
// made, is a window handle or is of the wrong kind (a thread handle to SetEvent, an event to
// GetExitCodeThread) fails with ERROR_INVALID_HANDLE and touches no object.

// Closes an event or thread handle, dropping its reference. Waits that are blocked on it are
// not released (as on Windows, closing a handle does not signal it); the object lives on until
// the last handle and the last waiter are gone. A second close of the same handle fails.
bool CloseHandle(HANDLE handle);
// A new handle of the same object, distinct from the first and closed separately.
HANDLE DuplicateHandle(HANDLE handle);

// Waits for one handle (event or thread). WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
uint32_t WaitForSingleObject(HANDLE handle, uint32_t milliseconds);

// Waits for any (or, with waitAll, all) of up to MAXIMUM_WAIT_OBJECTS handles. With several
// signalled at once, the lowest index wins and only that handle is claimed (an auto-reset event
// further on stays signalled). Returns WAIT_OBJECT_0 + index, WAIT_TIMEOUT or WAIT_FAILED.
uint32_t WaitForMultipleObjects(uint32_t count, const HANDLE* handles, bool waitAll,
                                uint32_t milliseconds);

// As WaitForMultipleObjects (any), but also returns WAIT_OBJECT_0 + count when the calling
// thread's message queue holds a message (posted, sent, timer or quit) matching wakeMask.
// Posted messages are not removed; messages sent from other threads are run during the wait (the
// wait then returns WAIT_OBJECT_0 + count), so that a sender never waits for a thread that only
// waits. Handles are tested before messages. With waitAll, all handles together or a message end
// the wait. A wakeMask of 0 ignores messages. A wait for messages also serves the thread's
// registered wait descriptors (platform/os/thread_wait_fds.h): their callbacks run on this
// thread, and the messages they post end the wait.
uint32_t MsgWaitForMultipleObjects(uint32_t count, const HANDLE* handles, bool waitAll,
                                   uint32_t milliseconds, uint32_t wakeMask);

// Waits for any handle, any of the given file descriptors becoming readable (POLLIN) and,
// optionally, the thread's messages. Returns WAIT_OBJECT_0 + i for handle i, WAIT_OBJECT_0 + count
// for a message (only when wakeOnMessages), WAIT_OBJECT_0 + count + 1 + j for descriptor j,
// WAIT_TIMEOUT or WAIT_FAILED. With wakeOnMessages it serves the thread's registered wait
// descriptors as MsgWaitForMultipleObjects does.
uint32_t WaitForObjectsAndFds(uint32_t count, const HANDLE* handles, uint32_t fdCount,
                              const int* fds, uint32_t milliseconds, bool wakeOnMessages);

// Thread-local last-error word.
uint32_t GetLastError();
void SetLastError(uint32_t error);

}  // namespace lwos
