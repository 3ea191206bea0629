// What an export box answers: the reply line to the access code, then the verdict on the data
// connection, read from a connection the box closed after its bytes, and the upload's verdict.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/network/http/export_box_upload.h"
#include "core/network/transport/net_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // What fits into the connection's buffer at once: the box's side never waits.
  if (size > 65536) return 0;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  if (size > 0 && ::send(pair[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
  }
  ::shutdown(pair[1], SHUT_WR);
  static lw::SLWReplyBuffer reply;
  const int line = lw::ReadReplyLine(&reply, &pair[0], 1.0);
  if (reply.length > lw::kReplyBufferSize || reply.text[reply.length] != '\0') std::abort();
  if (line == 1 && (reply.length == 0 || reply.text[reply.length - 1] != '\n')) std::abort();
  const int flags = lw::ReadReplyStatus(&reply, &pair[0], 1.0);
  if (reply.length > lw::kReplyBufferSize) std::abort();
  int err = -1;
  const int verdict = lw::ExportBoxVerdict(flags, &err);
  if ((verdict == 1) != (err == 0)) std::abort();
  ::close(pair[0]);
  ::close(pair[1]);
  return 0;
}
