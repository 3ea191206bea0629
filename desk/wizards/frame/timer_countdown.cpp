/*
 * Counts a total down in steps on a QTimer owned by the window. Each timeout becomes a timer event
 * sent straight to the window, whose handler calls Tick to advance the elapsed time, so progress
 * is counted in ticks and not read from the clock. Setup must come before Start. Stop keeps the
 * elapsed time, so a later Start resumes there; only Setup returns it to 0.
 */
#include "desk/wizards/frame/timer_countdown.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>
#include <chrono>

namespace lumadesk {
namespace {

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CTimerCountdown::CTimerCountdown() : nFrequency(1000000000) {}

CTimerCountdown::~CTimerCountdown() {
  if (bRunning && timer_ != nullptr) timer_->stop();
  // The window, as parent, may have deleted the timer already; the QPointer is null then and the
  // delete does nothing.
  delete timer_.data();
}

bool CTimerCountdown::IsConfigured() const {
  return hWnd != nullptr && nTimerId != 0 && nTotalMs != 0 && nStepMs != 0;
}

bool CTimerCountdown::Setup(QObject* window, uintptr_t timerId, uint32_t totalMs, uint32_t stepMs) {
  if (timerId == 0 || totalMs == 0 || window == nullptr) return false;
  Stop();
  bRunning = false;
  if (timer_ != nullptr && timer_->parent() != window) {
    delete timer_.data();
    timer_ = nullptr;
  }
  hWnd = window;
  nTimerId = timerId;
  nTotalMs = totalMs;
  // With a total of 40, a step of 0 or 90 becomes 40, one single tick; 45 with 10 keeps 10.
  nStepMs = stepMs == 0 || stepMs >= totalMs ? totalMs : stepMs;
  nElapsedMs = 0;
  tStart = 0;
  return true;
}

bool CTimerCountdown::Start() {
  if (bRunning || !IsConfigured() || nElapsedMs >= nTotalMs) return false;
  if (timer_ == nullptr) {
    timer_ = new QTimer(hWnd.data());
    timer_->setObjectName(QString::number(nTimerId));
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
      // Delivered at once, never queued: after Stop no tick of this countdown arrives.
      if (!bRunning || hWnd == nullptr) return;
      // Carries the countdown's id, not the QTimer's own, because IsOwnTimer compares with
      // nTimerId.
      QTimerEvent event(static_cast<int>(nTimerId));
      QCoreApplication::sendEvent(hWnd.data(), &event);
    });
  }
  timer_->start(static_cast<int>(nStepMs));
  if (!timer_->isActive()) return false;
  tStart = Now();
  bRunning = true;
  return true;
}

bool CTimerCountdown::Stop() {
  if (!bRunning || hWnd == nullptr || nTimerId == 0) return false;
  if (timer_ != nullptr) timer_->stop();
  bRunning = false;
  return true;
}

bool CTimerCountdown::Tick(bool addStep) {
  if (!bRunning || !IsConfigured()) return true;
  // 45 in steps of 10 leaves 35, 25, 15 and 5; the fifth tick reaches 50 and ends it.
  if (addStep) nElapsedMs += nStepMs;
  if (nElapsedMs < nTotalMs) return false;
  Stop();
  return true;
}

bool CTimerCountdown::IsOwnTimer(uintptr_t timerId) const {
  return IsConfigured() && bRunning && timerId == nTimerId;
}

bool CTimerCountdown::IsRunning() const {
  return IsConfigured() && bRunning;
}

uint32_t CTimerCountdown::GetRemaining() const {
  // Comparing first keeps the unsigned subtraction from wrapping when the last step overshoots the
  // total.
  return IsConfigured() && nElapsedMs < nTotalMs ? nTotalMs - nElapsedMs : 0;
}

uint32_t CTimerCountdown::GetRemainingWhileRunning() const {
  return bRunning ? GetRemaining() : 0;
}

}  // namespace lumadesk
