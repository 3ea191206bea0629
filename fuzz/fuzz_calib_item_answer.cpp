// A remote core's answer to a calibration-item request: the selector, the image head and the
// item's data, as the network controller hands it to the export task.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/export/task/remote_export_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWCalibItemAnswer answer;
  if (lw::ParseCalibItemAnswer(data, size, &answer) != 1) return 0;
  if (answer.dataSize != 0) {
    if (answer.data < data || answer.data + answer.dataSize != data + size) std::abort();
    if (answer.dataSize < static_cast<uint32_t>(answer.head.BytPerBm)) std::abort();
    // Every byte of the item is readable.
    uint8_t sum = 0;
    for (uint32_t i = 0; i < answer.dataSize; ++i) sum ^= answer.data[i];
    static volatile uint8_t sink = 0;
    sink = static_cast<uint8_t>(sink ^ sum);
  }
  return 0;
}
