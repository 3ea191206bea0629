#include "core/runtime/frame/frame_pacer.h"

#include <cmath>

#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {

void SLWFramePacer::Reset() {
  now = 0;
  due = 0;
  reference = 0;
  lateTolerance = 0;
  timeBaseFrequency = 0.0;
  countsPerFrame = 0.0;
  frameNumber = 0.0;
  param.Reset();
  running = 0;
  tickMode = 0;
  stopEvent = nullptr;
  time = &RealFrameTime();
}

void SLWFramePacer::Stop() {
  if (stopEvent != nullptr) lwos::CloseHandle(stopEvent);
  Reset();
}

int SLWFramePacer::Start(const SLWFrameClockParam& parameters, const FrameTimeSource& timeSource) {
  SLWFrameClockParam wanted;
  wanted.Copy(parameters);  // parameters may be this pacer's own copy, which Stop resets
  Stop();
  if (!wanted.IsValid()) return 0;
  time = &timeSource;

  int64_t frequency = 0;
  int64_t counter = 0;
  if (time->QueryFrequency(&frequency) && time->QueryCounter(&counter) &&
      frequency == wanted.counterFrequency) {
    tickMode = 0;
    now = counter;
    timeBaseFrequency = static_cast<double>(frequency);
    reference = wanted.referenceCounter;
  } else {
    // Another machine's counter (or none): count in milliseconds from the reference tick count.
    tickMode = 1;
    timeBaseFrequency = 1000.0;
    reference = wanted.referenceTickCount;
    ReadNow();
  }
  countsPerFrame = timeBaseFrequency / wanted.fps;
  if (!(countsPerFrame > kMinCountsPerFrame)) {
    Reset();
    return 0;
  }
  stopEvent = lwos::CreateEvent(true, false);
  if (stopEvent == nullptr) {
    Reset();
    return 0;
  }
  param.Copy(wanted);
  lateTolerance = static_cast<int64_t>(1.5 * countsPerFrame) + 1;
  frameNumber = std::ceil(static_cast<double>(now - reference) / countsPerFrame);
  due = DueOf(frameNumber);
  running = 1;
  return 1;
}

int SLWFramePacer::WaitNextFrame() {
  if (running == 0 || stopEvent == nullptr) return 0;
  frameNumber += 1.0;
  for (;;) {
    due = DueOf(frameNumber);
    if (!ReadNow()) return 0;
    const int64_t remaining = due - now;
    if (remaining == 0) return 1;
    if (remaining > 0 && remaining < lateTolerance) break;
    // Late, or further away than 1.5 frames (the reference moved): wait for the first boundary
    // from now instead, dropping the frames in between.
    frameNumber = FirstFrameFromNow();
  }

  bool quitSeen = false;
  for (;;) {
    const int64_t remaining = due - now;
    const uint32_t milliseconds =
        tickMode != 0
            ? static_cast<uint32_t>(remaining)
            : static_cast<uint32_t>(static_cast<double>(remaining) * 1000.0 / timeBaseFrequency);
    // After a quit message only the stop event is waited for: the quit stays queued for the
    // thread's own loop and would otherwise wake every wait at once.
    const uint32_t result = time->WaitForStop(stopEvent, milliseconds, !quitSeen);
    if (result == lwos::WAIT_TIMEOUT) return 1;
    if (result != lwos::WAIT_OBJECT_0 + 1 || quitSeen) return 0;
    if (!time->PumpMessages()) quitSeen = true;
    if (!ReadNow()) return 0;
    if (now >= due) return 1;
  }
}

bool SLWFramePacer::ReadNow() {
  if (tickMode != 0) {
    // The tick count wraps every 49.7 days; read it relative to the reference tick.
    const uint32_t ticks = time->TickCount();
    now = reference + static_cast<int32_t>(ticks - static_cast<uint32_t>(reference));
    return true;
  }
  int64_t counter = 0;
  if (!time->QueryCounter(&counter)) return false;
  now = counter;
  return true;
}

int64_t SLWFramePacer::DueOf(double frame) const {
  return static_cast<int64_t>(frame * countsPerFrame) + reference;
}

double SLWFramePacer::FirstFrameFromNow() const {
  double frame = std::ceil(static_cast<double>(now - reference) / countsPerFrame);
  if (DueOf(frame) < now) frame += 1.0;  // rounding of frame x counts per frame
  return frame;
}

}  // namespace lw
