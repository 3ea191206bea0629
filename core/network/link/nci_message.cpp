#include "core/network/link/nci_message.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/network/transport/net_handler.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

constexpr uint32_t kHeaderOnlyCount = kNciHeaderSize + 1;
// A remaining time-out below this ends a read before its next receive.
constexpr double kLeastTimeout = 0.0000001;

void WriteHeader(uint8_t* at, const char* sender, int32_t code, uint32_t requestId, int32_t status,
                 uint32_t total) {
  SLWNciHeader header;
  header.totalSize = total;
  header.requestId = requestId;
  header.code = code;
  header.status = status;
  if (sender != nullptr) {
    const size_t length = strnlen(sender, kNciSenderSize - 1);
    std::memcpy(header.sender, sender, length);
  }
  std::memcpy(at, &header, sizeof header);
}

// Room for n bytes in the array keeping its contents; growth at least doubles the room so that a
// message read in many pieces is not copied once per piece.
bool RoomFor(SLWArray<uint8_t>* message, uint64_t n, uint64_t most) {
  if (n <= message->capacity) return true;
  const uint64_t doubled = uint64_t{message->capacity} * 2;
  const uint64_t room = std::min<uint64_t>(std::max(n, doubled), std::max(n, most));
  if (room > UINT32_MAX) return false;
  return message->Reserve(static_cast<uint32_t>(room), true) == 1;
}

}  // namespace

bool ReadNciHeader(const uint8_t* message, size_t size, SLWNciHeader* header) {
  if (message == nullptr || size < kNciHeaderSize) return false;
  std::memcpy(header, message, sizeof *header);
  return true;
}

bool ReadNciHeader(const SLWArray<uint8_t>& message, SLWNciHeader* header) {
  return message.count > 0 &&
         ReadNciHeader(message.data, static_cast<size_t>(message.count), header);
}

void StampNciHeader(SLWArray<uint8_t>* message, uint32_t requestId, const char* sender) {
  if (message->count < static_cast<int32_t>(kNciHeaderSize)) return;
  SLWNciHeader header;
  ReadNciHeader(*message, &header);
  header.requestId = requestId;
  std::memset(header.sender, 0, sizeof header.sender);
  if (sender != nullptr) std::memcpy(header.sender, sender, strnlen(sender, kNciSenderSize - 1));
  std::memcpy(message->data, &header, sizeof header);
}

const uint8_t* NciPayload(const SLWArray<uint8_t>& message) {
  return NciPayloadSize(message) > 0 ? message.data + kNciHeaderSize : nullptr;
}

uint32_t NciPayloadSize(const SLWArray<uint8_t>& message) {
  return message.count > static_cast<int32_t>(kNciHeaderSize)
             ? static_cast<uint32_t>(message.count) - kNciHeaderSize
             : 0;
}

int BuildNciHeaderOnly(SLWArray<uint8_t>* message, const char* sender, int32_t code,
                       uint32_t requestId, int32_t status) {
  if (message == nullptr) return 0;
  if (message->capacity < kHeaderOnlyCount && message->Reserve(kHeaderOnlyCount, false) != 1) {
    return 0;
  }
  WriteHeader(message->data, sender, code, requestId, status, kNciHeaderSize);
  message->data[kNciHeaderSize] = 0;
  message->count = static_cast<int32_t>(kHeaderOnlyCount);
  return 1;
}

int BuildNciReplyHeader(SLWArray<uint8_t>* message, const char* sender, int32_t code,
                        uint32_t requestId, int32_t status) {
  const bool known = code >= kNciHello && code <= kNciLastCode;
  return BuildNciHeaderOnly(message, sender, known ? code : kNciUnknownCode, requestId, status);
}

int BuildNciReply(SLWArray<uint8_t>* message, const char* sender, int32_t code, uint32_t requestId,
                  int32_t status, uint32_t payloadSize) {
  if (message == nullptr || payloadSize > kNciMostMessageSize - kNciHeaderSize) return 0;
  const uint32_t total = kNciHeaderSize + payloadSize;
  if (message->capacity < total && message->Reserve(total, false) != 1) return 0;
  WriteHeader(message->data, sender, code, requestId, status, total);
  std::memset(message->data + kNciHeaderSize, 0, payloadSize);
  message->count = static_cast<int32_t>(total);
  return 1;
}

