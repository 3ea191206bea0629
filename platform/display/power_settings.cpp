#include "platform/display/power_settings.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/os/x_connection_trap.h"

namespace lwos {
namespace {

std::mutex gMutex;
Display* gDisplay = nullptr;  // guarded by gMutex
// The time-outs a feature had before it was switched off (seconds).
int gSaverTimeout = 600;
CARD16 gStandby = 600, gSuspend = 600, gOff = 600;
thread_local uint32_t tExecutionState = 0;

std::atomic<bool> gLost{false};  // guarded by gMutex but for Xlib's exit handler
int gErrors = 0;                 // X errors of gDisplay; guarded by gMutex

// The process's connection; null when no server can be reached. A connection whose server went
// away is replaced by a new one.
Display* Connection() {
  if (gDisplay != nullptr && gLost) {
    CloseTrappedXConnection(gDisplay);
    gDisplay = nullptr;
  }
  if (gDisplay == nullptr) gDisplay = OpenTrappedXConnection(nullptr, &gLost, &gErrors);
  return gDisplay;
}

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
    if (!on && timeout > 0) gSaverTimeout = timeout;
    XSetScreenSaver(d, on ? gSaverTimeout : 0, interval, blanking, exposures);
    return true;
  }
  bool enabled = false;
  CARD16 standby = 0, suspend = 0, off = 0;
  if (!DpmsState(d, &enabled, &standby, &suspend, &off)) return !on;  // nothing to switch off
  if (action == SPI_SETLOWPOWERACTIVE) {
    if (!on) {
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
  Display* d = Connection();
  if (d == nullptr) return false;
  gErrors = 0;
  bool done = false;
  if (isGet) {
    int32_t value = 0;
    done = Get(d, action, &value);
    if (done) std::memcpy(pvParam, &value, sizeof(value));
  } else {
    done = Set(d, action, uiParam != 0);
  }
  XSync(d, False);
  return done && gErrors == 0 && !gLost;
}

uint32_t SetThreadExecutionState(uint32_t flags) {
  const uint32_t previous = tExecutionState;
  tExecutionState = flags;
  if ((flags & ES_CONTINUOUS) && (flags & ES_DISPLAY_REQUIRED)) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (Display* d = Connection()) {
      XResetScreenSaver(d);
      XSync(d, False);
    }
  }
  return previous;
}

}  // namespace lwos
