#pragma once
// The file a script start names: a path taken as it stands, or a name found in the core's
// search folders.
#include <cstdint>

namespace lw {
struct SLWCoreRuntime;

// err 0 and 1 with the file in out (260 characters); 0 with err 5 for an empty name, 21 for a
// path that names no readable file, or the search's error. A name is taken as it stands when
// there is no runtime object or it is a path (it begins with a separator or holds a drive
// colon); any other name is searched for through the runtime's front-end object.
int ResolveScriptPath(int32_t* err, const char* name, char* out, SLWCoreRuntime* runtime,
                      uint32_t timeout);

}  // namespace lw
