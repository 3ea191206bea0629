// A correction entry in both transfer forms: the one its change bits describe and the
// unconditional one of lists.
#include "core/imaging/records/calib_transfer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    auto entry = std::make_unique<lw::SLWMaskLayer>();
    const uint8_t* cursor = data;
    if (lw::ReadCorrectionEntry(&cursor, data + size, entry.get()) == 1) {
      lw::fuzz::UseImage(&entry->image);
    }
  }
  auto entry = std::make_unique<lw::SLWMaskLayer>();
  const uint8_t* cursor = data;
  if (lw::ReadCorrectionEntryFull(&cursor, data + size, entry.get()) == 1) {
    lw::fuzz::UseImage(&entry->image);
  }
  return 0;
}
