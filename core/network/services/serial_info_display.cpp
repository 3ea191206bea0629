// The network services' part in the start and stop of the serial information display.
#include "core/network/services/network_services.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/runtime_option_values.h"

namespace lw {

int SLWNetworkServices::OpenSerialInfoDisplay() {
  int32_t& use = GlobalRuntimeOptions.bUseSerialInfoLcd;
  if (use == 0) return 0;
  const bool locked = initialised == 1 && lock.Lock(true, kInfiniteTimeout) == kStatusDone;
  const int opened = SLWSerialLCDPort::Open(&serialInfoPort, GlobalSerialInfoLcdParam);
  if (locked) lock.Unlock();
  if (opened != 1) use = 0;
  return opened;
}

int SLWNetworkServices::CloseSerialInfoDisplay(uint32_t timeout, int* err) {
  if (err != nullptr) *err = 0;
  if (initialised != 1) {
    if (err != nullptr) *err = kErrNotInitialised;
    return 0;
  }
  if (GlobalRuntimeOptions.bUseSerialInfoLcd == 0) return 1;
  // The port is closed even when the lock cannot be had: the stop must not leave it open.
  const bool locked = lock.Lock(true, timeout) == kStatusDone;
  SLWSerialLCDPort::Close(&serialInfoPort);
  if (locked) lock.Unlock();
  return 1;
}

}  // namespace lw
