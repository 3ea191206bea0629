#include "core/api/process_interface.h"

#include <algorithm>

#include "core/runtime/error_numbers.h"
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

// The handles and the view belong to the connection, which gives them back when it closes.
SLWProcessInterface::~SLWProcessInterface() {
  lock.Close();
}

int SLWProcessInterface::EnterHeader(uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return locked;
  if (bConnected == 0 || pHeader == nullptr || headerLockEvent == nullptr ||
      lwos::WaitForSingleObject(headerLockEvent, timeout) != lwos::WAIT_OBJECT_0) {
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

int SLWProcessInterface::GetTaskResolution(int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return 0;
  // Without a connected host, or a task member that carries a size, there is nothing to ask.
  return 0;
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

int SLWProcessInterface::AddPercent(int32_t limit, int32_t step, uint32_t timeout) {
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
