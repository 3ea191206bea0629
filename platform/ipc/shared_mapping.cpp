/*
 * Makes, opens, maps and removes POSIX shared-memory objects. Creating and opening both check the
 * name, get a descriptor and hand it to Map, which closes it whether or not mapping works. View
 * and name have separate lifetimes: UnmapSharedView ends one, RemoveSharedMapping the other.
 */
#include "platform/ipc/shared_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/ipc/ipc_names.h"
#include "platform/os/runtime_folder.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

// Expects a name IsValidIpcName has accepted: the leading slash must be the only one.
std::string ObjectName(const char* name) {
  return std::string("/") + name;
}

SharedView Map(int fd, size_t size) {
  SharedView view;
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping holds the object by itself, so the descriptor is not needed any longer.
  close(fd);
  if (data == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return view;
  }
  view.data = data;
  view.size = size;
  return view;
}

}  // namespace

SharedView CreateSharedMapping(const char* name, size_t size) {
  if (!IsValidIpcName(name) || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  // O_EXCL refuses a name in use, so a second creator cannot resize the first one's object.
  const int fd = shm_open(ObjectName(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    // Gives the name back; otherwise a retry would find it in use.
    shm_unlink(ObjectName(name).c_str());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return {};
  }
  return Map(fd, size);
}

SharedView OpenSharedMapping(const char* name, size_t size) {
  if (!IsValidIpcName(name) || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  const int fd = shm_open(ObjectName(name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return {};
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !detail::IsOwnPrivateFile(st) ||
      st.st_size < static_cast<off_t>(size)) {
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  return Map(fd, size);
}

void UnmapSharedView(SharedView* view) {
  if (view->data != nullptr) munmap(view->data, view->size);
  *view = {};
}

bool RemoveSharedMapping(const char* name) {
  return IsValidIpcName(name) && shm_unlink(ObjectName(name).c_str()) == 0;
}

}  // namespace lwos
