// A datagram on the UDP remote-control port: the intake that turns it into the request text of
// the connection handler, or drops it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/network/transport/udp_rc_receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWNetConnContext context;
  if (context.request.Init() != 1) return 0;
  const bool taken = lw::TakeCommandDatagram(data, size, &context);
  const bool wanted = size > 0 && size <= lw::kCommandDatagramSize && data[size - 1] == '\n';
  if (taken != wanted) std::abort();
  if (!taken) return 0;
  if (context.request.count != static_cast<int32_t>(size) + 1) std::abort();
  if (context.request.data[size] != 0) std::abort();
  if (std::memcmp(context.request.data, data, size) != 0) std::abort();
  // A second datagram into the same context, as the receiver's loop does.
  static const uint8_t kShort[] = "status\n";
  if (!lw::TakeCommandDatagram(kShort, sizeof kShort - 1, &context)) std::abort();
  if (context.request.count != static_cast<int32_t>(sizeof kShort)) std::abort();
  return 0;
}
