#pragma once
// A countdown of a given total on a window's timer (CTimerCountdown): the window receives one
// timer event per step (a QTimerEvent carrying the countdown's own timer id), advances the
// countdown on each, and the countdown reports when the total has passed. The owner keeps it
// as a plain member; it holds nothing but the timer.
#include <QPointer>
#include <cstdint>

class QObject;
class QTimer;

namespace lumadesk {

class CTimerCountdown {
 public:
  CTimerCountdown();
  ~CTimerCountdown();
  CTimerCountdown(const CTimerCountdown&) = delete;
  CTimerCountdown& operator=(const CTimerCountdown&) = delete;

  // false for a timer id or total of 0 or no window. Otherwise stops a running countdown and
  // starts over at 0; a step of 0 or not below the total makes one step of the whole total.
  bool Setup(QObject* window, uintptr_t timerId, uint32_t totalMs, uint32_t stepMs);
  // false when running, not configured, expired, or the timer cannot be set.
  bool Start();
  // false when not running. Otherwise no further tick of this countdown reaches the window.
  bool Stop();
  // "expired": true when not running or not configured; else adds a step (when addStep) and
  // stops once the total has passed.
  bool Tick(bool addStep);
  bool IsOwnTimer(uintptr_t timerId) const;
  bool IsRunning() const;
  bool IsConfigured() const;
  // What is left (also once stopped), 0 when not configured or expired.
  uint32_t GetRemaining() const;
  // The same, 0 when not running.
  uint32_t GetRemainingWhileRunning() const;
  // The start time in units of Frequency() (nanoseconds of a steady clock).
  int64_t StartTime() const { return tStart; }
  int64_t Frequency() const { return nFrequency; }

 private:
  QPointer<QObject> hWnd;
  uintptr_t nTimerId = 0;
  uint32_t nStepMs = 0;
  uint32_t nTotalMs = 0;
  uint32_t nElapsedMs = 0;
  bool bRunning = false;
  int64_t tStart = 0;
  int64_t nFrequency = 0;
  QPointer<QTimer> timer_;
};

}  // namespace lumadesk
