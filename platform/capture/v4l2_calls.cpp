/*
 * Supplies the table that forwards each call to the system, and the ioctl wrapper that hides
 * interruptions by signals.
 */
#include "platform/capture/v4l2_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace lwos::capture {

const V4l2Calls& SystemV4l2Calls() {
  // Built on first use and not deleted, so the reference stays valid even for objects destroyed at
  // program exit.
  static const V4l2Calls* calls = new V4l2Calls{
      [](const char* path, int flags) { return ::open(path, flags); },
      [](int fd) { return ::close(fd); },
      [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },
      [](size_t length, int fd, off_t offset) {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
      },
      [](void* address, size_t length) { return ::munmap(address, length); },
      [](pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); },
  };
  return *calls;
}

int V4l2Ioctl(const V4l2Calls& calls, int fd, unsigned long request, void* argument) {
  int result;
  // Errors other than EINTR, EAGAIN among them, reach the caller with errno as the last attempt
  // left it.
  do {
    result = calls.ioctl(fd, request, argument);
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace lwos::capture
