#pragma once
// Frame-time statistics of a display output: the moving mean of the interval between frames and
// the moving mean (with extremes) of a measured span such as a texture fill.
//
// Time stamps are performance-counter counts; without a counter (frequency 0) they are
// tick-count milliseconds. Means are moving averages over the last `qLimit` samples.
#include <cstdint>

#include "core/runtime/frame/frame_clock.h"

namespace lw {

// A time value of the statistics (counter counts, or milliseconds without counter) in seconds.
double StatsTimeToSeconds(int64_t value, double frequency);

struct SLWIntervalStats {
  int64_t qLimit;
  double frequency;  // counter counts per second; 0 without performance counter
  int64_t lastStamp;
  int64_t qSamples;
  int64_t meanInterval;

  // Limit 22, frequency from the counter, all else 0.
  void Init(const FrameTimeSource& time = RealFrameTime());
  // A limit below 2 becomes 2; clears time stamp, count and mean.
  void SetLimit(int64_t limit);
  // Adds the current time stamp (AddSample).
  int Tick(const FrameTimeSource& time = RealFrameTime());
  // A stamp before the last one is only stored (0). Otherwise the interval since the last stamp
  // enters the moving mean (1). The first stamp after Init or SetLimit only starts the
  // measurement: there is no interval before it.
  int AddSample(int64_t now);
  double MeanSeconds() const { return StatsTimeToSeconds(meanInterval, frequency); }
};

struct SLWSpanStats {
  int64_t qLimit;
  double frequency;
  int64_t startStamp;
  int64_t currentStamp;
  int64_t qSamples;
  int64_t meanSpan;
  int64_t minSpan;  // smallest and largest span seen since the count reached the limit
  int64_t maxSpan;

  // Limit 22, frequency from the counter, all statistics 0.
  void Init(const FrameTimeSource& time = RealFrameTime());
  // As SLWIntervalStats::SetLimit; also clears the start and the extremes.
  void SetLimit(int64_t limit);
  // Stores the current time stamp as the start of a span.
  void Start(const FrameTimeSource& time = RealFrameTime());
  // Ends the span at the current time stamp (AddSpanEnd).
  int Stop(const FrameTimeSource& time = RealFrameTime());
  // 0 when `now` lies before the start; else the span enters the moving mean, and the extremes
  // once the count has reached the limit; 1.
  int AddSpanEnd(int64_t now);
  double MeanSeconds() const { return StatsTimeToSeconds(meanSpan, frequency); }
  double MinSeconds() const { return StatsTimeToSeconds(minSpan, frequency); }
  double MaxSeconds() const { return StatsTimeToSeconds(maxSpan, frequency); }
};

}  // namespace lw
