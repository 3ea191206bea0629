#pragma once
// Counters of the platform layer for leak checks in tests and diagnostics.
#include <cstdint>

namespace lwos {

// Events and thread objects that exist in the process: handles not yet closed, plus objects
// still held by a running wait or an abandoned thread.
uint32_t GetLiveObjectCount();

}  // namespace lwos
