#pragma once
// What a core answers to a device-parameter request (the network controller's request 23): read
// by the masters that ask a core for what its displays show.
#include <cstdint>

namespace LWRunTimeEnvironement {

// A core's answer to a device-parameter request (request 23): a 296-byte header {+0 kind, +264
// the agent asked, +292 the data's length} and the data; for what a presenter shows (kind 8)
// the data's entries count at payload offset 396 and its 512-byte entries from 400 on (none
// when the answer's result is not 0; only those the payload carries whole); for a core's
// output-device list (kind 6) the data is the list in its transfer form.
struct SLWDeviceAnswer {
  int32_t kind = 0;
  int32_t agent = -1;
  const uint8_t* entries = nullptr;
  uint32_t count = 0;
  // The header's devices-file word (+272) and replace word (+276), and the data (the length
  // +292 claims; none when the answer's result is not 0).
  int32_t writeFile = 0;
  int32_t replace = 0;
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
};
// 1 read; 0 a header cut short; -1 data shorter than the header claims.
int ReadDeviceAnswer(const uint8_t* payload, uint32_t size, int32_t result, SLWDeviceAnswer* read);

}  // namespace LWRunTimeEnvironement
