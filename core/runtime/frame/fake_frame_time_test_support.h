#pragma once
// A frame time source with a hand-moved clock: sleeps and waits advance it by exactly the time
// asked for, so pacing rules can be checked without real time.
#include <cstdint>
#include <vector>

#include "core/runtime/frame/frame_clock.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {

class FakeFrameTime : public FrameTimeSource {
 public:
  // The fake machine's time in counts of `frequency`; it runs on (for ticks and local time)
  // even when hasCounter is false.
  mutable int64_t counter = 0;
  int64_t frequency = 10'000'000;
  bool hasCounter = true;
  uint32_t tickBase = 0;
  // 2024-03-01 12:00:00 as file time (100 ns since 1601).
  uint64_t baseFileTime = 133'537'680'000'000'000ull;

  // Messages: a wait that may wake for messages ends after messageAfterMs while
  // pendingMessages > 0; pumping clears them (or, with quitOnPump, reports a quit and leaves them).
  mutable int pendingMessages = 0;
  uint32_t messageAfterMs = 0;
  bool quitOnPump = false;
  mutable int pumps = 0;
  // The stop event is signalled at the start of wait number stopOnWait (0-based), as an owner
  // would from another thread.
  int stopOnWait = -1;
  bool failWaits = false;

  mutable std::vector<uint32_t> sleeps;
  mutable std::vector<uint32_t> waits;

  void Advance(uint32_t milliseconds) const {
    counter += static_cast<int64_t>(milliseconds) * frequency / 1000;
  }
  double BaseSeconds() const { return static_cast<double>(baseFileTime) / 1e7; }

  bool QueryCounter(int64_t* value) const override {
    if (!hasCounter) return false;
    *value = counter;
    return true;
  }
  bool QueryFrequency(int64_t* value) const override {
    *value = hasCounter ? frequency : 0;
    return hasCounter;
  }
  uint32_t TickCount() const override {
    return tickBase + static_cast<uint32_t>(counter * 1000 / frequency);
  }
  void LocalTime(lwos::SYSTEMTIME* time) const override {
    const uint64_t now =
        baseFileTime + static_cast<uint64_t>(CountsToHundredNs(counter, frequency));
    const lwos::FILETIME fileTime{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32)};
    lwos::FileTimeToSystemTime(&fileTime, time);
  }
  void Sleep(uint32_t milliseconds) const override {
    sleeps.push_back(milliseconds);
    Advance(milliseconds);
  }
  uint32_t WaitForStop(lwos::HANDLE stopEvent, uint32_t milliseconds,
                       bool wakeOnMessages) const override {
    if (static_cast<int>(waits.size()) == stopOnWait) lwos::SetEvent(stopEvent);
    waits.push_back(milliseconds);
    if (failWaits) return lwos::WAIT_FAILED;
    if (lwos::WaitForSingleObject(stopEvent, 0) == lwos::WAIT_OBJECT_0) return lwos::WAIT_OBJECT_0;
    if (wakeOnMessages && pendingMessages > 0 && messageAfterMs < milliseconds) {
      Advance(messageAfterMs);
      return lwos::WAIT_OBJECT_0 + 1;
    }
    Advance(milliseconds);
    return lwos::WAIT_TIMEOUT;
  }
  bool PumpMessages() const override {
    ++pumps;
    if (quitOnPump) return false;
    pendingMessages = 0;
    return true;
  }
};

}  // namespace lw
