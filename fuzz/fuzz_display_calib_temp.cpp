// The per-display temporary file of the multi-projector calibration.
#include "core/imaging/records/transfer_records.h"
#include "fuzz/fuzz_support.h"

// Hands the reader the input as a file path. Only when it returns 1 are the record's images used,
// those of the array first and then image5.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto record = std::make_unique<lw::SLWDisplayCalibTemp>();
  if (lw::SLWDisplayCalibTemp::ReadFile(record.get(),
                                        lw::fuzz::InputFilePath(data, size).c_str()) == 1) {
    for (const lw::SLWImage& image : record->images) lw::fuzz::UseImage(&image);
    lw::fuzz::UseImage(&record->image5);
  }
  return 0;
}
