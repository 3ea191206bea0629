#pragma once
// The core's time stamps in units of 100 ns, on the performance counter.
#include <cstdint>

namespace lw {

// The current time in 100 ns units: the performance counter scaled by its frequency, or the tick
// count in milliseconds x 10,000 when the counter or its frequency is not available.
uint64_t GetTimeStamp100ns();

// The computation behind it: counter x 10,000,000 / frequency without overflowing the product;
// tickMs x 10,000 when haveCounter is false or the frequency is not positive.
uint64_t TimeStamp100nsFrom(bool haveCounter, int64_t counter, int64_t frequency, uint64_t tickMs);

}  // namespace lw
