#pragma once
// Internal to the platform layer: which threads exist, for the message queues.
#include <cstdint>

namespace lwos::detail {

// True while a thread started by CreateThread runs (abandoned threads included) or a thread that
// has a message queue exists.
bool IsLiveThread(uint32_t threadId);

}  // namespace lwos::detail
