#pragma once
// Running mean of the interval between time stamps (performance-counter units), over a window of
// the latest intervals: the frames-per-second figure of the output's statistics.

#include <cstdint>

namespace lw {

struct SLWFrameIntervalAverage {
  int32_t window;     // intervals the mean runs over, at least 2
  int64_t frequency;  // counter units per second, 0 when there is no counter
  int32_t count;      // intervals in the mean, at most window
  int32_t bHasLast;   // a stamp was taken since the counters were cleared
  int64_t last;
  double mean;

  SLWFrameIntervalAverage() { Init(this); }

  // Window 22, the counter's frequency, counters cleared.
  static void Init(SLWFrameIntervalAverage* avg);
  // window below 2 becomes 2; the counters are cleared.
  static void SetWindow(SLWFrameIntervalAverage* avg, int32_t window);
  // A stamp before the last one only replaces it; the first stamp after clearing only starts the
  // series; otherwise the interval to the last stamp enters the mean.
  static void AddStamp(SLWFrameIntervalAverage* avg, int64_t stamp);
  // Adds the current time: the performance counter, or the tick count x 10000 without one.
  static void Tick(SLWFrameIntervalAverage* avg);
  // The mean in seconds (mean / 1000 without a frequency).
  static double SecondsPerFrame(const SLWFrameIntervalAverage* avg);
};

}  // namespace lw
