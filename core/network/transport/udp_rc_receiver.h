#pragma once
// The UDP remote-control receiver: each datagram carries one command line of the remote-control
// language ending in a newline, handed to the same connection handler that serves the HTTP
// control port, so that a command behaves the same by UDP and by TCP. Nothing is sent back.
#include <cstddef>
#include <cstdint>

#include "core/network/transport/net_handler.h"

namespace lw {

// The largest datagram taken; longer ones are dropped.
inline constexpr size_t kCommandDatagramSize = 2048;

// The connection handler of the remote-control port, installed by the HTTP control server
// (null: none, datagrams are then dropped). Returns the previous one.
SLWNetConnCallback SetRemoteControlConnHandler(SLWNetConnCallback handler);
SLWNetConnCallback RemoteControlConnHandler();

// The intake of one datagram: false (ignored) for an empty one, one longer than
// kCommandDatagramSize, one whose last byte is not '\n', or when the request array cannot
// grow; else the request array holds the bytes and a terminating zero.
bool TakeCommandDatagram(const uint8_t* bytes, size_t length, SLWNetConnContext* context);

class SLWOSS_NTH_UDP_RC_Recv : public SLWOSS_NTH_Base {
 public:
  // handler: the connection handler to call; null calls RemoteControlConnHandler().
  explicit SLWOSS_NTH_UDP_RC_Recv(SLWNetConnCallback handler = nullptr);
  ~SLWOSS_NTH_UDP_RC_Recv() override;

  // 0 with err 9 while running, 0 with err 5 without a record of kind 2, -1 with err 17 when the
  // lock is not had in time, else the base Start's result.
  int Start(const SLWNetHandlerParam* param, int* err) override;
  // -1 with err 17 when the lock is not had in time, else the base Stop's result.
  int Stop(uint32_t timeout, int* err) override;
  // Receives until stopped (exit code 7) or a receive error (75); 5 without an owner.
  int Run(uint32_t* exitCode) override;

  SLWNetHandlerParam param = SLWNetHandlerParam::UdpReceiveDefaults();

 protected:
  // A Linux socket bound to one unicast address receives no broadcast. Bound so, the receiver
  // also listens on the same port at its interface's subnet broadcast address and at the
  // limited broadcast address (taking from there only what arrived on that interface); each of
  // them is left off when it cannot be bound.
  void OnSocketBound(const SLWNetHandlerParam& record) override;

 private:
  void CloseBroadcastSockets();

  SLWNetConnCallback handler_;
  int subnetSocket_ = kNoSocket;
  int limitedSocket_ = kNoSocket;
  int interfaceIndex_ = 0;  // where the limited broadcasts taken arrive
};

}  // namespace lw
