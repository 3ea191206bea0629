/*
 * Opens a controller's link: the first message is read into the context's scratch array, checked
 * as a hello, and its socket offered to the network services as a new receiver. The same payload
 * writer serves a sender's hello and the check, which compares a peer's platform text with this
 * core's own. Whatever the outcome, a reply header is left in the context, and closeFlag tells the
 * caller whether the connection is still its to close.
 */
#include "core/network/link/nci_intake.h"

#include <cstring>

#include "core/api/core_runtime.h"
#include "core/api/startup/frontend_exports.h"
#include "core/network/link/nci_message.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

constexpr int kErrVersion = 8;
constexpr uint32_t kPlatformTagUnits = 32;

}  // namespace

void WriteNciHelloPayload(uint8_t* payload) {
  // The zeros also supply the word at offset 8 and the end of the text.
  std::memset(payload, 0, kNciHelloPayloadSize);
  PutNciWord(payload, kNciInterfaceMajor);
  PutNciWord(payload + 4, kNciInterfaceMinor);
  PutNciWord(payload + 12, kNciBuildNumber);
  char tag[kPlatformTagUnits] = {};
  LWGetCorePlatformTagStringA(tag, sizeof tag);
  // Stops at 31 units, so the last of the 32 stays zero and the text is terminated even when the
  // tag is cut.
  for (uint32_t i = 0; i + 1 < kPlatformTagUnits && tag[i] != '\0'; ++i) {
    // Through unsigned char, a byte such as 0xE9 becomes 0x00E9; a signed char would widen to
    // 0xFFE9.
    const char16_t unit = static_cast<unsigned char>(tag[i]);
    std::memcpy(payload + 16 + 2 * i, &unit, sizeof unit);
  }
}

int CheckNciHello(const uint8_t* message, uint32_t size) {
  SLWNciHeader header;
  if (!ReadNciHeader(message, size, &header) || header.code != kNciHello) return kErrNotSupported;
  // 172 is the 92-byte header plus the 80-byte payload, so past this line every offset read below
  // lies inside the message.
  if (size < kNciCheckedHelloSize) return kErrNone;
  const uint8_t* payload = message + kNciHeaderSize;
  if (NciWordAt(payload) != kNciInterfaceMajor || NciWordAt(payload + 4) != kNciInterfaceMinor) {
    return kErrVersion;
  }
  // The build number at offset 12 is not compared: another build of the same interface version and
  // platform is accepted.
  uint8_t own[kNciHelloPayloadSize];
  WriteNciHelloPayload(own);
  // The platform text, compared up to its terminator (the 32 units end the field).
  for (uint32_t i = 0; i < kPlatformTagUnits; ++i) {
    char16_t theirs;
    char16_t mine;
    std::memcpy(&theirs, payload + 16 + 2 * i, sizeof theirs);
    std::memcpy(&mine, own + 16 + 2 * i, sizeof mine);
    if (theirs != mine) return kErrVersion;
    if (mine == u'\0') break;
  }
  return kErrNone;
}

int NciConnectionIntake(int* closeFlag, SLWNetConnContext* context) {
  // Closing is the default; only the branches where the socket has passed to a receiver take it
  // back.
  if (closeFlag != nullptr) *closeFlag = 1;
  if (context == nullptr) return 0;
  auto* runtime = static_cast<SLWCoreRuntime*>(context->owner);
  const char* own = context->hostText != nullptr ? context->hostText : "";
  SLWArray<uint8_t>& message = context->scratch;
  int err = 0;
  const int read =
      ReceiveNciMessage(&message, context->ioTimeout, context->socket, 1, context->buffer,
                        context->bufferSize, &err, context->ioTimeout);
  SLWNciHeader header;
  if (read != 1 || !ReadNciHeader(message, &header)) {
    message.Reserve(0, false);
    BuildNciReplyHeader(&context->reply, own, kNciUnknownCode, 0, err);
    return 1;
  }
  err = CheckNciHello(message.data, static_cast<uint32_t>(message.count));
  if (err == kErrNone && runtime == nullptr) err = kErrBadArgument;
  if (err == kErrNone) {
    SLWNetHandlerParam record = SLWNetHandlerParam::NciReceiverDefaults();
    record.pOwner = runtime;
    record.tmWaitForNTH = context->lockTimeout;
    record.tmWaitIO = net_detail::TimeoutMs(context->ioTimeout);
    record.tmWaitForCore = context->wait1;
    record.tmWaitCoreReply = context->wait2;
    record.port = GlobalNciParam.port;
    record.qRecvBuffer = static_cast<int32_t>(GlobalNciParam.qRecvBuffer);
    // The name comes from the peer and may fill its field, so it is terminated before it is used
    // as a string.
    header.sender[sizeof header.sender - 1] = '\0';
    // Receivers whose end is still queued go first, so that a controller that comes back finds
    // its old receiver gone.
    if (lwos::HWND window =
            SLWNetworkServices::GetWindow(&runtime->networkServices, context->lockTimeout);
        window != nullptr) {
      // Sent, not posted: the call returns only after the window has handled it, so the release
      // comes before the new receiver is added.
      lwos::SendMessage(window, WM_LW_RELEASE_HANDLER, 1, 0);
    }
    if (runtime->networkServices.AddControllerReceiver(context->socket, header.sender, record, &err,
                                                       context->lockTimeout) == kStatusDone &&
        err == kErrNone) {
      if (closeFlag != nullptr) *closeFlag = 0;
    } else if (*context->socket == kNoSocket) {
      // The receiver that took the connection is gone with it.
      if (closeFlag != nullptr) *closeFlag = 0;
    }
  }
  // The header was copied out of the message, so its code and id are still valid for the reply.
  message.Reserve(0, false);
  BuildNciReplyHeader(&context->reply, own, header.code, header.requestId, err);
  return 1;
}

}  // namespace lw
