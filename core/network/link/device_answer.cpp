/*
 * Decodes a device-parameter answer in place, checking sizes before it hands out pointers. Those
 * pointers lead into the payload, which must outlive their use.
 */
#include "core/network/link/device_answer.h"

#include <algorithm>
#include <cstring>

namespace LWRunTimeEnvironement {

int ReadDeviceAnswer(const uint8_t* payload, uint32_t size, int32_t result, SLWDeviceAnswer* read) {
  *read = SLWDeviceAnswer{};
  constexpr uint32_t kHeader = 296;
  constexpr uint32_t kLengthAt = 292;
  constexpr uint32_t kAgentAt = 264;
  constexpr uint32_t kCountAt = 396;
  constexpr uint32_t kEntriesAt = 400;
  constexpr uint32_t kEntrySize = 512;
  constexpr int32_t kContent = 8;
  if (payload == nullptr || size < kHeader) return 0;
  auto word = [payload](uint32_t at) {
    int32_t value = 0;
    std::memcpy(&value, payload + at, sizeof value);
    return value;
  };
  // The sum is taken in 64 bits: a claimed length of 0xFFFFFFFF plus 296 would wrap to 295 in 32
  // bits and pass.
  if (uint64_t{size} < uint64_t{static_cast<uint32_t>(word(kLengthAt))} + kHeader) return -1;
  read->kind = word(0);
  read->agent = word(kAgentAt);
  read->writeFile = word(272);
  read->replace = word(276);
  if (result != 0) return 1;
  read->dataSize = static_cast<uint32_t>(word(kLengthAt));
  if (read->dataSize > 0) read->data = payload + kHeader;
  if (read->kind != kContent || size < kEntriesAt) return 1;
  const int32_t count = word(kCountAt);
  // A negative count becomes 0, and a large one is cut to the whole entries present: 1500 bytes
  // hold (1500 - 400) / 512 = 2.
  read->count = std::min(static_cast<uint32_t>(std::max(count, 0)), (size - kEntriesAt) / kEntrySize);
  if (read->count > 0) read->entries = payload + kEntriesAt;
  return 1;
}

}  // namespace LWRunTimeEnvironement
