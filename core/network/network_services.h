#pragma once
// The core's network services, as far as the start and stop of the core need them: their lock,
// the hidden window of kind 7 ("LWAREARCWATCHDOG") that the window thread creates with the
// services as creation parameter, and the host name with its IPv4 addresses. The servers join
// later; until then nothing is started and every server address is empty.
//
// Results follow the core's convention: 1 done, -2 failure (reason in the optional error word),
// or the lock's own result when the lock is not obtained.
#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/rw_lock.h"
#include "platform/os/types.h"

namespace lw {

inline constexpr uint32_t kHostNameSize = 1024;
inline constexpr uint32_t kHostAddressSize = 72;

struct SLWHostAddress {
  char text[kHostAddressSize];  // dotted IPv4 text
};

struct SLWNetworkServices {
  SLWRWLock lock;
  int32_t initialised = 0;  // 1 when the lock was created
  // The hidden network window, set by its procedure while it exists.
  lwos::HWND hiddenWindow = nullptr;
  char hostName[kHostNameSize] = {};
  SLWArray<SLWHostAddress> knownAddresses;

  // Creates the lock and installs the procedure of window-class kind 7.
  SLWNetworkServices();
  ~SLWNetworkServices();
  SLWNetworkServices(const SLWNetworkServices&) = delete;
  SLWNetworkServices& operator=(const SLWNetworkServices&) = delete;

  // Under the exclusive lock, drops what earlier runs left (handlers and pending lists; the
  // known addresses stay until collected again). -2 when not initialised, else the lock's
  // result or 1.
  int Reset(uint32_t timeout);

  // The host name and its IPv4 addresses into the known-address list (exclusive lock, infinite
  // wait). 1; -2 and an empty list when the name or its addresses cannot be had.
  int CollectHostAddresses();
  // Copies the host name (at most size characters with terminator). 1; -2 when not
  // initialised, nothing known or it does not fit (buffer emptied).
  int GetHostName(char* buffer, uint32_t size, uint32_t timeout);
  // Number of known addresses, 0 when none or not initialised.
  int32_t KnownAddressCount(uint32_t timeout);
  // Copies the index-th known address; -2 for an index outside the list.
  int GetKnownAddress(int32_t index, char* buffer, uint32_t size, uint32_t timeout);

  // The hidden window, read under the lock; null when there is none or the services are not
  // initialised.
  static lwos::HWND GetWindow(SLWNetworkServices* services, uint32_t timeout);
  // Stored by the window's procedure at creation and cleared at destruction.
  void SetWindow(lwos::HWND window);
};

// The procedure of the hidden network window (window-class kind 7).
lwos::LRESULT NetworkWatchdogWindowProc(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                        lwos::LPARAM lParam);

}  // namespace lw
