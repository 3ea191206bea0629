/*
 * Reads and switches the X screen saver and the DPMS time-outs. SystemParametersInfo sorts the
 * action into get or set, takes the mutex, opens a connection for this one request and hands it to
 * Get or Set; success is reported only after Sync has seen the server's answers. Time-outs saved
 * when a feature is switched off live in globals under that mutex.
 */
#include "platform/display/power_settings.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/os/x_connection_trap.h"

namespace lwos {
namespace {

std::mutex gMutex;  // one request at a time; guards everything below
// The time-outs a feature had before it was switched off (seconds).
int gSaverTimeout = 600;
// The start values apply when a feature is switched on before this process has ever saved a
// time-out for it.
CARD16 gStandby = 600, gSuspend = 600, gOff = 600;
// Per thread, so it is read and written without the mutex.
thread_local uint32_t tExecutionState = 0;

// The connection of one request, opened from DISPLAY and closed with it: a request is its only
// user, so that the process keeps no X connection between the output's starts and stops.
class Connection {
 public:
  Connection() : display_(OpenTrappedXConnection(nullptr, &lost_, &errors_)) {}
  ~Connection() { CloseTrappedXConnection(display_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Null when no server can be reached.
  Display* get() const { return display_; }
  // Waits for the requests' answers: false when one failed or the server went away.
  bool Sync() {
    // Requests such as XSetScreenSaver have no reply and their errors arrive later, so the error
    // count is final only after this round trip.
    XSync(display_, False);
    return errors_ == 0 && !lost_;
  }

 private:
  // These stand before display_ because members are initialised in order of declaration: the
  // constructor passes their addresses on, and initialising them afterwards would wipe whatever
  // opening had recorded.
  std::atomic<bool> lost_{false};
  int errors_ = 0;
  Display* display_;
};

bool HasDpms(Display* d) {
  int event = 0, error = 0;
  return DPMSQueryExtension(d, &event, &error) && DPMSCapable(d);
}

bool DpmsState(Display* d, bool* enabled, CARD16* standby, CARD16* suspend, CARD16* off) {
  if (!HasDpms(d)) return false;
  CARD16 level = 0;
  BOOL on = False;
  if (!DPMSInfo(d, &level, &on)) return false;
  if (!DPMSGetTimeouts(d, standby, suspend, off)) return false;
  *enabled = on != False;
  return true;
}

bool Get(Display* d, uint32_t action, int32_t* value) {
  if (action == SPI_GETSCREENSAVEACTIVE) {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
    *value = timeout > 0 ? 1 : 0;
    return true;
  }
  bool enabled = false;
  CARD16 standby = 0, suspend = 0, off = 0;
  if (!DpmsState(d, &enabled, &standby, &suspend, &off)) {
    *value = 0;
    return true;
  }
  // A time-out alone does not make a feature active: with DPMS disabled, a standby time-out of 600
  // still reads as 0.
  if (action == SPI_GETLOWPOWERACTIVE) {
    *value = enabled && (standby != 0 || suspend != 0) ? 1 : 0;
  } else {
    *value = enabled && off != 0 ? 1 : 0;
  }
  return true;
}

bool Set(Display* d, uint32_t action, bool on) {
  if (action == SPI_SETSCREENSAVEACTIVE) {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
    // A time-out of 0 is not saved, so switching off twice keeps the real one: 300, off, off, on
    // brings back 300.
    if (!on && timeout > 0) gSaverTimeout = timeout;
    XSetScreenSaver(d, on ? gSaverTimeout : 0, interval, blanking, exposures);
    return true;
  }
  bool enabled = false;
  CARD16 standby = 0, suspend = 0, off = 0;
  if (!DpmsState(d, &enabled, &standby, &suspend, &off)) return !on;  // nothing to switch off
  if (action == SPI_SETLOWPOWERACTIVE) {
    if (!on) {
      // Saved as a pair once either is set, so that a 0 in one of them comes back as 0 too.
      if (standby != 0 || suspend != 0) {
        gStandby = standby;
        gSuspend = suspend;
      }
      standby = suspend = 0;
    } else {
      standby = gStandby;
      suspend = gSuspend;
    }
  } else {
    if (!on) {
      if (off != 0) gOff = off;
      off = 0;
    } else {
      off = gOff;
    }
  }
  // The call sets all three time-outs at once, so those of the feature not asked for go back as
  // they were read.
  DPMSSetTimeouts(d, standby, suspend, off);
  if (on && !enabled) DPMSEnable(d);
  return true;
}

}  // namespace

bool SystemParametersInfo(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t) {
  const bool isGet = action == SPI_GETSCREENSAVEACTIVE || action == SPI_GETLOWPOWERACTIVE ||
                     action == SPI_GETPOWEROFFACTIVE;
  const bool isSet = action == SPI_SETSCREENSAVEACTIVE || action == SPI_SETLOWPOWERACTIVE ||
                     action == SPI_SETPOWEROFFACTIVE;
  if (!isGet && !isSet) return false;
  if (isGet && pvParam == nullptr) return false;
  std::lock_guard<std::mutex> lock(gMutex);
  // Declared after the lock, so the connection is closed before the next request can take the
  // mutex.
  Connection connection;
  Display* d = connection.get();
  if (d == nullptr) return false;
  bool done = false;
  if (isGet) {
    int32_t value = 0;
    done = Get(d, action, &value);
    // Stored before Sync runs, so the caller's four bytes may have changed even when the result is
    // false.
    if (done) std::memcpy(pvParam, &value, sizeof(value));
  } else {
    done = Set(d, action, uiParam != 0);
  }
  return connection.Sync() && done;
}

uint32_t SetThreadExecutionState(uint32_t flags) {
  const uint32_t previous = tExecutionState;
  tExecutionState = flags;
  // Both flags are needed to touch the server: 0x80000002 resets the saver, while 0x80000001 is
  // only recorded. An unreachable server does not show in the result.
  if ((flags & ES_CONTINUOUS) && (flags & ES_DISPLAY_REQUIRED)) {
    std::lock_guard<std::mutex> lock(gMutex);
    Connection connection;
    if (Display* d = connection.get()) {
      XResetScreenSaver(d);
      connection.Sync();
    }
  }
  return previous;
}

}  // namespace lwos
