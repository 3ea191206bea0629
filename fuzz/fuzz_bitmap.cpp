// Bitmap files, and the in-memory bitmap (information header, palette, pixels) they carry.
#include "core/imaging/images/image_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    lw::SLWImage image;
    const uint8_t* cursor = data;
    uint64_t remaining = size;
    if (lw::ReadDibFromMemory(&cursor, &image, &remaining) == 1) lw::fuzz::UseImage(&image);
  }
  lw::SLWImage image;
  if (lw::ReadBmpFile(lw::fuzz::InputFilePath(data, size).c_str(), &image) == 1) {
    lw::fuzz::UseImage(&image);
  }
  return 0;
}
