#pragma once
// A hold of an SLWRWLock for one scope: taken at construction with the caller's time-out,
// released at the end of the scope when it was taken.
#include <cstdint>

#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/rw_lock.h"

namespace lw {

class SLWRWLockHold {
 public:
  SLWRWLockHold(SLWRWLock& lock, bool exclusive, uint32_t timeout)
      : lock_(lock), result_(lock.Lock(exclusive, timeout)) {}
  ~SLWRWLockHold() {
    if (result_ == kStatusDone) lock_.Unlock();
  }
  SLWRWLockHold(const SLWRWLockHold&) = delete;
  SLWRWLockHold& operator=(const SLWRWLockHold&) = delete;
  bool Held() const { return result_ == kStatusDone; }
  // The lock's result: 1 held, 0 time-out, -1 close event, -2 failure.
  int Result() const { return result_; }

 private:
  SLWRWLock& lock_;
  int result_;
};

}  // namespace lw
