#pragma once
// The process-wide close event: one unnamed manual-reset event, created non-signalled when the
// library loads and closed when it unloads. Every SLWWaitEvent and SLWRWLock initialised while it
// exists also waits for it, so that signalling it releases every blocked wait of the core with -1.
// Nothing in the core signals it; LWInit resets it. It is created and closed by the library
// start-up sequence (library_startup.cpp), which also defines it.
#include "platform/os/types.h"

namespace lw {

// Null before the library has created it and after it was closed.
extern lwos::HANDLE GlobalCloseEvent;

// Creates the event (non-signalled) unless it exists; false when it cannot be created.
bool CreateGlobalCloseEvent();
// Closes the event; waits initialised earlier keep their own reference to it.
void CloseGlobalCloseEvent();

}  // namespace lw
