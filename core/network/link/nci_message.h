#pragma once
// The messages cores exchange with each other over TCP: a 92-byte header (all numbers 32-bit
// little-endian) followed by an optional payload, the two builders and the reader of one whole
// message. A link carries one request at a time and each request gets exactly one reply with the
// request's id and code.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime/base/array.h"
#include "core/runtime/records/nci_header.h"
#include "platform/os/types.h"

namespace lw {

// The 32-bit word at a byte of a message (at any alignment), and its writer.
inline int32_t NciWordAt(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
inline void PutNciWord(uint8_t* at, int32_t value) {
  std::memcpy(at, &value, sizeof value);
}

// A message larger than this is refused before anything of it is kept: the largest payloads
// (calibration items with their image planes) stay far below it.
inline constexpr uint32_t kNciMostMessageSize = 256u * 1024u * 1024u;

// Message codes of the main channel (the back channel uses code 2 for a notification).
enum ELWNciCode : int32_t {
  kNciHello = 1,
  kNciEndOfLink = 2,
  kNciListOutputDevices = 3,
  kNciListInputDevices = 4,
  kNciListProcesses = 5,
  kNciListInteractions = 6,
  kNciBehaviourRequest = 7,
  kNciReadInteractionData = 8,
  kNciWriteInteractionData = 9,
  kNciReadInteractionNotify = 10,
  kNciWriteInteractionNotify = 11,
  kNciLoadCalibSet = 12,
  kNciLoadExchangeFile = 13,
  kNciRunScript = 14,
  kNciListCompounds = 15,
  kNciReadCalibItem = 16,
  kNciChangeCompounds = 17,
  kNciListExchangeFiles = 18,
  kNciDeleteExchangeFile = 19,
  kNciShutDown = 20,
  kNciAgentMessage = 21,
  kNciProcessDescriptions = 22,
  kNciShowFrontend = 23,
  kNciDeviceFiles = 24,
  kNciPostAgentMessage = 25,
  // Written by the intake's replies for any code outside 1..25.
  kNciUnknownCode = 26,
};
inline constexpr int32_t kNciLastCode = kNciPostAgentMessage;

// SLWNciHeader: core/runtime/records/nci_header.h.

// The header of a message of at least 92 bytes (copied out: the bytes need not be aligned).
// false for a shorter message.
bool ReadNciHeader(const uint8_t* message, size_t size, SLWNciHeader* header);
bool ReadNciHeader(const SLWArray<uint8_t>& message, SLWNciHeader* header);
// Writes the request id and the sender name (at most 71 characters, zero-filled) into the header
// of a message of at least 92 bytes.
void StampNciHeader(SLWArray<uint8_t>* message, uint32_t requestId, const char* sender);
// The payload: the bytes after the header, and their number (0 for a header-only message).
const uint8_t* NciPayload(const SLWArray<uint8_t>& message);
uint32_t NciPayloadSize(const SLWArray<uint8_t>& message);

// Makes the array a header-only message (total size 92) with one extra zero byte, so that its
// count is 93: the acceptor's worker sends the count minus one. 1; 0 when the array cannot grow.
int BuildNciHeaderOnly(SLWArray<uint8_t>* message, const char* sender, int32_t code,
                       uint32_t requestId, int32_t status);
// BuildNciHeaderOnly with code 26 for a code outside 1..25: the answers of the connection
// intake and the controller's notification callback.
int BuildNciReplyHeader(SLWArray<uint8_t>* message, const char* sender, int32_t code,
                        uint32_t requestId, int32_t status);
// Makes the array a header of total size 92 + payloadSize followed by zeroed room for the payload
// (count = total size); the caller copies the payload in. 1; 0 when the array cannot grow or
// the size exceeds kNciMostMessageSize.
int BuildNciReply(SLWArray<uint8_t>* message, const char* sender, int32_t code, uint32_t requestId,
                  int32_t status, uint32_t payloadSize);
// Appends bytes to a built message and raises its total size word: 1, or 0 when it cannot grow.
int AppendNciPayload(SLWArray<uint8_t>* message, const void* bytes, uint32_t size);
// Cuts a message back to its header (total size 92) and sets its status.
void CutNciToHeader(SLWArray<uint8_t>* message, int32_t status);

// Reads one whole message from the socket into the array (emptied first). mode must be 0 or 1
// (else err 13, result 0). The first wait uses firstTimeout seconds, every further wait what is
// left of timeout seconds counted from the end of the first receive. 1 with err 0 when complete;
// 0 with err 104 (time-out, or the peer closed the connection), 75 (receive error, a header size
// other than 92 or a total size above kNciMostMessageSize: nothing of such a message is kept) or
// 43 (no memory). A total size below 92 is complete with the header alone. With a stop event (or
// alsoStop, a second one), a signalled event ends the read as a time-out. buffer/bufferSize: the
// scratch each receive goes through (at most bufferSize bytes a time). closed, when given, tells a
// peer's close (true) from a time-out, which both give err 104.
int ReceiveNciMessage(SLWArray<uint8_t>* message, double firstTimeout, const int* socket, int mode,
                      uint8_t* buffer, int32_t bufferSize, int* err, double timeout,
                      lwos::HANDLE stop = nullptr, bool* closed = nullptr,
                      lwos::HANDLE alsoStop = nullptr);

}  // namespace lw
