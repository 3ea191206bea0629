/*
 * Keeps a running mean of the time between stamps without storing the intervals. Tick reads a
 * clock and hands the value to AddStamp, which folds the distance from the previous stamp into the
 * mean; SecondsPerFrame scales the result.
 */
#include "core/output/render/frame_interval_average.h"

#include <algorithm>

#include "platform/os/clock.h"

namespace lw {
namespace {

// The window and the frequency are left alone, so both survive a restart of the series.
void ClearCounters(SLWFrameIntervalAverage* avg) {
  avg->count = 0;
  avg->bHasLast = 0;
  avg->last = 0;
  avg->mean = 0.0;
}

}  // namespace

void SLWFrameIntervalAverage::Init(SLWFrameIntervalAverage* avg) {
  if (avg == nullptr) return;
  avg->window = 22;
  int64_t frequency = 0;
  avg->frequency = lwos::QueryPerformanceFrequency(&frequency) ? frequency : 0;
  ClearCounters(avg);
}

void SLWFrameIntervalAverage::SetWindow(SLWFrameIntervalAverage* avg, int32_t window) {
  if (avg == nullptr) return;
  avg->window = std::max(window, 2);
  ClearCounters(avg);
}

void SLWFrameIntervalAverage::AddStamp(SLWFrameIntervalAverage* avg, int64_t stamp) {
  if (avg == nullptr) return;
  if (avg->bHasLast && stamp >= avg->last) {
    // Once count reaches the window, n stays there and each new interval weighs 1 / (window + 1);
    // older ones fade instead of dropping out. With a mean of 100 over one interval, a new 300
    // gives (100 * 1 + 300) / 2 = 200.
    const int32_t n = std::min(avg->count, avg->window);
    avg->mean = (avg->mean * n + static_cast<double>(stamp - avg->last)) / (n + 1);
    avg->count = std::min(n + 1, avg->window);
  }
  avg->last = stamp;
  avg->bHasLast = 1;
}

void SLWFrameIntervalAverage::Tick(SLWFrameIntervalAverage* avg) {
  if (avg == nullptr) return;
  int64_t now = 0;
  if (avg->frequency == 0 || !lwos::QueryPerformanceCounter(&now)) {
    now = static_cast<int64_t>(lwos::GetTickCount64()) * 10000;
  }
  AddStamp(avg, now);
}

// The result is 0 until an interval has been taken, so check it before dividing by it.
double SLWFrameIntervalAverage::SecondsPerFrame(const SLWFrameIntervalAverage* avg) {
  if (avg == nullptr) return 0.0;
  return avg->frequency != 0 ? avg->mean / static_cast<double>(avg->frequency) : avg->mean / 1000.0;
}

}  // namespace lw
