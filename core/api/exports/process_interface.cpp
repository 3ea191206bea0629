#include "core/api/exports/process_interface.h"

#include <algorithm>

#include "core/runtime/base/error_numbers.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

constexpr int32_t kLastStep = 9;
constexpr int32_t kFullPercent = 100;
constexpr int32_t kStepValueWithPercent = -1;

}  // namespace

SLWProcessInterface::SLWProcessInterface() {
  if (lock.Init(nullptr) == kStatusDone) initialised = 1;
}

// A connection still open at unload is closed: its worker must not outlive the object.
SLWProcessInterface::~SLWProcessInterface() {
  if (bConnected != 0 && workerThread != nullptr) Close(kInfiniteTimeout);
  lock.Close();
}

int SLWProcessInterface::EnterHeader(uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return locked;
  if (bConnected == 0 || pHeader == nullptr || !TakeHeaderLock(timeout)) {
    lock.Unlock();
    return kStatusFailed;
  }
  return kStatusDone;
}

int SLWProcessInterface::LeaveHeader(bool changed) {
  if (changed && progressEvent != nullptr) lwos::SetEvent(progressEvent);
  lwos::SetEvent(headerLockEvent);
  lock.Unlock();
  return kStatusDone;
}

int SLWProcessInterface::SetProgress(uint32_t timeout, int32_t step, int32_t percent) {
  const int entered = EnterHeader(timeout);
  if (entered != kStatusDone) return entered;
  step = std::clamp(step, 0, kLastStep);
  percent = std::min(percent, kFullPercent);
  const bool changed = pHeader->step != step || pHeader->percent != percent ||
                       pHeader->stepValue != kStepValueWithPercent;
  if (changed) {
    pHeader->step = step;
    pHeader->stepValue = kStepValueWithPercent;
    pHeader->percent = percent;
  }
  return LeaveHeader(changed);
}

int SLWProcessInterface::SetStepValue(int32_t step, int32_t value, uint32_t timeout) {
  const int entered = EnterHeader(timeout);
  if (entered != kStatusDone) return entered;
  step = std::min(step, kLastStep);
  const bool changed = pHeader->step != step || pHeader->stepValue != value;
  if (changed) {
    pHeader->step = step;
    pHeader->stepValue = value;
  }
  return LeaveHeader(changed);
}

int SLWProcessInterface::SetPercent(int32_t percent, uint32_t timeout) {
  const int entered = EnterHeader(timeout);
  if (entered != kStatusDone) return entered;
  percent = std::clamp(percent, 0, kFullPercent);
  const bool changed = pHeader->percent != percent;
  if (changed) pHeader->percent = percent;
  return LeaveHeader(changed);
}

int SLWProcessInterface::StepPercent(int32_t limit, int32_t step, uint32_t timeout) {
  const int entered = EnterHeader(timeout);
  if (entered != kStatusDone) return entered;
  const int64_t bound = std::max(limit, 0);
  // The host writes the header too: its percent may be any value, so the sum is taken wide.
  int64_t next = int64_t{pHeader->percent} + step;
  next = step >= 1 ? std::min(next, bound) : std::max(next, bound);
  const auto percent = static_cast<int32_t>(std::clamp<int64_t>(next, 0, kFullPercent));
  const bool changed = pHeader->percent != percent;
  if (changed) pHeader->percent = percent;
  return LeaveHeader(changed);
}

}  // namespace lw
