#pragma once
// Waitable handles over file descriptors, so that objects shared with other processes join the
// waits of platform/os/sync.h beside local events (the process interface's named events and its
// host process).
#include "platform/os/types.h"

namespace lwos {

// An auto-reset event whose signal is one byte in the pipe or FIFO fd (opened read-write and
// non-blocking): SetEvent writes the byte unless one waits already, a wait takes it by reading,
// ResetEvent drains it. Any process holding the same FIFO shares the event. The handle owns fd
// (closed with its last handle); null with fd closed when the table is full or fd is negative.
HANDLE CreateFdEvent(int fd);

// A handle that is signalled for as long as fd is readable (a pidfd becomes readable when its
// process ends) and that cannot be set or reset. It owns fd as CreateFdEvent's does.
HANDLE CreateFdLevelObject(int fd);

}  // namespace lwos
