#pragma once
// Internal to the platform layer: what the wait engine and the threads need from the calling
// thread's message queue.
#include <cstdint>

namespace lwos::detail {

// A message-aware wait of the calling thread: Begin once, then Check on every round (after
// Waiter::Prepare(), before blocking), End once. While it lasts, posts and sends to the thread
// notify its waiter. Check runs the messages other threads have sent to the thread and tells
// whether the wait is over because a message is there (or one was run); *timerDue receives the
// time the next timer falls due (CLOCK_MONOTONIC ns, kNoDeadline for none).
void BeginQueueWait();
bool CheckQueueForWait(int64_t* timerDue);
void EndQueueWait();

// At the end of a thread: destroys its windows, timers and queue; senders waiting on it get 0.
void EndThreadMessageQueue();

}  // namespace lwos::detail
