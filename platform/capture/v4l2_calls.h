#pragma once
// The system calls the V4L2 back-end makes, as a table: the system's own by default, or answers
// a test recorded (a lying driver, a device that goes mid-stream). Each call fails as the
// system's does: -1 (MAP_FAILED for map) with errno set.
#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lwos::capture {

struct V4l2Calls {
  std::function<int(const char* path, int flags)> open;
  std::function<int(int fd)> close;
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;
  std::function<void*(size_t length, int fd, off_t offset)> map;
  std::function<int(void* address, size_t length)> unmap;
  std::function<int(pollfd* fds, nfds_t count, int timeoutMs)> poll;
};

// open, close, ioctl, mmap (shared, read and write), munmap and poll of the system.
const V4l2Calls& SystemV4l2Calls();

// An ioctl repeated while it is interrupted (EINTR).
int V4l2Ioctl(const V4l2Calls& calls, int fd, unsigned long request, void* argument);

}  // namespace lwos::capture
