#include "core/runtime/records/server_params.h"

namespace lw {

// The records hold their defaults from the library's load: a core without an options file has
// no identity (-1) and reports the default port of each server.
constinit SLWNetHandlerParam GlobalRemoteControlParam = SLWNetHandlerParam::UdpReceiveDefaults();
constinit SLWNetHandlerParam GlobalNbiParam = SLWNetHandlerParam::NbiDefaults();
constinit SLWNetHandlerParam GlobalRcHttpParam = SLWNetHandlerParam::TcpAcceptorDefaults();
constinit SLWNciParam GlobalNciParam{};
constinit SLWSerialPortParam GlobalSerialInfoLcdParam{};

int SLWNciParam::IsValid() const {
  return uidCore >= 0 && port != 0 && NIIport != 0 && tmWaitIntern != 0 && tmWaitNetwork != 0 &&
                 tmWaitForCore != 0 && tmCyclicWait != 0
             ? 1
             : 0;
}

int SLWSerialPortParam::IsValid() const {
  return port[0] != '\0' && baudRate != 0 && dataBits != 0 ? 1 : 0;
}

}  // namespace lw
