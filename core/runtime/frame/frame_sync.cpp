/*
 * Turns measured present intervals into a mean frame period and uses it to place a later counter
 * value inside a numbered frame. Measure fills the period and tolerance, Arm fixes the base that
 * frames are counted from, and both update methods go through ComputeFrame before correcting its
 * result with the raster position. WaitParity works on the frame number and phase left by the last
 * update, so it has to follow one.
 */
#include "core/runtime/frame/frame_sync.h"

#include <algorithm>
#include <cmath>

namespace lw {

int SLWFrameSync::Measure(const int64_t* intervals, int32_t count, double counterFrequency,
                          const FrameSyncOptions& options) {
  *this = SLWFrameSync{};
  // The negated comparison also refuses a NaN frequency. The record is already cleared here, so a
  // refused call disarms a running lock.
  if (intervals == nullptr || count <= 0 || !(counterFrequency > kMinFrequency)) return 0;
  if (options.maxMatchDiffTime > kMinMatchDiffTime) {
    maxMatchDiffTime = options.maxMatchDiffTime;
    bNoneWaitSync = options.bNoneWaitSync;
  }

  int64_t sum = 0;
  shortestInterval = intervals[0];
  longestInterval = intervals[0];
  for (int32_t i = 0; i < count; ++i) {
    sum += intervals[i];
    shortestInterval = std::min(shortestInterval, intervals[i]);
    longestInterval = std::max(longestInterval, intervals[i]);
  }
  meanPeriod = sum / count;
  if (count < 2) {
    acceptedCount = 1;
    outlierThreshold = 1000;
  } else {
    double squares = 0.0;
    for (int32_t i = 0; i < count; ++i) {
      const double deviation = static_cast<double>(intervals[i] - meanPeriod);
      squares += deviation * deviation;
    }
    // Dividing by count - 1 gives the sample deviation, which is why a single interval takes the
    // branch above.
    outlierThreshold = static_cast<int64_t>(1.5 * std::sqrt(squares / (count - 1)));
    int64_t acceptedSum = 0;
    acceptedCount = 0;
    for (int32_t i = 0; i < count; ++i) {
      const int64_t deviation = intervals[i] - meanPeriod;
      if ((deviation < 0 ? -deviation : deviation) <= outlierThreshold) {
        acceptedSum += intervals[i];
        ++acceptedCount;
      }
    }
    if (acceptedCount > 0) {
      meanPeriod = acceptedSum / acceptedCount;
    } else {
      acceptedCount = count;
    }
    acceptedCount = std::min<int64_t>(acceptedCount, count);
  }
  // Every later step divides by the period.
  if (meanPeriod <= 0) {
    *this = SLWFrameSync{};
    return 0;
  }

  sampleCount = count;
  nextSample = count + 1;
  millisecondsPerCount = 1000.0 / counterFrequency;
  meanPeriodDouble = static_cast<double>(meanPeriod);
  // Seconds times counts per second, over counts per frame: 0.002 s at 1 MHz with a period of
  // 20000 gives 0.1.
  tolerance = std::min(kMaxPhase, maxMatchDiffTime * counterFrequency / meanPeriodDouble);
  initialised = 1;
  return 1;
}

int SLWFrameSync::Arm(int64_t base) {
  if (initialised == 0 || base <= 0) return 0;
  // Stays at the armed value, while UpdateAndRebase moves baseCounter.
  startCounter = base;
  baseCounter = base;
  mode = 1;
  presentedParity = 0;
  active = 1;
  return 1;
}

bool SLWFrameSync::ComputeFrame() {
  if (active == 0 || meanPeriod <= 0 || currentCounter < baseCounter) return false;
  elapsed = currentCounter - baseCounter;
  // Quotient and remainder of one division: 50000 counts at a period of 20000 are frame 2, phase
  // 0.5.
  frameNumber = static_cast<int32_t>(elapsed / meanPeriod);
  phase = static_cast<double>(elapsed % meanPeriod) / meanPeriodDouble;
  return true;
}

int SLWFrameSync::Update(double* rasterPhase) {
  if (!ComputeFrame()) return 0;
  if (rasterPhase == nullptr) return 1;
  if (*rasterPhase < 0.0) {
    *rasterPhase = phase;
    return 1;
  }
  const double p = std::min(*rasterPhase, kMaxPhase);
  if (p < phase) {
    // The raster is already in the next frame when wrapping forward is the shorter way.
    distance = 1.0 - phase + p;
    // With phase 0.97 and raster 0.05 the way forward is 0.08 and the direct one 0.92, so a
    // tolerance of 0.1 advances the frame.
    if (distance < phase - p && distance <= tolerance) ++frameNumber;
  } else if (frameNumber > 0) {
    // The raster is still in the previous frame.
    distance = 1.0 - p + phase;
    // Frame 0 never gets here, so the number cannot turn negative.
    if (distance < p - phase && distance <= tolerance) --frameNumber;
  }
  phase = p;
  *rasterPhase = p;
  return 1;
}

int SLWFrameSync::UpdateAndRebase(double rasterPhase) {
  if (!ComputeFrame()) return 0;
  if (rasterPhase >= 0.0) {
    const double p = std::min(rasterPhase, kMaxPhase);
    if (p < phase) {
      distance = 1.0 - phase + p;
      if (distance < phase - p) {
        if (distance > tolerance) return 0;
        ++frameNumber;
      }
    } else if (frameNumber > 0) {
      distance = 1.0 - p + phase;
      if (distance < p - phase) {
        if (distance > tolerance) return 0;
        --frameNumber;
      }
    }
  }
  if (frameNumber == 0) return 1;
  if (mode != 1 || frameNumber % 2 != 0) return 0;
  // The frame number and phase still refer to the old base until the next update.
  baseCounter = currentCounter;
  return 1;
}

int SLWFrameSync::WaitParity(int32_t wanted, const FrameTimeSource& time) {
  if (active == 0 || frameNumber < 0 || mode != 1) return 0;
  if ((frameNumber & 1) == (wanted & 1)) return 1;
  if (bNoneWaitSync != 0 || presentedParity != wanted) return 0;
  // The rest of the frame plus the tolerance, so that the sleep aims past the frame boundary. The
  // frame number is not advanced here.
  const double milliseconds =
      (1.0 - phase + tolerance) * static_cast<double>(meanPeriod) * millisecondsPerCount;
  lastSleep = milliseconds > 0.0 ? static_cast<int32_t>(milliseconds) : 0;
  time.Sleep(static_cast<uint32_t>(lastSleep));
  return 1;
}

}  // namespace lw
