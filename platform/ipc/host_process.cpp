/*
 * Reaches into another process by its id, for waiting on its end and for copying its memory. Read
 * and write share one loop, Transfer, which differs only in the system call it picks and reports
 * progress through *done. No state is kept between calls, and the process is looked up by its id
 * each time, not through a handle from OpenProcessHandle.
 */
#include "platform/ipc/host_process.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/fd_objects.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

// One call moves at most this much: a larger size than the process could hold is refused by
// the kernel anyway, and ssize_t must hold the count.
constexpr size_t kMaxTransfer = size_t{1} << 30;

bool Transfer(uint32_t processId, uint64_t address, void* buffer, size_t size, size_t* done,
              bool write) {
  *done = 0;
  // Comes before the argument checks, so an empty transfer succeeds even with a null buffer or
  // process 0.
  if (size == 0) return true;
  // The last test keeps address + size from wrapping: with size 4, UINT64_MAX - 4 passes and
  // UINT64_MAX - 3 is refused.
  if (processId == 0 || buffer == nullptr || size > kMaxTransfer || address > UINT64_MAX - size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The kernel may move fewer bytes than asked, so each round resumes at *done: after 4096 of
  // 10000 bytes, the next asks for 5904.
  while (*done < size) {
    iovec local{static_cast<char*>(buffer) + *done, size - *done};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address + *done)), size - *done};
    const ssize_t n =
        write ? process_vm_writev(static_cast<pid_t>(processId), &local, 1, &remote, 1, 0)
              : process_vm_readv(static_cast<pid_t>(processId), &local, 1, &remote, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop would never end. *done keeps what earlier rounds
    // moved.
    if (n <= 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    *done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

HANDLE OpenProcessHandle(uint32_t processId) {
  // pid_t is signed: a larger id would turn negative in the cast.
  if (processId == 0 || processId > INT32_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
  if (fd < 0) {
    SetLastError(errno == ESRCH ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return CreateFdLevelObject(fd);
}

bool ReadProcessMemory(uint32_t processId, uint64_t address, void* buffer, size_t size,
                       size_t* done) {
  return Transfer(processId, address, buffer, size, done, false);
}

bool WriteProcessMemory(uint32_t processId, uint64_t address, const void* buffer, size_t size,
                        size_t* done) {
  // The buffer is only read from; process_vm_writev takes it through a non-const iovec.
  return Transfer(processId, address, const_cast<void*>(buffer), size, done, true);
}

// The kernel keeps one such permission per process: a later call replaces the earlier one, and 0
// withdraws it.
bool AllowMemoryAccessBy(uint32_t processId) {
  return prctl(PR_SET_PTRACER, static_cast<unsigned long>(processId), 0, 0, 0) == 0;
}

uint32_t GetCurrentProcessId() {
  return static_cast<uint32_t>(getpid());
}

}  // namespace lwos
