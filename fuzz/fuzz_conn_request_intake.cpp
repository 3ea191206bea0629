// Bytes a peer sends on a connection of the TCP acceptor: the connection context's request
// intake, receive by receive through the worker's scratch buffer, and the cut of the request
// array after the connection.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/network/transport/tcp_acceptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  lw::SLWNetConnContext context;
  // A small scratch buffer, so that a request arrives in several receives.
  uint8_t scratch[97];
  context.buffer = scratch;
  context.bufferSize = sizeof scratch;
  context.socket = &pair[0];
  if (context.request.Init() != 1) std::abort();
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::send(pair[1], data + written, size - written, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) written += static_cast<size_t>(n);
    if (lw::ReceiveIntoRequest(&context, 0.0) < 0) std::abort();
  }
  ::shutdown(pair[1], SHUT_WR);
  for (int got; (got = lw::ReceiveIntoRequest(&context, 5.0)) != 0;) {
    if (got < 0) std::abort();
  }
  if (context.request.count != static_cast<int32_t>(size)) std::abort();
  if (size > 0 && std::memcmp(context.request.data, data, size) != 0) std::abort();
  if (context.request.data[size] != 0) std::abort();
  lw::BoundRequestArray(&context);
  if (context.request.count > lw::kRequestKeptBytes) std::abort();
  ::close(pair[0]);
  ::close(pair[1]);
  return 0;
}
