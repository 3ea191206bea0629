#include "platform/os/message_queue.h"

namespace lwos::detail {

// Message queues arrive in the next step; until then a thread never has a message.
bool PrepareQueueWait(int64_t* /*timerDue*/) { return false; }
void EndQueueWait() {}
void EndThreadMessageQueue() {}

}  // namespace lwos::detail
