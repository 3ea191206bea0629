// A display mask: bitmap and definitions, from memory and from a stream.
#include "core/imaging/records/calib_records.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    lw::SLWMask mask;
    const uint8_t* cursor = data;
    if (lw::SLWMask::ReadFromMemory(&mask, &cursor, data + size) == 1) {
      lw::fuzz::UseImage(&mask.MaskBmp);
    }
  }
  lw::fuzz::InputStream stream(data, size);
  lw::SLWMask mask;
  lw::SLWMask::ReadFromFile(&mask, stream.get());
  return 0;
}
