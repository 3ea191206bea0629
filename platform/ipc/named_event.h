#pragma once
// Named auto-reset events shared between the processes of one user: a FIFO in the user's
// runtime folder (platform/os/runtime_folder.h) behind a handle of platform/os/fd_objects.h, so
// that it joins waits with local events and threads.
#include "platform/os/types.h"

namespace lwos {

// Makes the event (not signalled) or, when this user's event of that name exists, opens it, as
// a creator on Windows does. Null (last error set) for a name IsValidIpcName refuses or a file
// of that name that is no private FIFO of this user.
HANDLE CreateNamedEvent(const char* name);
// Opens an existing event. Null with ERROR_FILE_NOT_FOUND when there is none, else as above.
HANDLE OpenNamedEvent(const char* name);
// Removes the name; handles open already keep working. False when there was none.
bool RemoveNamedEvent(const char* name);

}  // namespace lwos
