/*
 * Takes paths apart as plain text, and asks the file system only in the directory check.
 */
#include "core/runtime/file_names.h"

#include <sys/stat.h>

#include <cstring>

namespace lw {

const char* GetFileNamePart(const char* path) {
  if (!path) return nullptr;
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* separator = slash > backslash ? slash : backslash;
  if (separator) return separator + 1;
  // Reached only without a slash of either kind, so "C:clip.avi" gives "clip.avi".
  if (const char* colon = std::strchr(path, ':')) return colon + 1;
  return path;
}

bool IsAccessibleDirectory(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(WithoutTrailingSlash(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlash(std::string path) {
  // Drops one slash at most: "a//" becomes "a/".
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace lw
