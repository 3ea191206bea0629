// A core's answer to a device-parameter request: the first input byte is the answer's result
// word, the rest the payload. What is read stays inside the payload: the header's claimed data
// inside it, every entry whole, the data it claims inside the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/network/link/device_answer.h"

namespace lwr = LWRunTimeEnvironement;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
  const int32_t result = data[0] & 1;
  // A copy of its own size: a read past its end is seen.
  const std::vector<uint8_t> payload(data + 1, data + size);
  const auto bytes = static_cast<uint32_t>(payload.size());
  lwr::SLWDeviceAnswer read;
  const int got = lwr::ReadDeviceAnswer(payload.data(), bytes, result, &read);
  if (got != 1 && (read.entries != nullptr || read.count != 0)) std::abort();
  if (got == 1 && read.count > 0) {
    if (read.entries == nullptr || result != 0) std::abort();
    const uint64_t end = static_cast<uint64_t>(read.entries - payload.data()) + uint64_t{read.count} * 512;
    if (end > bytes) std::abort();
    volatile uint8_t last = read.entries[read.count * 512 - 1];
    (void)last;
  }
  if (read.data != nullptr) {
    if (got != 1 || result != 0 || read.dataSize == 0) std::abort();
    const uint64_t end = static_cast<uint64_t>(read.data - payload.data()) + read.dataSize;
    if (end > bytes) std::abort();
    volatile uint8_t last = read.data[read.dataSize - 1];
    (void)last;
  }
  return 0;
}
