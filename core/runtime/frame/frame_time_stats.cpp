#include "core/runtime/frame/frame_time_stats.h"

#include <algorithm>

namespace lw {
namespace {

constexpr int64_t kDefaultLimit = 22;
constexpr int64_t kSmallestLimit = 2;

double CounterFrequency(const FrameTimeSource& time) {
  int64_t frequency = 0;
  if (!time.QueryFrequency(&frequency) || frequency <= 0) return 0.0;
  return static_cast<double>(frequency);
}

// The counter when there is one, else the tick count; false when the counter cannot be read.
bool TimeStamp(const FrameTimeSource& time, double frequency, int64_t* stamp) {
  if (frequency == 0.0) {
    *stamp = time.TickCount();
    return true;
  }
  return time.QueryCounter(stamp);
}

// Moving mean over the last `limit` samples: the count stops growing at the limit.
void AddToMean(int64_t& mean, int64_t& count, int64_t limit, int64_t sample) {
  mean = (mean * count + sample) / (count + 1);
  if (count < limit) ++count;
}

}  // namespace

double StatsTimeToSeconds(int64_t value, double frequency) {
  if (frequency > 0.0) return static_cast<double>(value) / frequency;
  return static_cast<double>(value) / 1000.0;
}

void SLWIntervalStats::Init(const FrameTimeSource& time) {
  *this = SLWIntervalStats{};
  qLimit = kDefaultLimit;
  frequency = CounterFrequency(time);
}

void SLWIntervalStats::SetLimit(int64_t limit) {
  qLimit = std::max(limit, kSmallestLimit);
  lastStamp = 0;
  qSamples = 0;
  meanInterval = 0;
}

int SLWIntervalStats::Tick(const FrameTimeSource& time) {
  int64_t now = 0;
  if (!TimeStamp(time, frequency, &now)) return 0;
  return AddSample(now);
}

int SLWIntervalStats::AddSample(int64_t now) {
  if (now < lastStamp) {
    lastStamp = now;
    return 0;
  }
  // Without a previous stamp the "interval" would be the whole time since the counter started,
  // which would dominate the mean for hundreds of frames.
  if (lastStamp != 0 || qSamples != 0) AddToMean(meanInterval, qSamples, qLimit, now - lastStamp);
  lastStamp = now;
  return 1;
}

void SLWSpanStats::Init(const FrameTimeSource& time) {
  *this = SLWSpanStats{};
  qLimit = kDefaultLimit;
  frequency = CounterFrequency(time);
}

void SLWSpanStats::SetLimit(int64_t limit) {
  const double keptFrequency = frequency;
  *this = SLWSpanStats{};
  qLimit = std::max(limit, kSmallestLimit);
  frequency = keptFrequency;
}

void SLWSpanStats::Start(const FrameTimeSource& time) {
  int64_t now = 0;
  if (TimeStamp(time, frequency, &now)) startStamp = now;
}

int SLWSpanStats::Stop(const FrameTimeSource& time) {
  int64_t now = 0;
  if (!TimeStamp(time, frequency, &now)) return 0;
  return AddSpanEnd(now);
}

int SLWSpanStats::AddSpanEnd(int64_t now) {
  currentStamp = now;
  if (now < startStamp) return 0;
  const int64_t span = now - startStamp;
  const bool belowLimit = qSamples < qLimit;
  AddToMean(meanSpan, qSamples, qLimit, span);
  if (belowLimit) {
    if (qSamples == qLimit) minSpan = maxSpan = span;
  } else if (span < minSpan) {
    minSpan = span;
  } else if (span > maxSpan) {
    maxSpan = span;
  }
  return 1;
}

}  // namespace lw
