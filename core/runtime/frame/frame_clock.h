#pragma once
// The core-wide frame clock: a stopwatch over the performance counter, the shared frame clock
// parameters every pacer counts frames from, and the time source the frame tools read.
//
// Without a performance counter every tool falls back to the system tick count (milliseconds).
#include <cstdint>

#include "platform/os/clock.h"
#include "platform/os/types.h"

namespace lw {

// Where the frame tools read time, sleep and wait. Production code uses RealFrameTime() (the
// platform's counter, tick count, local time and message-aware waits); tests hand in their own
// source to run the pacing rules without real time.
class FrameTimeSource {
 public:
  virtual ~FrameTimeSource() = default;
  virtual bool QueryCounter(int64_t* counter) const = 0;
  virtual bool QueryFrequency(int64_t* frequency) const = 0;
  virtual uint32_t TickCount() const = 0;
  virtual void LocalTime(lwos::SYSTEMTIME* time) const = 0;
  virtual void Sleep(uint32_t milliseconds) const = 0;
  // Waits for the stop event and, with wakeOnMessages, any message of the calling thread.
  // WAIT_OBJECT_0 for the event, WAIT_OBJECT_0 + 1 for a message, WAIT_TIMEOUT or WAIT_FAILED.
  virtual uint32_t WaitForStop(lwos::HANDLE stopEvent, uint32_t milliseconds,
                               bool wakeOnMessages) const = 0;
  // Removes and dispatches every message of the calling thread; false when a quit message was
  // among them (it stays queued for the thread's own loop).
  virtual bool PumpMessages() const = 0;
};

const FrameTimeSource& RealFrameTime();

// Reads the high-resolution counter as 100 ns units (embedded in its owner).
struct SLWStopwatch {
  double frequency = 0.0;  // counts per second, taken when the owner is built; 0 without counter
  int64_t scratchCounter = 0;  // the last raw counter (or tick count) read
  int64_t startTime = 0;       // 100 ns units

  explicit SLWStopwatch(const FrameTimeSource& time = RealFrameTime());

  // Stores the current time as start time: 1 from the counter, 0 from the tick-count fallback.
  int Start(const FrameTimeSource& time = RealFrameTime());
  // Writes the current time (100 ns units) to *out: 1, or 0 in the tick-count fallback. The
  // caller subtracts the start time.
  int Read(int64_t* out, const FrameTimeSource& time = RealFrameTime());
};

// Counts converted to 100 ns units without overflowing for any counter value.
int64_t CountsToHundredNs(int64_t counts, int64_t frequency);

// The shared time base of all frame pacers: 80 bytes, copied whole.
struct SLWFrameClockParam {
  lwos::SYSTEMTIME referenceLocalTime;  // local calendar time of the reference instant
  int64_t referenceCounter;             // counter value at the reference instant
  int64_t counterFrequency;             // counts per second
  int64_t reserved;                     // kept 0
  uint32_t referenceTickCount;          // system tick count (ms) at the reference instant
  uint32_t reserved2;
  double fps;                     // frames per second, 0.001 to 1000
  double counterFrequencyDouble;  // the counter frequency as double
  double clockOffset;             // seconds to add to counter / frequency to get local time
  int32_t bSyncInput;
  int32_t bSyncOutput;

  static constexpr double kDefaultFps = 29.97;
  static constexpr double kMinFps = 0.001;
  static constexpr double kMaxFps = 1000.0;
  static constexpr int kCalibrationSamples = 12;
  static constexpr uint32_t kCalibrationSampleGapMs = 8;

  // All zero with 29.97 frames per second.
  void Reset();
  void Copy(const SLWFrameClockParam& source);
  // Counter frequency above 0 and frames per second within 0.001..1000.
  bool IsValid() const;
  // Fills the time base: counter frequency, the offset between counter time and local time
  // (averaged over 12 samples 8 ms apart), and the reference instant. Frame rate and flags stay.
  void Calibrate(const FrameTimeSource& time = RealFrameTime());
};
static_assert(sizeof(SLWFrameClockParam) == 80);

}  // namespace lw
