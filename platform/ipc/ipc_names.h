#pragma once
// Names of the objects that processes share for the process interface: a shared-memory mapping
// and named events. A name is the text another process hands over; it becomes part of a path, so
// only plain names are taken.
#include <cstddef>
#include <string>

namespace lwos {

// At most this many bytes before the terminating zero.
inline constexpr size_t kMaxIpcNameLength = 200;

// True for a name that is not empty, holds no '/' and no control character, does not begin with
// '.' and is no longer than kMaxIpcNameLength.
bool IsValidIpcName(const char* name);

// The path of a named event in the user's runtime folder; "" when the name is not valid or the
// folder cannot be used.
std::string NamedEventPath(const char* name);

}  // namespace lwos
