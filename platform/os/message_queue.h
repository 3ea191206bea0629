#pragma once
// Internal to the platform layer: what the wait engine needs from the calling thread's message
// queue.
#include <cstdint>

namespace lwos::detail {

// For a message-aware wait of the calling thread: runs the messages other threads have sent to it,
// makes further posts wake this thread's waiter, and tells whether the wait is over because a
// message is there (or one was run). *timerDue receives the time the next timer falls due
// (CLOCK_MONOTONIC ns, kNoDeadline for none).
bool PrepareQueueWait(int64_t* timerDue);
// Ends what PrepareQueueWait() began.
void EndQueueWait();

}  // namespace lwos::detail

namespace lwos::detail {

// At the end of a thread: destroys its windows, timers and queue; senders waiting on it get 0.
void EndThreadMessageQueue();

}  // namespace lwos::detail
