#pragma once
// Descriptors that a thread's pumping waits watch besides its events and messages: a native
// window back-end's X11 connection, a socket, a device.
//
// A thread registers a descriptor with a callback. Whenever the descriptor becomes readable (or
// hangs up) while the thread is in a pumping wait (MsgWaitForMultipleObjects, GetMessage,
// WaitForObjectsAndFds with messages, and everything built on them) or peeks at its messages,
// the callback runs on that thread; a back-end reads its input there and posts WM_* messages,
// which the wait then sees as messages. Waits that do not pump never run callbacks.
#include <poll.h>

#include <cstdint>
#include <functional>

namespace lwos {

// Runs on the registering thread; it must consume what made the descriptor readable (else the
// next wait calls it again at once). A callback is never re-entered: a pumping wait inside it
// leaves its own descriptor alone.
using ThreadWaitFdCallback = std::function<void()>;
// Optional: asked before the thread blocks. True when input from the descriptor already waits
// in a user-space buffer (Xlib reads events ahead into its own queue), so the callback runs
// though the descriptor is not readable.
using ThreadWaitFdBuffered = std::function<bool()>;

inline constexpr uint32_t kMaxThreadWaitFds = 16;

// Adds fd to the calling thread's wait descriptors. False (ERROR_INVALID_PARAMETER) for a
// negative fd, an empty callback, an fd the thread has registered already, or more than
// kMaxThreadWaitFds of them.
bool RegisterThreadWaitFd(int fd, ThreadWaitFdCallback onReadable,
                          ThreadWaitFdBuffered hasBuffered = nullptr);
// Removes fd from the calling thread's wait descriptors (also from inside its own callback).
// False (ERROR_INVALID_PARAMETER) when the thread has not registered it. Unregister before
// closing: a descriptor closed without this is dropped at the next wait only while its number
// has not been given to another descriptor.
bool UnregisterThreadWaitFd(int fd);

namespace detail {

// The calling thread registered at least one descriptor.
bool HasThreadWaitFds();

// Blocks the waiter (Waiter::Poll) until it is notified, the deadline passes, one of the
// caller's descriptors fds[1 .. 1 + callerCount) is readable, or one of the thread's wait
// descriptors is ready, whose callback then runs. Returns at once when a callback ran for
// buffered input. fds needs room for 1 + callerCount + kMaxThreadWaitFds entries; fds[0] is the
// waiter's. Without thread descriptors and caller descriptors it is Waiter::Block.
class Waiter;
void BlockWithThreadWaitFds(Waiter& waiter, pollfd* fds, uint32_t callerCount, int64_t deadlineNs);

// Without blocking: runs the callbacks of the thread's descriptors that are ready or buffered.
// True when any ran.
bool ServeThreadWaitFdsNow();

}  // namespace detail
}  // namespace lwos
