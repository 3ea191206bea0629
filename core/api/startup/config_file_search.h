#pragma once
// Where the core's own configuration files (devices, 3D markers, content spaces) are found and
// written, and how their text is read: the front-end object's file search with its registry
// path extension, the host folder as the writers' fallback, and the text up to its first zero.
#include <cstdint>
#include <string>

namespace lw {

struct SLWFrontendObject;

// The file found by the search for that access (1 read, 2 write); "" with *err when none.
std::string SearchConfigFile(SLWFrontendObject* object, int32_t access, const std::u16string& name,
                             int* err);
// Where a writer puts the file: the one the search finds for writing, else the host folder's.
std::string ConfigFileTarget(SLWFrontendObject* object, const std::u16string& name);
// The file's text up to its first zero byte (the core's files end with one). False when it
// cannot be opened, is larger than maxBytes or does not read.
bool ReadConfigText(const std::string& path, uint64_t maxBytes, std::string* text);
// The text as the core writes its 8-bit files: LF becomes CR LF, one zero byte at the end.
std::string WithCrLfAndZero(const std::string& text);

}  // namespace lw
