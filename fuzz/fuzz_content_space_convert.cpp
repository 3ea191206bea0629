// The content-space conversion (size, grid and camera image).
#include "core/imaging/records/calib_records.h"
#include "fuzz/fuzz_support.h"

// Parses the same bytes twice, from memory and then as a stream. Only an accepted memory parse has
// its camera image used; the stream reader's result is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    lw::SLWContentSpace3DConvert convert;
    const uint8_t* cursor = data;
    if (lw::SLWContentSpace3DConvert::ReadFromMemory(&convert, &cursor, data + size) == 1) {
      lw::fuzz::UseImage(&convert.CamBm);
    }
  }
  lw::fuzz::InputStream stream(data, size);
  lw::SLWContentSpace3DConvert convert;
  lw::SLWContentSpace3DConvert::ReadFromFile(&convert, stream.get());
  return 0;
}
