// The additional calibration parameters (camera device, pattern block, camera mask).
#include "core/imaging/records/calib_records.h"
#include "fuzz/fuzz_support.h"

// Runs the same input through both readers of the parameters, first from memory, then through a
// file stream, each into a fresh record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    auto param = std::make_unique<lw::SLWAdditionalCalibParam>();
    const uint8_t* cursor = data;
    // The mask is used only after the reader has returned 1.
    if (lw::SLWAdditionalCalibParam::ReadFromMemory(param.get(), &cursor, data + size) == 1) {
      lw::fuzz::UseImage(&param->CamMask);
    }
  }
  lw::fuzz::InputStream stream(data, size);
  auto param = std::make_unique<lw::SLWAdditionalCalibParam>();
  lw::SLWAdditionalCalibParam::ReadFromFile(param.get(), stream.get());
  return 0;
}
