/*
 * Holds the process-wide display back-end behind one mutex. Callers get their own shared_ptr copy,
 * so a back-end replaced in the meantime lives on until its last user lets go.
 */
#include "platform/display/display_backend.h"

#include <mutex>

namespace lwos::display {
namespace {

std::mutex& BackendMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<DisplayBackend>& Backend() {
  static std::shared_ptr<DisplayBackend> backend;
  return backend;
}

}  // namespace

void SetDisplayBackend(std::shared_ptr<DisplayBackend> backend) {
  std::lock_guard<std::mutex> lock(BackendMutex());
  Backend() = std::move(backend);
}

std::shared_ptr<DisplayBackend> ActiveDisplayBackend() {
  std::lock_guard<std::mutex> lock(BackendMutex());
  return Backend();
}

}  // namespace lwos::display
