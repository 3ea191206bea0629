#include "core/runtime/file_names.h"

#include <cstring>

namespace lw {

const char* GetFileNamePart(const char* path) {
  if (!path) return nullptr;
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* separator = slash > backslash ? slash : backslash;
  if (separator) return separator + 1;
  if (const char* colon = std::strchr(path, ':')) return colon + 1;
  return path;
}

}  // namespace lw
