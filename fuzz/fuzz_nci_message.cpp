// Bytes a peer core sends on an NCI link: the message reader, receive by receive through a small
// scratch buffer, with its size checks before anything is kept.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/network/link/nci_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  // Everything is sent and the writing side shut before the read, so a read never waits.
  const int room = 1 << 20;
  ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  const size_t sent = size < 200000 ? size : 200000;
  size_t written = 0;
  while (written < sent) {
    const ssize_t n = ::send(pair[1], data + written, sent - written, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::shutdown(pair[1], SHUT_WR);
  lw::SLWArray<uint8_t> message;
  uint8_t scratch[61];
  int err = -1;
  const int read =
      lw::ReceiveNciMessage(&message, 1, &pair[0], 1, scratch, sizeof scratch, &err, 1);
  lw::SLWNciHeader header;
  if (read == 1) {
    if (err != 0 || !lw::ReadNciHeader(message, &header)) std::abort();
    // A total below the header's size is complete with the header.
    const uint32_t total =
        header.totalSize < lw::kNciHeaderSize ? lw::kNciHeaderSize : header.totalSize;
    if (header.headerSize != lw::kNciHeaderSize || total > written ||
        static_cast<uint32_t>(message.count) != total) {
      std::abort();
    }
    if (std::memcmp(message.data, data, total) != 0) std::abort();
  } else if (err != 104 && err != 75) {
    std::abort();
  }
  // Nothing is ever sized by what a header announces beyond what arrived.
  if (message.capacity > 2 * written + 200) std::abort();
  ::close(pair[0]);
  ::close(pair[1]);
  return 0;
}
