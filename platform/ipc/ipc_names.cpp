/*
 * Checks names that come from other processes and turns a good one into a path directly inside the
 * runtime folder.
 */
#include "platform/ipc/ipc_names.h"

#include <cstring>

#include "platform/os/runtime_folder.h"

namespace lwos {

bool IsValidIpcName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
  // Looks at 201 bytes at most, enough to tell a name that is too long.
  const size_t length = strnlen(name, kMaxIpcNameLength + 1);
  if (length > kMaxIpcNameLength) return false;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string NamedEventPath(const char* name) {
  if (!IsValidIpcName(name)) return "";
  const std::string folder = GetRuntimeFolder();
  if (folder.empty()) return "";
  return folder + "/event-" + name;
}

}  // namespace lwos
