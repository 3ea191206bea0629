/*
 * Converts the performance counter to 100 ns units, with the millisecond tick count as the
 * fallback.
 */
#include "core/runtime/base/time_stamp.h"

#include "platform/os/clock.h"

namespace lw {

uint64_t TimeStamp100nsFrom(bool haveCounter, int64_t counter, int64_t frequency, uint64_t tickMs) {
  constexpr uint64_t kUnitsPerSecond = 10'000'000;
  // These checks come before the casts: a negative value would become a huge unsigned one, and a
  // zero frequency would be a division by zero below.
  if (!haveCounter || frequency <= 0 || counter < 0) return tickMs * 10'000u;
  const auto value = static_cast<uint64_t>(counter);
  const auto hz = static_cast<uint64_t>(frequency);
  // Whole seconds and the remainder apart: the plain product overflows after minutes of uptime.
  return value / hz * kUnitsPerSecond + value % hz * kUnitsPerSecond / hz;
}

uint64_t GetTimeStamp100ns() {
  int64_t counter = 0;
  int64_t frequency = 0;
  const bool haveCounter =
      lwos::QueryPerformanceCounter(&counter) && lwos::QueryPerformanceFrequency(&frequency);
  return TimeStamp100nsFrom(haveCounter, counter, frequency,
                            haveCounter && frequency > 0 ? 0 : lwos::GetTickCount64());
}

}  // namespace lw
