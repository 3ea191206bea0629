#pragma once
// A controller's side of a core-to-core link made by hand on loopback: the hello said, then one
// request at a time, each read back whole.
#include <cstdint>
#include <cstring>

#include "core/network/link/nci_intake.h"
#include "core/network/link/nci_message.h"
#include "core/network/services/net_test_support.h"
#include "core/network/transport/net_handler.h"

namespace lw::nettest {

// A connection to the NCI port that has said hello as the controller of that name and was
// answered 0; -1 otherwise.
inline int RawNciHello(uint16_t port, const char* name = "127.0.0.1") {
  int fd = ConnectLoopback(SOCK_STREAM, port);
  if (fd < 0) return -1;
  SLWArray<uint8_t> hello;
  BuildNciReply(&hello, name, kNciHello, 2, kNciRequestStatus, kNciHelloPayloadSize);
  WriteNciHelloPayload(hello.data + kNciHeaderSize);
  SendAll(&fd, hello.data, static_cast<size_t>(hello.count), 5);
  SLWArray<uint8_t> answer;
  uint8_t buffer[256];
  int err = 0;
  SLWNciHeader h;
  if (ReceiveNciMessage(&answer, 10, &fd, 1, buffer, sizeof buffer, &err, 10) != 1 ||
      !ReadNciHeader(answer, &h) || h.status != 0) {
    CloseSocketHandle(&fd);
  }
  return fd;
}

// One request of that code and payload; the reply's status, or -1 when none came whole within
// the (generous) time-out.
inline int RawNciRequest(int fd, int32_t code, uint32_t id, const void* payload, uint32_t size) {
  SLWArray<uint8_t> request;
  if (BuildNciReply(&request, "127.0.0.1", code, id, kNciRequestStatus, size) != 1) return -1;
  if (size > 0) std::memcpy(request.data + kNciHeaderSize, payload, size);
  if (SendAll(&fd, request.data, static_cast<size_t>(request.count), 30) !=
      static_cast<size_t>(request.count)) {
    return -1;
  }
  SLWArray<uint8_t> answer;
  uint8_t buffer[4096];
  int err = 0;
  SLWNciHeader h;
  if (ReceiveNciMessage(&answer, 60, &fd, 1, buffer, sizeof buffer, &err, 60) != 1 ||
      !ReadNciHeader(answer, &h) || h.requestId != id) {
    return -1;
  }
  return h.status;
}

}  // namespace lw::nettest
