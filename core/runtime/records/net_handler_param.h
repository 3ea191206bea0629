#pragma once
// Parameters of one network transport handler. The servers' records are option records (filled
// from the options file); each handler copies the record of its kind when it starts. The record
// lives in memory only, so the owner and callback words are real pointers.
#include <cstdint>

namespace lw {

struct SLWNetHandlerParam {
  int32_t kind = 0;  // 2 UDP remote-control receiver, 3 NBI server, 4 TCP listening server, 6 TCP
                     // connection to a remote core
  int32_t uidCore = 0;     // the core's id from the options; -1 none
  int32_t socketType = 0;  // 1 stream, 2 datagram
  uint16_t port = 0;       // 0xFFFF none
  char hostName[72] = {};
  uint32_t tmWaitForNTH = 0;  // the handler's own lock
  uint32_t tmWaitIO = 0;      // socket waits and replies
  int32_t bKeepAlive = 0;
  int32_t qRecvBuffer = 0;
  void* pOwner = nullptr;  // handed to the connection callback
  uint32_t tmWaitForCore = 0;
  // TCP forms (kinds 4 and 6) only:
  uint32_t tmWaitCoreReply = 0;
  int32_t bUseWaitingCoreRequests = 0;
  int32_t bEraseRTDataOnChange = 0;
  void* pConnCallback = nullptr;  // the connection callback, typed by the TCP acceptor
  // Core-to-core forms (kinds 6 and 7) only:
  char peerHost[72] = {};       // 6: the remote core's address ("host" or "host:port"); 7: the
                                // controller's name, also its address for the back channel
  void* pOwnerAgent = nullptr;  // 6: the agent that owns the link and gets its end message
  int* pSocket = nullptr;       // 7: the accepted connection the receiver takes over
  int32_t backChannelPort = 0;  // 7: the controller's NII port

  // Kind 2, datagram, uidCore -1, port 0xFFFF, no host, 15000/15000 ms, tmWaitForCore 1000.
  static constexpr SLWNetHandlerParam UdpReceiveDefaults() {
    SLWNetHandlerParam p;
    p.kind = 2;
    p.socketType = 2;
    p.uidCore = -1;
    p.port = 0xFFFF;
    p.tmWaitForNTH = 15000;
    p.tmWaitIO = 15000;
    p.tmWaitForCore = 1000;
    return p;
  }
  // As the UDP form with kind 3.
  static constexpr SLWNetHandlerParam NbiDefaults() {
    SLWNetHandlerParam p = UdpReceiveDefaults();
    p.kind = 3;
    return p;
  }
  // Kind 4, stream, uidCore -1, port 0xFFFF, no host, 15000/15000 ms, tmWaitForCore 5000, then
  // 2000, 1, 1 and no callback.
  static constexpr SLWNetHandlerParam TcpAcceptorDefaults() {
    SLWNetHandlerParam p;
    p.kind = 4;
    p.socketType = 1;
    p.uidCore = -1;
    p.port = 0xFFFF;
    p.tmWaitForNTH = 15000;
    p.tmWaitIO = 15000;
    p.tmWaitForCore = 5000;
    p.tmWaitCoreReply = 2000;
    p.bUseWaitingCoreRequests = 1;
    p.bEraseRTDataOnChange = 1;
    return p;
  }

  // The form of an outgoing TCP connection to a remote core: kind 6, stream, uidCore -1, port
  // 0xFFFF, no host, 15000/15000 ms, the three words after the time-outs 0, the core waits 5000
  // and 2000 ms, the flag 0 and no callback.
  static constexpr SLWNetHandlerParam TcpConnectorDefaults() {
    SLWNetHandlerParam p = TcpAcceptorDefaults();
    p.kind = 6;
    p.bUseWaitingCoreRequests = 0;
    p.bEraseRTDataOnChange = 0;
    return p;
  }

  // The receiver of a controller's link: kind 7 with the connector's values.
  static constexpr SLWNetHandlerParam NciReceiverDefaults() {
    SLWNetHandlerParam p = TcpConnectorDefaults();
    p.kind = 7;
    return p;
  }

  void SetUdpReceiveDefaults() { *this = UdpReceiveDefaults(); }
  void SetNbiDefaults() { *this = NbiDefaults(); }
  void SetTcpAcceptorDefaults() { *this = TcpAcceptorDefaults(); }
  void SetTcpConnectorDefaults() { *this = TcpConnectorDefaults(); }
  // The constructor form of the connector: the base values (kind 0, uidCore -1, datagram, port
  // 0xFFFF, no host, 15000/15000 ms, two words 0), then the connector's defaults over them.
  SLWNetHandlerParam* InitTcpConnector() {
    *this = SLWNetHandlerParam{};
    uidCore = -1;
    socketType = 2;
    port = 0xFFFF;
    tmWaitForNTH = 15000;
    tmWaitIO = 15000;
    SetTcpConnectorDefaults();
    return this;
  }

  // 1 when uidCore >= 0 and port > 0, else 0 (the unset port 0xFFFF counts as set).
  int IsValid() const { return uidCore >= 0 && port > 0 ? 1 : 0; }
};

}  // namespace lw
