#pragma once
// Small request records: the header in front of a request to another core, and the request that
// reads or writes a data-set channel through a link.
#include <cstddef>
#include <cstdint>

namespace lw {

// Request code of a header that no sender has set yet.
inline constexpr int32_t kRemoteMsgDefaultCode = 20;

// Precedes the payload of a request sent to another core; the payload follows it directly.
struct SLWRemoteMsgHeader {
  int32_t iWord0;
  int32_t iIndex[3];  // -1; senders set the first
  int32_t requestCode;
  int32_t iWord5;
  uint8_t reserved[16];
  int32_t bPayload;  // senders set 1
  int32_t payloadSize;

  SLWRemoteMsgHeader() { Reset(); }
  // Word 0, indices -1, code 20, the rest 0.
  void Reset();
};
static_assert(sizeof(SLWRemoteMsgHeader) == 48);
static_assert(offsetof(SLWRemoteMsgHeader, requestCode) == 16);
static_assert(offsetof(SLWRemoteMsgHeader, bPayload) == 40);
static_assert(offsetof(SLWRemoteMsgHeader, payloadSize) == 44);

// A channel read or write handed to a data set through a link.
struct SLWChannelRequest {
  int32_t tKind = 0;
  int32_t processKind = 39;  // none
  int32_t iIndex0 = -1;
  int32_t iIndex1 = -1;
  int32_t channel = 0;
  uint32_t bufferSize = 0;
  void* buffer = nullptr;
};
static_assert(offsetof(SLWChannelRequest, buffer) == 24);

}  // namespace lw
