#pragma once
// The 92-byte header in front of every message between cores (all numbers 32-bit little-endian):
// the network services build and read it, and the runtime's shared helpers make the header-only
// request. It sits here, below both, so that the program has one definition of it.
#include <cstddef>
#include <cstdint>

namespace lw {

inline constexpr uint32_t kNciHeaderSize = 92;
inline constexpr uint32_t kNciSenderSize = 72;
// The status word of a request; a reply carries 0 or an error number there.
inline constexpr int32_t kNciRequestStatus = 113;

struct SLWNciHeader {
  uint32_t headerSize = kNciHeaderSize;
  uint32_t totalSize = kNciHeaderSize;  // 92 + payload size
  uint32_t requestId = 0;
  int32_t code = 0;
  int32_t status = kNciRequestStatus;
  char sender[kNciSenderSize] = {};
};
static_assert(sizeof(SLWNciHeader) == 92);
static_assert(offsetof(SLWNciHeader, totalSize) == 4);
static_assert(offsetof(SLWNciHeader, requestId) == 8);
static_assert(offsetof(SLWNciHeader, code) == 12);
static_assert(offsetof(SLWNciHeader, status) == 16);
static_assert(offsetof(SLWNciHeader, sender) == 20);

}  // namespace lw
