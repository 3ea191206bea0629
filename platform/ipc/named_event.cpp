#include "platform/ipc/named_event.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/ipc/ipc_names.h"
#include "platform/os/fd_objects.h"
#include "platform/os/runtime_folder.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

// Opened read-write, so that the FIFO never reports an end and opening never blocks; a name
// that another user planted, or that is no FIFO, is refused.
HANDLE OpenFifo(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || !detail::IsOwnPrivateFile(st)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return CreateFdEvent(fd);
}

std::string PathOrFail(const char* name) {
  std::string path = NamedEventPath(name);
  if (path.empty()) SetLastError(ERROR_INVALID_PARAMETER);
  return path;
}

}  // namespace

HANDLE CreateNamedEvent(const char* name) {
  const std::string path = PathOrFail(name);
  if (path.empty()) return nullptr;
  if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return OpenFifo(path);
}

HANDLE OpenNamedEvent(const char* name) {
  const std::string path = PathOrFail(name);
  return path.empty() ? nullptr : OpenFifo(path);
}

bool RemoveNamedEvent(const char* name) {
  const std::string path = PathOrFail(name);
  return !path.empty() && unlink(path.c_str()) == 0;
}

}  // namespace lwos
