// The grid file of a device's 3D-model measurement.
#include "core/imaging/records/transfer_records.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto record = std::make_unique<lw::SLW3DMeasureRecord>();
  lw::SLW3DMeasureRecord::ReadGridFile(record.get(), lw::fuzz::InputFilePath(data, size).c_str());
  return 0;
}
