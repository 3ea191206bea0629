#include "platform/os/x_connection_trap.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <map>
#include <mutex>

// Xlib's own view of a connection (its dead-connection flag); last, for its min and max macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace lwos {
namespace {

struct Entry {
  std::atomic<bool>* lost;
  int* errors;
  uint64_t serial;  // tells a connection from a later one at the same address
};

struct Trap {
  std::mutex mutex;
  std::map<Display*, Entry> connections;
  uint64_t nextSerial = 1;
  int (*previous)(Display*, XErrorEvent*) = nullptr;
  int (*previousIo)(Display*) = nullptr;
};
Trap& TheTrap() {
  static Trap* trap = new Trap;  // never destroyed: Xlib may call in while the process ends
  return *trap;
}

// Set while this thread is inside XOpenDisplay for a connection of ours.
thread_local std::jmp_buf* tOpening = nullptr;

int OnXError(Display* display, XErrorEvent* event) {
  Trap& trap = TheTrap();
  {
    std::lock_guard<std::mutex> lock(trap.mutex);
    const auto it = trap.connections.find(display);
    if (it != trap.connections.end()) {
      if (it->second.errors != nullptr) ++*it->second.errors;
      return 0;
    }
  }
  return trap.previous != nullptr ? trap.previous(display, event) : 0;
}

// A lost connection of ours returns to Xlib, whose exit handler of the connection then marks it
// lost. Xlib reads that exit handler before it calls this one, so a connection still being
// opened has the default one, which ends the process: the open is abandoned instead (Xlib lets
// an I/O error handler leave by a jump; it has released the connection's lock by then).
int OnXIoError(Display* display) {
  // XOpenDisplay touches only the connection it makes, which is not registered yet.
  if (tOpening != nullptr) std::longjmp(*tOpening, 1);
  Trap& trap = TheTrap();
  bool ours = false;
  {
    std::lock_guard<std::mutex> lock(trap.mutex);
    ours = trap.connections.count(display) != 0;
  }
  if (ours) return 0;
  return trap.previousIo != nullptr ? trap.previousIo(display) : 0;
}

void OnIoErrorExit(Display*, void* data) {
  static_cast<std::atomic<bool>*>(data)->store(true);
}

void InstallOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    TheTrap().previous = XSetErrorHandler(OnXError);
    TheTrap().previousIo = XSetIOErrorHandler(OnXIoError);
  });
}

// Apart from OpenTrappedXConnection so that no object with a destructor lives across the jump.
Display* OpenWithin(const char* name) {
  std::jmp_buf jump;
  Display* volatile display = nullptr;
  tOpening = &jump;
  if (setjmp(jump) == 0) {
    display = XOpenDisplay(name);
  } else {
    // The server went away during the handshake. The half-made connection is left as it is:
    // closing it would run into the same state Xlib gave up on.
    display = nullptr;
  }
  tOpening = nullptr;
  return display;
}

}  // namespace

_XDisplay* OpenTrappedXConnection(const char* name, std::atomic<bool>* lost, int* errors) {
  InstallOnce();
  lost->store(false);
  Display* display = OpenWithin(name);
  if (display == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> lock(TheTrap().mutex);
    TheTrap().connections[display] = Entry{lost, errors, TheTrap().nextSerial++};
  }
  // No request has gone out since XOpenDisplay returned, so no I/O error can have come yet.
  XSetIOErrorExitHandler(display, OnIoErrorExit, lost);
  return display;
}

bool MarkIfServerHungUp(_XDisplay* display) {
  if (display == nullptr) return false;
  const int fd = ConnectionNumber(display);
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, 0) != 1) return false;
  char byte = 0;
  const ssize_t peeked = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // Bytes still waiting are read through Xlib first, whatever follows them; an orderly end or a
  // broken connection with nothing left is the server gone.
  const bool hungUp =
      peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  if (!hungUp) return false;
  // Told as Xlib tells itself: its close then frees the connection without a last round trip,
  // which would find the loss anew inside Xlib.
  display->flags |= XlibDisplayIOError;
  Trap& trap = TheTrap();
  std::lock_guard<std::mutex> lock(trap.mutex);
  const auto it = trap.connections.find(display);
  if (it != trap.connections.end() && it->second.lost != nullptr) it->second.lost->store(true);
  return true;
}

void CloseTrappedXConnection(_XDisplay* display) {
  if (display == nullptr) return;
  Trap& trap = TheTrap();
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(trap.mutex);
    const auto it = trap.connections.find(display);
    if (it != trap.connections.end()) serial = it->second.serial;
  }
  // Closing still flushes and reads: its errors and a lost server stay trapped until it is done.
  XCloseDisplay(display);
  std::lock_guard<std::mutex> lock(trap.mutex);
  const auto it = trap.connections.find(display);
  if (it != trap.connections.end() && it->second.serial == serial) trap.connections.erase(it);
}

}  // namespace lwos
