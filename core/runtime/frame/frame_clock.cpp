/*
 * Ties performance counter time to local calendar time and yields the time base that frame pacing
 * counts from. Stopwatches report 100 ns units, while Calibrate fills a parameter block that is
 * copied whole. Clock readings go through a FrameTimeSource handed in by the caller, so the same
 * arithmetic runs on the platform clock or a hand-moved one. When the counter cannot be used, the
 * millisecond tick count takes its place.
 */
#include "core/runtime/frame/frame_clock.h"

#include <cstring>

#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

constexpr int64_t kHundredNsPerSecond = 10'000'000;
constexpr int64_t kHundredNsPerMillisecond = 10'000;
constexpr double kFileTimeUnitsPerSecond = 1e7;

class PlatformFrameTime final : public FrameTimeSource {
 public:
  bool QueryCounter(int64_t* counter) const override {
    return lwos::QueryPerformanceCounter(counter);
  }
  bool QueryFrequency(int64_t* frequency) const override {
    return lwos::QueryPerformanceFrequency(frequency);
  }
  uint32_t TickCount() const override { return lwos::GetTickCount(); }
  void LocalTime(lwos::SYSTEMTIME* time) const override { lwos::GetLocalTime(time); }
  void Sleep(uint32_t milliseconds) const override { lwos::Sleep(milliseconds); }
  uint32_t WaitForStop(lwos::HANDLE stopEvent, uint32_t milliseconds,
                       bool wakeOnMessages) const override {
    if (!wakeOnMessages) return lwos::WaitForSingleObject(stopEvent, milliseconds);
    // With one handle in the list, a queued message is reported as WAIT_OBJECT_0 + 1, the value
    // WaitForStop promises its callers.
    return lwos::MsgWaitForMultipleObjects(1, &stopEvent, false, milliseconds, lwos::QS_ALLINPUT);
  }
  bool PumpMessages() const override { return lwos::PumpPendingMessages(); }
};

// Seconds since 1601 of a local calendar time; false when it cannot be converted.
bool LocalTimeSeconds(const lwos::SYSTEMTIME& time, double* seconds) {
  lwos::FILETIME fileTime{};
  if (!lwos::SystemTimeToFileTime(&time, &fileTime)) return false;
  *seconds = static_cast<double>(lwos::FileTimeToUint64(fileTime)) / kFileTimeUnitsPerSecond;
  return true;
}

}  // namespace

const FrameTimeSource& RealFrameTime() {
  static const PlatformFrameTime source;
  return source;
}

int64_t CountsToHundredNs(int64_t counts, int64_t frequency) {
  if (frequency <= 0) return 0;
  if (frequency == kHundredNsPerSecond) return counts;
  // Split so that counts * 10^7 never overflows.
  const int64_t whole = counts / frequency;
  // Only the part below one second is scaled before the division. 12,345,678 counts at 3,000,000
  // per second give whole 4 and rest 345,678, hence 40,000,000 + 1,152,260 = 41,152,260 units.
  const int64_t rest = counts % frequency;
  return whole * kHundredNsPerSecond + rest * kHundredNsPerSecond / frequency;
}

// --- SLWStopwatch
// ----------------------------------------------------------------------------------

SLWStopwatch::SLWStopwatch(const FrameTimeSource& time) {
  int64_t counts = 0;
  frequency = time.QueryFrequency(&counts) && counts > 0 ? static_cast<double>(counts) : 0.0;
}

int SLWStopwatch::Start(const FrameTimeSource& time) {
  return Read(&startTime, time);
}

int SLWStopwatch::Read(int64_t* out, const FrameTimeSource& time) {
  if (out == nullptr) return 0;
  int64_t counter = 0;
  if (frequency > 0.0 && time.QueryCounter(&counter)) {
    scratchCounter = counter;
    *out = CountsToHundredNs(counter, static_cast<int64_t>(frequency));
    return 1;
  }
  // Reached without a frequency and also when a single counter read fails. Tick time has another
  // zero point than counter time, so two readings may be subtracted only when both returned the
  // same value.
  const uint32_t ticks = time.TickCount();
  scratchCounter = ticks;
  *out = static_cast<int64_t>(ticks) * kHundredNsPerMillisecond;
  return 0;
}

// --- SLWFrameClockParam
// ----------------------------------------------------------------------------

void SLWFrameClockParam::Reset() {
  std::memset(this, 0, sizeof *this);
  fps = kDefaultFps;
}

void SLWFrameClockParam::Copy(const SLWFrameClockParam& source) {
  // memcpy on overlapping memory is undefined, so copying a block onto itself is skipped.
  if (&source != this) std::memcpy(this, &source, sizeof *this);
}

bool SLWFrameClockParam::IsValid() const {
  return counterFrequency > 0 && fps >= kMinFps && fps <= kMaxFps;
}

void SLWFrameClockParam::Calibrate(const FrameTimeSource& time) {
  int64_t frequency = 0;
  if (time.QueryFrequency(&frequency) && frequency > 0) {
    const double frequencyDouble = static_cast<double>(frequency);
    double sum = 0.0;
    bool converted = true;
    for (int sample = 0; sample < kCalibrationSamples && converted; ++sample) {
      lwos::SYSTEMTIME local{};
      int64_t counter = 0;
      time.LocalTime(&local);
      double localSeconds = 0.0;
      converted = time.QueryCounter(&counter) && LocalTimeSeconds(local, &localSeconds);
      sum += localSeconds - static_cast<double>(counter) / frequencyDouble;
      if (sample + 1 < kCalibrationSamples) time.Sleep(kCalibrationSampleGapMs);
    }
    lwos::SYSTEMTIME reference{};
    time.LocalTime(&reference);
    double referenceSeconds = 0.0;
    // The members are written only after all conversions have succeeded; otherwise control drops
    // to the tick-count branch with nothing half filled.
    if (converted && LocalTimeSeconds(reference, &referenceSeconds)) {
      counterFrequency = frequency;
      counterFrequencyDouble = frequencyDouble;
      clockOffset = sum / kCalibrationSamples;
      referenceLocalTime = reference;
      referenceTickCount = time.TickCount();
      // Derived from the local time instead of read, so that referenceCounter / frequency +
      // clockOffset gives back referenceLocalTime. With an offset of 1000 s, a reference of 1002.5
      // s and 10,000,000 counts per second it is 25,000,000.
      referenceCounter = static_cast<int64_t>((referenceSeconds - clockOffset) * frequencyDouble);
      return;
    }
  }
  // No usable counter: the tick count is the time base.
  time.LocalTime(&referenceLocalTime);
  referenceTickCount = time.TickCount();
  // One tick is one millisecond, so 1000 counts per second lets tick values use the counter
  // formulas. SLWFramePacer::Start compares this value with the counter's own frequency and goes
  // to tick mode when they differ.
  counterFrequency = 1000;
  counterFrequencyDouble = 1000.0;
  referenceCounter = referenceTickCount;
  double localSeconds = 0.0;
  LocalTimeSeconds(referenceLocalTime, &localSeconds);
  clockOffset = localSeconds - static_cast<double>(referenceTickCount) / 1000.0;
}

}  // namespace lw
