#pragma once
// Small path helpers used across the core. Paths are Linux paths; paths stored by Windows builds
// in calibration sets use '\', so both separators are honoured when a path is taken apart.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lw {

// The part of a path after its last '/' or '\'; the whole path without either. Null for null.
const char* AfterLastSeparator(const char* path);
// The position of the last '/' or '\' of a path, npos for none.
size_t LastSeparatorOf(std::u16string_view path);

// The file-name part of a path: after the last '/' or '\'; else after the first ':'; else the
// whole path. Null for null.
const char* GetFileNamePart(const char* path);

// What IsAccessibleDirectory tests besides existence (higher bits are ignored).
inline constexpr int32_t kDirectoryReadable = 1;
inline constexpr int32_t kDirectoryWritable = 2;

// True when the path (a trailing '/' ignored, "/" itself included) names a directory that this
// process may reach with the access asked: 0 it exists, 1 readable, 2 writable, 3 both.
bool IsAccessibleDirectory(const std::string& path, int32_t access = 0);

// The path without its trailing '/' ("/" itself stays).
std::string WithoutTrailingSlash(std::string path);

// True for an absolute path: one that starts with '/'. False for null or empty.
bool IsAbsolutePath(const char* path);
bool IsAbsolutePathW(const char16_t* path, size_t length);

// Gives path (a buffer of 260 units) the extension of source (from the last '.' of its file
// name): 1 unchanged when path's own extension equals it without regard to case; else path's
// extension is replaced, or the extension appended where the file name has none. 0 when
// source, its extension or path is missing, or the result does not fit (path unchanged).
int ChangeExtension(const char16_t* source, char16_t* path);

// True when the path is not empty and names a file this process may read.
bool IsReadableFile(const char* path);

// True when path, once every symbolic link in it is followed, lies inside folder (itself
// resolved the same way), the folder itself excluded. A path that does not exist yet counts by
// its folder, which must exist, and its own name, which must be a plain one; a dangling link
// never counts.
bool ResolvesInsideFolder(const std::string& path, const std::string& folder);

}  // namespace lw
