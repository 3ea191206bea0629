#pragma once
// Option records of the servers and the serial information display, and the process-wide
// instances the options loader fills. The loader switches a server or the display off when
// IsValid of its record fails after its section was read.
#include <cstdint>

#include "core/runtime/records/net_handler_param.h"

namespace lw {

// RuntimeOptions/Network/NCI.
struct SLWNciParam {
  int32_t uidCore = -1;  // taken from the options' uidCore
  uint32_t tmWaitIntern = 15000;
  uint32_t tmWaitNetwork = 15000;
  uint32_t tmWaitForCore = 5000;
  uint32_t tmCyclicWait = 2000;
  uint32_t bigDataRate = 0;
  uint32_t qRecvBuffer = 0;
  char hostName[72] = {};  // address to bind (multibyte); empty: one of this PC
  uint16_t port = 0;
  uint16_t NIIport = 0;

  void SetDefaults() { *this = SLWNciParam{}; }
  // 1 when uidCore >= 0 and both ports and all four time-outs are non-zero, else 0.
  int IsValid() const;
};

// RuntimeOptions/OutputDevices/SerialInfoLCD: the port settings of the serial information
// display (the settings part of the display's port record).
struct SLWSerialPortParam {
  char port[72] = {};  // port name
  uint32_t baudRate = 19200;
  uint8_t dataBits = 8;
  uint8_t parity = 0;      // none
  uint8_t stopBits = 0;    // one stop bit
  int32_t rtsControl = 0;  // disabled
  uint32_t tmOutRead = 1000;

  void SetDefaults() { *this = SLWSerialPortParam{}; }
  // 1 when a port name is set and baud rate and data bits are not 0, else 0.
  int IsValid() const;
};
static_assert(sizeof(SLWSerialPortParam) == 88);

// RuntimeOptions/Network/RemoteControl (UDP form).
extern SLWNetHandlerParam GlobalRemoteControlParam;
// RuntimeOptions/Network/NBI (kind 3); holds its defaults from library load on.
extern SLWNetHandlerParam GlobalNbiParam;
// RuntimeOptions/Network/RC_HTTP (TCP form).
extern SLWNetHandlerParam GlobalRcHttpParam;
extern SLWNciParam GlobalNciParam;
extern SLWSerialPortParam GlobalSerialInfoLcdParam;

}  // namespace lw
