#pragma once
// Small path helpers used across the core. Paths are Linux paths; paths stored by Windows builds
// in calibration sets use '\', so both separators are honoured when a path is taken apart.
#include <string>

namespace lw {

// The file-name part of a path: after the last '/' or '\'; else after the first ':'; else the
// whole path. Null for null.
const char* GetFileNamePart(const char* path);

// True when the path (a trailing '/' ignored) names a directory this process can reach.
bool IsAccessibleDirectory(const std::string& path);

// The path without its trailing '/' ("/" itself stays).
std::string WithoutTrailingSlash(std::string path);

}  // namespace lw
