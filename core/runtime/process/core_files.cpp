#include "core/runtime/process/core_files.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/base/error_numbers.h"
#include "platform/os/sync.h"

namespace lw {

SLWCoreFiles GlobalCoreFiles{};

namespace {

constexpr uint32_t kDataSize = offsetof(SLWCoreFiles, szData);
constexpr uint32_t kCoreLogTimeoutMs = 5000;
// SetLogPath takes the lock on behalf of the core as a whole.
constexpr char kCoreOwnerTag = 0;

// Opens the log for appending; null when there is no path or it cannot be opened.
FILE* OpenLogForAppend(const SLWCoreFiles& files) {
  if (files.strLogPath[0] == '\0') return nullptr;
  return std::fopen(files.strLogPath, "a");
}

}  // namespace

void SLWCoreFiles::Create() {
  std::memset(this, 0, kDataSize);
  szData = kDataSize;
  pOwner = nullptr;
  hLockEvent = lwos::CreateEvent(/*manualReset=*/false, /*initialState=*/true);
}

void SLWCoreFiles::Clear() {
  std::memset(this, 0, kDataSize);
}

void SLWCoreFiles::Destroy() {
  std::memset(this, 0, kDataSize);
  if (hLockEvent) lwos::CloseHandle(hLockEvent);
  hLockEvent = nullptr;
  pOwner = nullptr;
}

int SLWLogFile::Lock(uint32_t timeoutMs, SLWCoreFiles* files, const void* owner) {
  if (!files || !files->hLockEvent) return -1;
  switch (lwos::WaitForSingleObject(files->hLockEvent, timeoutMs)) {
    case lwos::WAIT_OBJECT_0:
      files->pOwner = owner;
      return 1;
    case lwos::WAIT_TIMEOUT:
      return 0;
    default:
      return -2;
  }
}

int SLWLogFile::Unlock(SLWCoreFiles* files, const void* owner) {
  if (!files || !files->hLockEvent || files->pOwner != owner) return 0;
  files->pOwner = nullptr;
  lwos::SetEvent(files->hLockEvent);
  return 1;
}

int SLWLogFile::Append(SLWCoreFiles* files, uint32_t byteCount, const void* owner,
                       const void* bytes, uint32_t timeoutMs) {
  if (!bytes || byteCount == 0) return -2;
  const int locked = Lock(timeoutMs, files, owner);
  if (locked != 1) return locked;
  FILE* file = OpenLogForAppend(*files);
  if (!file) {
    Unlock(files, owner);
    return -2;
  }
  const size_t written = std::fwrite(bytes, byteCount, 1, file);
  const bool closed = std::fclose(file) == 0;
  Unlock(files, owner);
  return written == 1 && closed ? 1 : -2;
}

int SLWLogFile::AppendCoreLog(const char* header, uint32_t headerLength, uint32_t bodyLength,
                              const void* owner, const char* body) {
  if (!body || bodyLength == 0) return -2;
  SLWCoreFiles* files = &GlobalCoreFiles;
  const int locked = Lock(kCoreLogTimeoutMs, files, owner);
  if (locked != 1) return locked;
  FILE* file = OpenLogForAppend(*files);
  if (!file) {
    Unlock(files, owner);
    return -2;
  }
  if (header && headerLength != 0) std::fwrite(header, headerLength, 1, file);
  const size_t written = std::fwrite(body, bodyLength, 1, file);
  const bool closed = std::fclose(file) == 0;
  Unlock(files, owner);
  return written == 1 && closed ? 1 : -2;
}

int SLWLogFile::SetLogPath(const char* path, int* error) {
  if (!path || path[0] == '\0') {
    SetError(error, kErrBadRequest);
    return -2;
  }
  SLWCoreFiles* files = &GlobalCoreFiles;
  const int locked = Lock(lwos::INFINITE, files, &kCoreOwnerTag);
  if (locked != 1) {
    SetError(error, kErrLockTimeout);
    return locked;
  }
  const size_t length = std::strlen(path);
  // A path that does not fit is not cut short (that would log into another file): the log
  // stays without a path.
  if (length < sizeof(files->strLogPath)) {
    std::memcpy(files->strLogPath, path, length + 1);
  } else {
    files->strLogPath[0] = '\0';
  }
  FILE* file = OpenLogForAppend(*files);
  const bool ok = file && std::fclose(file) == 0;
  Unlock(files, &kCoreOwnerTag);
  SetError(error, ok ? 0 : kErrWindowOrThreadCreateFailed);
  return ok ? 1 : -2;
}

}  // namespace lw
