// Bytes a client sends to the HTTP control port, or a command datagram: the request head and
// header fields, the body, the command-language tokens of the target and the answer the
// control server writes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/network/http/http_calib_requests.h"
#include "core/network/http/http_server.h"
#include "core/network/services/network_services.h"

namespace {

// Stands in for the core behind the control server: registries are null, the calibration list is
// empty and actions return fixed results. Each input first goes through the query and multipart
// splitters alone, then over a socket pair into HandleHttpConnection, and a short one ending in a
// line feed goes there once more as a datagram. The entry point keeps one static instance, so the
// services object here outlives a single input.
class FuzzCore : public lw::SLWHttpCoreAccess {
 public:
  int32_t CoreId(uint32_t) override { return 0; }
  lw::SLWNetworkServices* Services() override { return &services; }
  LWRunTimeEnvironement::SLWDataSetRegistry* DataSets() override { return nullptr; }
  LWRunTimeEnvironement::SLWAgentRegistry* Agents() override { return nullptr; }
  LWRunTimeEnvironement::SLWDeviceAgentRegistry* DeviceAgents() override { return nullptr; }
  LWRunTimeEnvironement::CLWAgent* Reader() override { return nullptr; }
  int ReadCalibrations(std::vector<lw::SLWHttpCalibRow>* rows, int* err, uint32_t) override {
    rows->clear();
    *err = 0;
    return 1;
  }
  int AppendLog(const char* text, uint32_t) override {
    // Logging an empty text counts as a failure of the code under test, so callers must pass at
    // least one character.
    if (std::strlen(text) == 0) std::abort();
    return 1;
  }
  int DataExchangeFolder(char* buffer, size_t, uint32_t) override {
    // The buffer is made an empty string although the call reports 0, so a caller that reads it
    // regardless finds a terminator.
    buffer[0] = '\0';
    return 0;
  }
  int OpenRemoteDesktopShortcut(int* err) override {
    *err = 37;
    return 0;
  }
  bool PostBehaviourRequest(LWRunTimeEnvironement::SLWUMA_BehaviourRequest*, bool,
                            uint32_t) override {
    return true;
  }
  int SetPresentation(bool, bool, uint32_t) override { return 1; }
  bool PostFrontendNotice(lw::ELWFrontendNotice, uint32_t) override { return true; }
  bool SetDefaultCalibFileName(const char*, uint32_t) override { return true; }
  bool LastCalibSetPath(char* buffer, size_t, uint32_t) override {
    buffer[0] = '\0';
    return true;
  }
  // Nothing a fuzz input does may stop the machine.
  bool ShutdownSystem(bool, const char*) override { return false; }
  lw::SLWNetworkServices services;
};

// Walks the bytes as a query, as the pages do.
void WalkQuery(const uint8_t* data, size_t size, char separator) {
  const char* cursor = reinterpret_cast<const char*>(data);
  const char* end = cursor + size;
  while (cursor < end) {
    const char* value = nullptr;
    const char* tokenEnd = nullptr;
    lw::NextUrlToken(&value, &tokenEnd, cursor, end, separator);
    if (tokenEnd == nullptr || tokenEnd < cursor || tokenEnd > end) std::abort();
    // A token may come without a value; a null pointer is accepted, while any other must lie
    // between the token's start and its end, both included.
    if (value != nullptr && (value < cursor || value > tokenEnd)) std::abort();
    // As tokenEnd is never before cursor, each round moves on by at least one byte. The loop
    // therefore ends even on a run of empty tokens.
    cursor = tokenEnd + 1;
  }
}

}  // namespace

// Splits the bytes as a multipart body with a short boundary; every part lies inside them.
void SplitParts(const uint8_t* data, size_t size) {
  const char* body = reinterpret_cast<const char*>(data);
  std::vector<lw::SLWMultipartPart> parts;
  lw::SplitMultipartBody(body, size, &parts, "XyZ", 3);
  auto inside = [&](const char* p, int32_t n) {
    // A null pointer passes whatever its length, as a field the part does not have. A range may
    // end exactly at the end of the body, so an empty one there is fine.
    return p == nullptr || (p >= body && n >= 0 && p + n <= body + size);
  };
  for (const lw::SLWMultipartPart& part : parts) {
    if (!inside(part.data, part.dataLength) || !inside(part.fieldName, part.fieldNameLength) ||
        !inside(part.fileName, part.fileNameLength) ||
        !inside(part.contentTypeText, part.contentTypeLength)) {
      std::abort();
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzCore core;
  WalkQuery(data, size, '&');
  WalkQuery(data, size, ';');
  SplitParts(data, size);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  // Both passes below borrow this one buffer, the datagram only after the connection has been
  // handled.
  std::unique_ptr<uint8_t[]> scratch(new uint8_t[lw::kConnScratchSize]);
  lw::SLWNetConnContext context;
  if (context.reply.Init() != 1 || context.scratch.Init() != 1 || context.request.Init() != 1) {
    std::abort();
  }
  context.owner = &core;
  context.buffer = scratch.get();
  context.bufferSize = lw::kConnScratchSize;
  context.socket = &pair[0];
  context.ioTimeout = 0.5;
  context.wait1 = 100;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::send(pair[1], data + written, size - written, MSG_DONTWAIT | MSG_NOSIGNAL);
    // Nothing reads the other end yet, so a blocking send could wait for ever. Once the socket's
    // buffer is full the rest is dropped, and the server sees a request cut short.
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::shutdown(pair[1], SHUT_WR);
  int closeFlag = 0;
  const int answer = lw::HandleHttpConnection(&closeFlag, &context);
  // Whatever the bytes were, the handler must ask for this connection to be closed.
  if (closeFlag != 1) std::abort();
  if (answer != 0) {
    // A nonzero answer promises a reply whose count includes its closing zero. The count is tested
    // first because an empty reply would be indexed at -1.
    if (context.reply.count < 1 || context.reply.data[context.reply.count - 1] != 0) std::abort();
  }
  ::close(pair[0]);
  ::close(pair[1]);

  // The same bytes as a datagram of the UDP receiver (no socket, the zero counted).
  if (size > 0 && size <= 2048 && data[size - 1] == '\n') {
    lw::SLWNetConnContext datagram;
    if (datagram.reply.Init() != 1 || datagram.scratch.Init() != 1 ||
        datagram.request.Init() != 1 ||
        datagram.request.Reserve(static_cast<uint32_t>(size) + 1, false) != 1) {
      std::abort();
    }
    std::memcpy(datagram.request.data, data, size);
    datagram.request.data[size] = 0;
    // The count takes in the zero, which is why size + 1 bytes were reserved: a 5-byte datagram
    // has its zero at index 5 and a count of 6.
    datagram.request.count = static_cast<int32_t>(size) + 1;
    datagram.owner = &core;
    datagram.buffer = scratch.get();
    datagram.bufferSize = lw::kConnScratchSize;
    // Neither the result nor closeFlag is checked for a datagram; this pass only has to run
    // through without a crash.
    lw::HandleHttpConnection(&closeFlag, &datagram);
  }
  return 0;
}
