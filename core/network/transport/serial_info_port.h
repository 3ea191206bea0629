#pragma once
// The port of the serial information display: a small text display on a serial line that the
// core holds open from LWInit to LWTerminate when the options name one. The core configures and
// holds the line; nothing is sent or received on it here.
#include <cstdint>

#include "core/runtime/records/server_params.h"

namespace lw {

inline constexpr int32_t kSerialPortRecordSize = 92;  // the open flag and the settings

struct SLWSerialLCDPort {
  int32_t bOpen = 0;            // 1 while the port is open
  SLWSerialPortParam settings;  // the settings in force while open, else the defaults
  int32_t sizeWord = kSerialPortRecordSize;
  int fd = -1;  // the line's descriptor, -1 when closed
  SLWSerialLCDPort* next = nullptr;
  SLWSerialLCDPort* previous = nullptr;

  SLWSerialLCDPort() = default;
  ~SLWSerialLCDPort() { Close(this); }
  SLWSerialLCDPort(const SLWSerialLCDPort&) = delete;
  SLWSerialLCDPort& operator=(const SLWSerialLCDPort&) = delete;

  // Opens and configures the line the setting names (speed, byte size, parity, stop bits and
  // the RTS mode: 0 low, 1 high, 2 hardware handshake). 0 without action for an incomplete
  // setting or an open port; 1 opened; -1 when the line cannot be opened or configured as asked
  // (no terminal, a speed or mode this system has no form for): the record is then closed.
  static int Open(SLWSerialLCDPort* port, const SLWSerialPortParam& setting);
  // Closes the line when open and restores the defaults.
  static void Close(SLWSerialLCDPort* port);
};
using SLWSerialPort = SLWSerialLCDPort;

}  // namespace lw
