// The option records and values the front-end object keeps, copied in and out as a whole.
#include <algorithm>

#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// Shared body of the getters. The checks run in a fixed order, state, target, then lock, so a null
// target is refused without waiting. `member` refers into the object and is read only while the
// lock is held. On a refusal `out` keeps what it had.
template <typename T>
int CopyOut(SLWFrontendObject* object, const T& member, T* out, int* err, uint32_t timeout) {
  if (object->initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  if (out == nullptr) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  // Passes false where CopyIn, which writes, passes true. The lock's own result is handed back, so
  // the caller can tell a timeout from kStatusFailed.
  const int locked = object->lock.Lock(false, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrFrontendLockFailed);
    return locked;
  }
  *out = member;
  object->lock.Unlock();
  SetError(err, kErrNone);
  return kStatusDone;
}

// Shared body of the setters. It stores `value` unchecked, so a setter with limits must apply them
// before calling; they do so on a local copy, which also keeps that work outside the lock.
template <typename T>
int CopyIn(SLWFrontendObject* object, T* member, const T& value, int* err, uint32_t timeout) {
  if (object->initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  const int locked = object->lock.Lock(true, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrFrontendLockFailed);
    return locked;
  }
  *member = value;
  object->lock.Unlock();
  SetError(err, kErrNone);
  return kStatusDone;
}

}  // namespace

int SLWFrontendObject::GetCoreUid(int32_t* id, int* err, uint32_t timeout) {
  return CopyOut(this, uidCore, id, err, timeout);
}

int SLWFrontendObject::SetCoreUid(int32_t id, int* err, uint32_t timeout) {
  // Negative ids collapse to -1, the value that stands for no identity: -9 is stored as -1.
  return CopyIn(this, &uidCore, std::max(id, -1), err, timeout);
}

int SLWFrontendObject::GetXmlFileSaveParam(SLWXmlFileSaveParam* param, int* err, uint32_t timeout) {
  return CopyOut(this, xmlFileSaveParam, param, err, timeout);
}

int SLWFrontendObject::SetXmlFileSaveParam(const SLWXmlFileSaveParam& param, int* err,
                                           uint32_t timeout) {
  SLWXmlFileSaveParam kept = param;
  // Out-of-range levels are moved to the nearest limit and not refused: 40 becomes 9, 0 becomes 1.
  kept.iCompressLevel = std::clamp(kept.iCompressLevel, 1, 9);
  // Keeps the two lowest bits and silently drops the rest: 0xFF becomes 3.
  kept.fReducedCalibSet &= 3u;
  return CopyIn(this, &xmlFileSaveParam, kept, err, timeout);
}

int SLWFrontendObject::GetManualMPPresetParam(SLWManualMPPresetParam* param, int* err,
                                              uint32_t timeout) {
  return CopyOut(this, manualMPPresetParam, param, err, timeout);
}

int SLWFrontendObject::SetManualMPPresetParam(const SLWManualMPPresetParam& param, int* err,
                                              uint32_t timeout) {
  SLWManualMPPresetParam kept = param;
  kept.Clamp();
  return CopyIn(this, &manualMPPresetParam, kept, err, timeout);
}

int SLWFrontendObject::GetExtDSHInputDevInitParam(SLWExtDSHInputDevInitParam* param, int* err,
                                                  uint32_t timeout) {
  return CopyOut(this, dshInputDevInitParam, param, err, timeout);
}

int SLWFrontendObject::SetExtDSHInputDevInitParam(const SLWExtDSHInputDevInitParam& param, int* err,
                                                  uint32_t timeout) {
  SLWExtDSHInputDevInitParam kept = param;
  // Raises zero and negative latencies to 0.01, so a caller reading the record back may see
  // another value than it set.
  kept.fImgLatency = std::max(kept.fImgLatency, 0.01f);
  return CopyIn(this, &dshInputDevInitParam, kept, err, timeout);
}

int SLWFrontendObject::GetDxDisplayParam(SLWDxDisplayParam* param, int* err, uint32_t timeout) {
  return CopyOut(this, dxDisplayParam, param, err, timeout);
}

int SLWFrontendObject::SetDxDisplayParam(const SLWDxDisplayParam& param, int* err,
                                         uint32_t timeout) {
  return CopyIn(this, &dxDisplayParam, param, err, timeout);
}

int SLWFrontendObject::ChangeDxDisplayParam(const std::function<void(SLWDxDisplayParam&)>& change,
                                            int* err, uint32_t timeout) {
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrFrontendLockFailed);
    return kStatusFailed;
  }
  // Runs under the write lock, so reading and changing the record is one step; a Get followed by a
  // Set would let another thread's change slip in between. The callback must not call methods of
  // this object that take the lock, since it is already held here.
  change(dxDisplayParam);
  lock.Unlock();
  SetError(err, kErrNone);
  return kStatusDone;
}

int SLWFrontendObject::GetDx9Param(SLWDxDisplayParam* param, uint32_t timeout) {
  return CopyOut(this, dxDisplayParam, param, nullptr, timeout);
}

// A null pointer means "back to the defaults". There is no error number and the wait is unlimited,
// so the returned status is the sole sign of a refusal.
int SLWFrontendObject::SetDx9Param(const SLWDxDisplayParam* param) {
  SLWDxDisplayParam kept;
  if (param != nullptr) {
    kept = *param;
  } else {
    kept.Reset();
  }
  return CopyIn(this, &dxDisplayParam, kept, nullptr, lwos::INFINITE);
}

int SLWFrontendObject::CalibrateFrameClock(int* err, uint32_t timeout) {
  SLWFrameClockParam clock;
  // Works on a local copy under two short locks, so `timeout` applies to each of them separately.
  // If the read is refused, its status goes straight to the caller and nothing is measured.
  const int read = CopyOut(this, frameClockParam, &clock, err, timeout);
  if (read != kStatusDone) return read;
  // The samples take their time: measured without the lock, the rate and flags kept.
  clock.Calibrate();
  return CopyIn(this, &frameClockParam, clock, err, timeout);
}

int SLWFrontendObject::SetFrameClockParam(const SLWFrameClockParam& param, int* err,
                                          uint32_t timeout) {
  // An unusable clock is refused, not adjusted as in the setters above. The validity test is
  // skipped on an uninitialised object so that CopyIn reports kErrNotInitialised, even when the
  // record is bad too.
  if (initialised == 1 && !param.IsValid()) {
    SetError(err, kErrBadRequest);
    return kStatusFailed;
  }
  return CopyIn(this, &frameClockParam, param, err, timeout);
}

}  // namespace lw
