#pragma once
// Paces a loop to the frame boundaries k x period after the shared reference instant of a
// SLWFrameClockParam, so that every pacer started from the same parameters meets the same
// boundaries. A late loop skips the frames it missed. While waiting, the calling thread's window
// messages are dispatched, so a window thread can pace itself.
#include <cstdint>

#include "core/runtime/frame/frame_clock.h"
#include "platform/os/types.h"

namespace lw {

struct SLWFramePacer {
  int64_t now = 0;                 // the last counter (or tick count) read
  int64_t due = 0;                 // time of the next frame boundary
  int64_t reference = 0;           // the reference counter (or tick count) of the parameters
  int64_t lateTolerance = 0;       // counts: trunc(1.5 x counts per frame) + 1
  double timeBaseFrequency = 0.0;  // counts per second (1000 in tick-count mode)
  double countsPerFrame = 0.0;
  double frameNumber = 0.0;  // index of the frame last waited for
  SLWFrameClockParam param{};
  int32_t running = 0;
  int32_t tickMode = 0;              // 1 when the performance counter cannot be used
  lwos::HANDLE stopEvent = nullptr;  // manual reset; the owner sets it to end a pending wait
  const FrameTimeSource* time = &RealFrameTime();

  static constexpr double kMinCountsPerFrame = 0.0000001;

  SLWFramePacer() { Reset(); }
  SLWFramePacer(const SLWFramePacer&) = delete;
  SLWFramePacer& operator=(const SLWFramePacer&) = delete;
  ~SLWFramePacer() { Stop(); }

  // All zero, not running, no stop event, 29.97 frames per second in the parameter copy.
  void Reset();
  // Starts pacing from the parameters (a running pacer is stopped first). 0, with the pacer
  // reset, for invalid parameters, counts per frame not above 0.0000001 or a stop event that
  // cannot be created; otherwise 1. timeSource: where time is read and waited for.
  int Start(const SLWFrameClockParam& parameters,
            const FrameTimeSource& timeSource = RealFrameTime());
  // 1 when the next frame is due; 0 when the stop event fired, the wait failed or the pacer is
  // not running.
  int WaitNextFrame();
  // Closes the stop event and resets the pacer.
  void Stop();

 private:
  bool ReadNow();
  int64_t DueOf(double frame) const;
  // The frame number of the first boundary at or after now.
  double FirstFrameFromNow() const;
};

}  // namespace lw
