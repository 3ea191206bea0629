// The transferable calibration that one core sends another.
#include "core/imaging/records/transfer_records.h"
#include "fuzz/fuzz_support.h"

// Reads one record from the bytes and, when the reader returns 1, puts both of its images through
// UseImage, which writes them back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto record = std::make_unique<lw::SLWTransferCalib>();
  const uint8_t* cursor = data;
  if (lw::SLWTransferCalib::ReadFromMemory(&cursor, record.get(), data + size) == 1) {
    lw::fuzz::UseImage(&record->image1);
    lw::fuzz::UseImage(&record->image2);
  }
  return 0;
}
