#pragma once
// Named shared memory (POSIX shared-memory objects), which a host program makes and the core
// maps to share the process interface's header.
#include <cstddef>

namespace lwos {

// A mapped view; empty (data null) when making or opening failed.
struct SharedView {
  void* data = nullptr;
  size_t size = 0;
};

// Makes a new mapping of size bytes (zeroed, this user only) and maps it. Empty for a name
// IsValidIpcName refuses, a name in use or a failed mapping (last error set).
SharedView CreateSharedMapping(const char* name, size_t size);
// Maps the first size bytes of this user's existing mapping. Empty (ERROR_FILE_NOT_FOUND) when
// there is none, and for a mapping of another user, one that others may write or one shorter
// than size (touching a view past the object's end would fault).
SharedView OpenSharedMapping(const char* name, size_t size);
// Unmaps a view and empties it; the mapping lives on while others map it.
void UnmapSharedView(SharedView* view);
// Removes the name (its creator's clean-up). False when there was none.
bool RemoveSharedMapping(const char* name);

}  // namespace lwos
