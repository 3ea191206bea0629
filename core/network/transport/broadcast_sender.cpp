/*
 * Sends a notification as one UDP broadcast by checking arguments, option and port first and then
 * calling whichever sink the atomic pointer holds, by default one that opens a fresh socket for
 * the datagram.
 */
#include "core/network/transport/broadcast_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"

namespace lw {
namespace {

bool SendOnSocket(const void* bytes, uint32_t length, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int allow = 1;
  bool sent = false;
  // Linux refuses a send to the broadcast address with EACCES unless SO_BROADCAST was set on the
  // socket before.
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &allow, sizeof allow) == 0) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const ssize_t n =
        ::sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    sent = n == static_cast<ssize_t>(length);
  }
  ::close(fd);
  return sent;
}

std::atomic<BroadcastDatagramSink> gSink{&SendOnSocket};

}  // namespace

BroadcastDatagramSink SetBroadcastDatagramSink(BroadcastDatagramSink sink) {
  // Null is replaced before the exchange, so the pointer always holds a function and the sender
  // can call it unchecked.
  return gSink.exchange(sink != nullptr ? sink : &SendOnSocket);
}

int SendBroadcastNotification(const char* data, int length) {
  if (data == nullptr || length <= 0 || GlobalRuntimeOptions.bUseNbi == 0) return 0;
  const uint16_t port = GlobalNbiParam.port;
  if (port == 0 || port == 0xFFFF) return 0;
  return gSink.load()(data, static_cast<uint32_t>(length), port) ? 1 : 0;
}

}  // namespace lw
