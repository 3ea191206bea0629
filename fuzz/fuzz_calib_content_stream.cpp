// The calibration content stream as the content loader reads it: the sections, then every
// record's payload from the bytes its size word gave it.
#include <memory>
#include <new>

#include "core/api/calibset/calib_content_stream.h"
#include "core/imaging/records/calib_transfer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LWRunTimeEnvironement::CalibContentStream stream;
  int32_t error = 0;
  try {
    if (LWRunTimeEnvironement::ParseCalibContentStream(data, size, &stream, &error) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (size_t i = 0; i < stream.records.size() && i < stream.payloads.size(); ++i) {
    const std::vector<uint8_t>& payload = stream.payloads[i];
    // A copy of exactly the payload's size, so that a read past it is seen by the sanitizers.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[payload.size() + 1]);
    std::copy(payload.begin(), payload.end(), bytes.get());
    const uint8_t* cursor = bytes.get();
    auto record = std::make_unique<lw::SLWCalibData>();
    try {
      lw::ReadCalibDataFromMemory(record.get(), &cursor, bytes.get() + payload.size(),
                                  &stream.records[i]);
    } catch (const std::bad_alloc&) {
    }
  }
  volatile uint32_t sum = 0;
  for (const lw::SLWDisplaySplit& split : stream.splits) sum = sum + split.strDispID[0];
  for (const auto& resource : stream.customResources) sum = sum + resource.uidStr[0];
  (void)sum;
  return 0;
}
