#pragma once
// The front-end object's lock held for one scope, for its operations that answer 12 when the
// object was not set up and 17 when the lock is not obtained.
#include <cstdint>

#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {

class FrontendHold {
 public:
  // err (optional) receives 12 or 17 when the hold is not taken, and is left otherwise.
  FrontendHold(SLWFrontendObject* object, bool exclusive, uint32_t timeout, int* err)
      : object_(object) {
    if (object->initialised != 1) {
      SetError(err, kErrNotInitialised);
      return;
    }
    result_ = object->lock.Lock(exclusive, timeout);
    if (result_ != kStatusDone) SetError(err, kErrLockTimeout);
  }
  ~FrontendHold() {
    if (result_ == kStatusDone) object_->lock.Unlock();
  }
  FrontendHold(const FrontendHold&) = delete;
  FrontendHold& operator=(const FrontendHold&) = delete;
  bool Held() const { return result_ == kStatusDone; }
  // 1 held; -1 for an object not set up; else the lock's result.
  int Result() const { return result_; }

 private:
  SLWFrontendObject* object_;
  int result_ = kStatusFailed;
};

}  // namespace lw
