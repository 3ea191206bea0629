#pragma once
// The process's own X connections: an X error on one of them is counted, and a lost X server
// only marks the connection lost; neither ends the thread or the process, which is what Xlib
// does by default. Connections that Xlib is still opening are covered too: a server that goes
// away in the middle of the handshake makes the open fail.
#include <atomic>

struct _XDisplay;

namespace lwos {

// Opens a connection (null name: $DISPLAY). *lost is cleared now and set once the server is
// gone; X errors add to *errors when it is not null. Null when no server answers or it went
// away while the connection was being set up.
_XDisplay* OpenTrappedXConnection(const char* name, std::atomic<bool>* lost, int* errors);

// Looks at the connection's socket without Xlib: true (and the connection marked lost) when the
// server hung up and nothing is left to read. Xlib's own discovery of a lost server leaves its
// locks in disorder within the very call that makes it, so readers ask this first.
bool MarkIfServerHungUp(_XDisplay* display);

// Closes a connection of OpenTrappedXConnection, lost or not; null is ignored. Its trap stays
// until the close is done and is then removed only if it is still this connection's: one that
// another thread opened meanwhile at the same address keeps its own.
void CloseTrappedXConnection(_XDisplay* display);

}  // namespace lwos