int AppendNciPayload(SLWArray<uint8_t>* message, const void* bytes, uint32_t size) {
  if (message == nullptr || message->count < static_cast<int32_t>(kNciHeaderSize)) return 0;
  // A header-only message carries its extra zero byte, which a payload replaces.
  SLWNciHeader header;
  ReadNciHeader(*message, &header);
  const uint64_t held = header.totalSize;
  const uint64_t total = held + size;
  if (held < kNciHeaderSize || held > static_cast<uint64_t>(message->count) ||
      total > kNciMostMessageSize || !RoomFor(message, total, total)) {
    return 0;
  }
  if (size > 0 && bytes != nullptr) std::memcpy(message->data + held, bytes, size);
  if (size > 0 && bytes == nullptr) std::memset(message->data + held, 0, size);
  header.totalSize = static_cast<uint32_t>(total);
  std::memcpy(message->data, &header, sizeof header);
  message->count = static_cast<int32_t>(total);
  return 1;
}

void CutNciToHeader(SLWArray<uint8_t>* message, int32_t status) {
  if (message == nullptr || message->count < static_cast<int32_t>(kNciHeaderSize)) return;
  SLWNciHeader header;
  ReadNciHeader(*message, &header);
  header.totalSize = kNciHeaderSize;
  header.status = status;
  std::memcpy(message->data, &header, sizeof header);
  message->count = static_cast<int32_t>(kNciHeaderSize);
}

int ReceiveNciMessage(SLWArray<uint8_t>* message, double firstTimeout, const int* socket, int mode,
                      uint8_t* buffer, int32_t bufferSize, int* err, double timeout,
                      lwos::HANDLE stop, bool* closed, lwos::HANDLE alsoStop) {
  auto end = [&](int e, int result) {
    if (err != nullptr) *err = e;
    return result;
  };
  if (closed != nullptr) *closed = false;
  if (mode != 0 && mode != 1) return end(kNetErrBadType, 0);
  if (message == nullptr || buffer == nullptr || bufferSize <= 0) return end(kNetErrMemory, 0);
  message->count = 0;
  const bool infinite = !(timeout < kNoSocketTimeout);
  double remaining = firstTimeout;
  bool first = true;
  uint64_t total = kNciHeaderSize;
  bool headerChecked = false;
  while (static_cast<uint64_t>(message->count) < total) {
    if (remaining < kLeastTimeout) return end(kNetErrTimeout, 0);
    const uint32_t before = lwos::GetTickCount();
    const int ready = WaitSocketReadable(socket, remaining, stop, alsoStop);
    if (ready != 1) {
      const bool stoppable = stop != nullptr || alsoStop != nullptr;
      return end(ready == 0 || stoppable ? kNetErrTimeout : kNetErrReceive, 0);
    }
    const uint64_t want =
        std::min<uint64_t>(static_cast<uint64_t>(bufferSize), total - message->count);
    ssize_t n;
    do {
      n = ::recv(*socket, buffer, static_cast<size_t>(want), 0);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
      if (closed != nullptr) *closed = true;
      return end(kNetErrTimeout, 0);
    }
    if (n < 0) return end(kNetErrReceive, 0);
    const uint64_t held = static_cast<uint64_t>(message->count) + static_cast<uint64_t>(n);
    if (!RoomFor(message, held + 5, headerChecked ? total : kNciHeaderSize + 5)) {
      return end(kNetErrMemory, 0);
    }
    std::memcpy(message->data + message->count, buffer, static_cast<size_t>(n));
    message->count = static_cast<int32_t>(held);
    if (!headerChecked && held >= kNciHeaderSize) {
      SLWNciHeader header;
      ReadNciHeader(*message, &header);
      // Sizes are checked before the rest is read: a message that claims more than it may is
      // refused with nothing of it kept. One that claims less than its own header is complete
      // with the header (no payload).
      if (header.headerSize != kNciHeaderSize || header.totalSize > kNciMostMessageSize) {
        message->count = 0;
        return end(kNetErrReceive, 0);
      }
      total = std::max<uint64_t>(header.totalSize, kNciHeaderSize);
      headerChecked = true;
    }
    if (first) {
      remaining = timeout;
      first = false;
    } else if (!infinite) {
      remaining -= (lwos::GetTickCount() - before) / 1000.0;
    }
  }
  return end(kNetErrNone, 1);
}

}  // namespace lw
