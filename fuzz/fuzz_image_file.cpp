// The binary image file and its memory form (the same bytes), as a file from disk or a block of
// a transfer; an accepted image is then used as the system uses it.
#include "core/imaging/images/image_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    lw::SLWImage image;
    const uint8_t* cursor = data;
    if (lw::ReadImageFromMemory(&cursor, &image, data + size) == 1) lw::fuzz::UseImage(&image);
  }
  lw::fuzz::InputStream stream(data, size);
  if (stream.get() != nullptr) {
    lw::SLWImage image;
    if (lw::ReadImageFromStream(&image, stream.get()) == 1) lw::fuzz::UseImage(&image);
  }
  return 0;
}
