/*
 * Takes paths apart, swaps extensions and asks the file system about access and containment. The
 * text helpers look at characters alone, and the pointers that AfterLastSeparator and
 * GetFileNamePart return point into the caller's string, so they live no longer than it does.
 * IsAccessibleDirectory, IsReadableFile and ResolvesInsideFolder make system calls, and their
 * answers describe the moment of the call.
 */
#include "core/runtime/files/file_names.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lw {

namespace {

// Counts the terminating zero, so the longest path is 259 units.
constexpr size_t kPathUnits = 260;

// The position of the extension's dot in the file name of path (after its last '/'), npos for
// none.
size_t ExtensionDot(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  const size_t dot = path.rfind(u'.');
  // A dot before the last slash belongs to a folder: in "/out.d/set" the dot is at 4 and the slash
  // at 6, so there is no extension.
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash))
    return std::u16string_view::npos;
  return dot;
}

// Folds A to Z alone; other letters must match exactly.
char16_t Fold(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

}  // namespace

const char* AfterLastSeparator(const char* path) {
  if (!path) return nullptr;
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* separator = slash > backslash ? slash : backslash;
  return separator != nullptr ? separator + 1 : path;
}

size_t LastSeparatorOf(std::u16string_view path) {
  return path.find_last_of(u"/\\");
}

const char* GetFileNamePart(const char* path) {
  const char* name = AfterLastSeparator(path);
  // A separator moves the pointer at least one character on, so equality means that none was found
  // or that path is null.
  if (name != path) return name;
  if (const char* colon = path != nullptr ? std::strchr(path, ':') : nullptr) return colon + 1;
  return path;
}

bool IsAccessibleDirectory(const std::string& path, int32_t access) {
  if (path.empty()) return false;
  const std::string tested = WithoutTrailingSlash(path);
  struct stat st {};
  if (::stat(tested.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // F_OK is 0 on Linux, so the permission bits can be added to it. access() judges by the real
  // user id, not the effective one.
  int mode = F_OK;
  if ((access & kDirectoryReadable) != 0) mode |= R_OK;
  if ((access & kDirectoryWritable) != 0) mode |= W_OK;
  return ::access(tested.c_str(), mode) == 0;
}

std::string WithoutTrailingSlash(std::string path) {
  // One slash goes at most: "/a//" becomes "/a/".
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsAbsolutePath(const char* path) {
  return path != nullptr && path[0] == '/';
}

bool IsAbsolutePathW(const char16_t* path, size_t length) {
  return path != nullptr && length > 0 && path[0] == u'/';
}

int ChangeExtension(const char16_t* source, char16_t* path) {
  if (source == nullptr || path == nullptr) return 0;
  const std::u16string_view from(source);
  const size_t sourceDot = ExtensionDot(from);
  if (sourceDot == std::u16string_view::npos) return 0;
  const std::u16string_view extension = from.substr(sourceDot);
  // The scan is bounded, so a buffer without a terminating zero is refused instead of read past
  // its end.
  size_t length = 0;
  while (length < kPathUnits && path[length] != u'\0') ++length;
  if (length == kPathUnits) return 0;
  const std::u16string_view target(path, length);
  const size_t dot = ExtensionDot(target);
  if (dot != std::u16string_view::npos && EqualIgnoringCase(target.substr(dot), extension))
    return 1;
  const size_t base = dot == std::u16string_view::npos ? length : dot;
  // The equal case is refused too because the zero needs a unit: base 255 with ".lbx" gives 259
  // and fits, base 256 gives 260 and does not.
  if (base + extension.size() >= kPathUnits) return 0;
  std::memcpy(path + base, extension.data(), extension.size() * sizeof(char16_t));
  path[base + extension.size()] = u'\0';
  return 1;
}

bool IsReadableFile(const char* path) {
  return path != nullptr && path[0] != '\0' && ::access(path, R_OK) == 0;
}

bool ResolvesInsideFolder(const std::string& path, const std::string& folder) {
  char realFolder[PATH_MAX];
  if (path.empty() || folder.empty() || ::realpath(folder.c_str(), realFolder) == nullptr) {
    return false;
  }
  char real[PATH_MAX];
  std::string resolved;
  struct stat st {};
  // lstat sees a dangling link itself, so such a path takes this branch and fails in realpath
  // instead of passing as a new file.
  if (::lstat(path.c_str(), &st) == 0) {
    if (::realpath(path.c_str(), real) == nullptr) return false;
    resolved = real;
  } else {
    if (errno != ENOENT) return false;
    const size_t slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name is appended unresolved, so "..", which would climb out of the parent, must be
    // refused here.
    if (name.empty() || name == "." || name == ".." ||
        ::realpath(parent.c_str(), real) == nullptr) {
      return false;
    }
    resolved = std::string(real) + (real[std::strlen(real) - 1] == '/' ? "" : "/") + name;
  }
  std::string inside = realFolder;
  // The closing slash keeps "/data/set2/x" from matching the folder "/data/set".
  if (inside.back() != '/') inside += '/';
  return resolved.size() > inside.size() && resolved.compare(0, inside.size(), inside) == 0;
}

}  // namespace lw
