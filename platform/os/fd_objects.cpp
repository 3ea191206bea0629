#include "platform/os/fd_objects.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/internal/handle_table.h"
#include "platform/os/internal/kernel_object.h"
#include "platform/os/sync.h"

namespace lwos {

KernelObject::~KernelObject() {
  if (fd >= 0) close(fd);
  liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

namespace detail {
namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  int n = 0;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (p.revents & POLLIN) != 0;
}

int Waiting(int fd) {
  int bytes = 0;
  return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : 0;
}

}  // namespace

bool FdTake(KernelObject* o) {
  if (o->kind == KernelObject::Kind::kFdLevel) return Readable(o->fd);
  char byte = 0;
  ssize_t n = 0;
  do {
    n = read(o->fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1;
}

bool FdSignal(KernelObject* o) {
  if (o->kind != KernelObject::Kind::kFdEvent) return false;
  // Two setters that both found no byte would leave two signals; the lock on the FIFO orders
  // them across processes. A taker needs no lock: taking after a set that saw the byte is the
  // same as the set coming first.
  while (flock(o->fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool ok = true;
  if (Waiting(o->fd) == 0) {
    const char byte = 1;
    ssize_t n = 0;
    do {
      n = write(o->fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    ok = n == 1;
  }
  flock(o->fd, LOCK_UN);
  return ok;
}

void FdReset(KernelObject* o) {
  if (o->kind != KernelObject::Kind::kFdEvent) return;
  char bytes[64];
  while (read(o->fd, bytes, sizeof bytes) > 0) {
  }
}

bool FdIsSignaled(const KernelObject* o) {
  return o->kind == KernelObject::Kind::kFdLevel ? Readable(o->fd) : Waiting(o->fd) > 0;
}

}  // namespace detail

namespace {

HANDLE Wrap(int fd, KernelObject::Kind kind) {
  if (fd < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* o = new KernelObject(kind, false);
  o->fd = fd;
  HANDLE handle = detail::AddHandle(o);
  if (!handle) o->Release();
  return handle;
}

}  // namespace

HANDLE CreateFdEvent(int fd) {
  return Wrap(fd, KernelObject::Kind::kFdEvent);
}

HANDLE CreateFdLevelObject(int fd) {
  return Wrap(fd, KernelObject::Kind::kFdLevel);
}

}  // namespace lwos
