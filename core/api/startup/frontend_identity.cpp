// The front-end object's identity members that every LWInit rewrites: runtime, instance, window
// and the network interface name.
#include <cstring>

#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

// Counts the terminator, so the longest name accepted has 71 characters.
constexpr uint32_t kNetworkInterfaceNameSize = 72;

}  // namespace

// Takes the lock exclusively and without a time limit. The initialised check comes first, so the
// lock of an object that is not set up is never touched; the other members here keep the same
// order.
int SLWFrontendObject::Bind(SLWCoreRuntime* core) {
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(true, kInfiniteTimeout);
  if (locked != kStatusDone) return locked;
  runtime = core;
  lock.Unlock();
  return kStatusDone;
}

int SLWFrontendObject::SetInstanceHandle(lwos::HINSTANCE handle, int* err) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  // A null handle is refused, so an instance handle stored earlier cannot be cleared through this
  // call.
  if (handle == nullptr) return Fail(err, kErrBadArgument, kStatusFailed);
  const int locked = lock.Lock(true, kInfiniteTimeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  instanceHandle = handle;
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

int SLWFrontendObject::SetFrontendWindow(lwos::HWND window, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  // A handle that no longer names a window is stored as null and the call still succeeds, so
  // success does not prove that the given window was kept.
  if (window != nullptr && !lwos::IsWindow(window)) window = nullptr;
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  frontendWindow = window;
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

int SLWFrontendObject::GetFrontendWindow(lwos::HWND* window, int* err, uint32_t timeout) {
  // Cleared before any check, so each failure below leaves the caller with null and not an old
  // handle.
  if (window != nullptr) *window = nullptr;
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  if (window != nullptr) *window = frontendWindow;
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

int SLWFrontendObject::SetNetworkInterfaceName(const char* name, uint32_t size, int* err,
                                               uint32_t timeout) {
  if (name == nullptr || size == 0) return Fail(err, kErrBadRequest, kStatusFailed);
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  // Only the caller's field is read: a text without terminator inside it does not fit.
  const size_t length = strnlen(name, size);
  // length == size means no terminator was found within the caller's field: "eth0" with size 4 is
  // refused, with size 5 it is accepted.
  if (length == size || length >= kNetworkInterfaceNameSize) {
    return Fail(err, kErrCopyOrReadFailed, kStatusFailed);
  }
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, locked);
  // The whole field is zeroed first, so a shorter name leaves no tail of the previous one and is
  // followed by its terminator.
  std::memset(networkInterfaceName, 0, sizeof networkInterfaceName);
  std::memcpy(networkInterfaceName, name, length);
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

int SLWFrontendObject::GetNetworkInterfaceName(char* buffer, uint32_t size, int* err,
                                               uint32_t timeout) {
  if (buffer == nullptr || size == 0) return Fail(err, kErrBadRequest, kStatusFailed);
  // The buffer is emptied once it is known to be usable, so a failed lock or a name that does not
  // fit leaves an empty text.
  buffer[0] = '\0';
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, locked);
  const size_t length = strnlen(networkInterfaceName, sizeof networkInterfaceName);
  // Strictly less, because the terminator needs a place too: a name of 4 characters needs size 5.
  // An empty stored name fits and counts as success.
  const bool fits = length < size;
  if (fits) std::memcpy(buffer, networkInterfaceName, length + 1);
  lock.Unlock();
  return fits ? Fail(err, kErrNone, kStatusDone) : Fail(err, kErrCopyOrReadFailed, kStatusFailed);
}

// A null name clears the field. Unlike the other name setters here, this one does not refuse a
// name that is too long but cuts it to the field size less one and reports success.
int SLWFrontendObject::SetDefaultCalibFileName(const char* name, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  std::memset(defaultCalibFileName, 0, sizeof defaultCalibFileName);
  if (name != nullptr) {
    std::memcpy(defaultCalibFileName, name, strnlen(name, sizeof defaultCalibFileName - 1));
  }
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

int SLWFrontendObject::GetDefaultCalibFileName(char* buffer, int32_t size, int* err,
                                               uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (buffer == nullptr || size <= 0) return Fail(err, kErrBadArgument, kStatusFailed);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  const size_t length = strnlen(defaultCalibFileName, sizeof defaultCalibFileName);
  // An empty stored name counts as a failure, with the same error as a buffer that is too small,
  // so callers cannot tell the two apart from err.
  const bool fits = length > 0 && length < static_cast<size_t>(size);
  if (fits) {
    std::memcpy(buffer, defaultCalibFileName, length + 1);
  } else {
    buffer[0] = '\0';
  }
  lock.Unlock();
  return fits ? Fail(err, kErrNone, kStatusDone) : Fail(err, kErrAlreadyRegistered, kStatusFailed);
}

int SLWFrontendObject::SetUserDefinedTestPatternFileName(const char* name, int* err,
                                                         uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  // The scan stops at the field size. Reaching it means that no terminator fits, and the name is
  // refused before the lock is taken, which leaves the old name in place. Null gives length 0 and
  // so clears the field.
  const size_t length = name != nullptr ? strnlen(name, sizeof userDefinedTestPatternFileName) : 0;
  if (length == sizeof userDefinedTestPatternFileName) {
    return Fail(err, kErrDataSetWriteFailed, kStatusFailed);
  }
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  std::memset(userDefinedTestPatternFileName, 0, sizeof userDefinedTestPatternFileName);
  if (length != 0) std::memcpy(userDefinedTestPatternFileName, name, length);
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

// There is no size parameter: the whole field is copied whatever the length of the name, so the
// buffer must be at least as large as userDefinedTestPatternFileName.
int SLWFrontendObject::GetUserDefinedTestPatternFileName(char* buffer, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (buffer == nullptr) return Fail(err, kErrBadRequest, kStatusFailed);
  buffer[0] = '\0';
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  std::memcpy(buffer, userDefinedTestPatternFileName, sizeof userDefinedTestPatternFileName);
  lock.Unlock();
  // Tests the caller's own copy, so the lock is no longer needed. An empty name means none is set
  // and is reported as not found.
  return buffer[0] != '\0' ? Fail(err, kErrNone, kStatusDone)
                           : Fail(err, kErrNotFound, kStatusFailed);
}

// Reads the same field as GetUserDefinedTestPatternFileName and needs a buffer just as large, but
// has no err: a failed lock is answered with the lock's own result, an empty name with the failure
// status.
int SLWFrontendObject::GetDataSetFilePath(char* buffer, uint32_t timeout) {
  if (initialised != 1 || buffer == nullptr) return kStatusFailed;
  buffer[0] = '\0';
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return locked;
  std::memcpy(buffer, userDefinedTestPatternFileName, sizeof userDefinedTestPatternFileName);
  lock.Unlock();
  buffer[sizeof userDefinedTestPatternFileName - 1] = '\0';
  return buffer[0] != '\0' ? kStatusDone : kStatusFailed;
}

int SLWFrontendObject::SetReducedCalibFeatureFlag(int32_t flags, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  // Only the low seven bits are kept and higher ones are dropped without an error: 0xFF is stored
  // as 0x7F, and 0x80 as 0.
  reducedCalibFeatureFlags = flags & 0x7F;
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

int SLWFrontendObject::GetReducedCalibFeatureFlag(int32_t* flags, int* err, uint32_t timeout) {
  // Zeroed first, so a failure reads as no flags set. A null flags is accepted and the call then
  // only reports whether the lock could be taken.
  if (flags != nullptr) *flags = 0;
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  if (flags != nullptr) *flags = reducedCalibFeatureFlags;
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

}  // namespace lw
